#pragma once
// Small pictures and sample stadium records for the package tests, built in code.
#include <filesystem>
#include <string>
#include <vector>

#include "packages/stadium_entry.h"
#include "platform/byte_reader.h"
#include "sandbox/sandbox_game.h"

namespace tw::test {

// A 24-bit bottom-up Windows bitmap of width x height pixels, written by hand.
inline Bytes makeBmp(int width, int height) {
  const uint32_t row = uint32_t((width * 3 + 3) & ~3);
  const uint32_t pixels = row * uint32_t(height);
  Bytes out;
  out.push_back('B');
  out.push_back('M');
  appendU32le(out, 54 + pixels);  // file size
  appendU32le(out, 0);
  appendU32le(out, 54);  // offset of the pixels
  appendU32le(out, 40);  // BITMAPINFOHEADER
  appendU32le(out, uint32_t(width));
  appendU32le(out, uint32_t(height));
  appendU16le(out, 1);
  appendU16le(out, 24);
  appendU32le(out, 0);
  appendU32le(out, pixels);
  appendU32le(out, 2835);
  appendU32le(out, 2835);
  appendU32le(out, 0);
  appendU32le(out, 0);
  for (uint32_t i = 0; i < pixels; ++i) out.push_back(uint8_t(i * 7));
  return out;
}

inline Bytes makePng(int width, int height) {
  return makePngPicture(width, height, 7);
}

inline Bytes patternBytes(size_t size, uint8_t seed) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = uint8_t(seed + i * 31 + (i >> 8));
  return out;
}

inline ScriptEntryRef scriptEntry(bool fsh, std::string big, std::string name, std::string fshName,
                                  int32_t index, int32_t flags) {
  auto e = std::make_shared<CScriptEntry>();
  e->FSHScript = fsh;
  e->BigFilename = std::move(big);
  e->Filename = std::move(name);
  e->FSHName = std::move(fshName);
  e->ReplaceIndex = index;
  e->flags = flags;
  return e;
}

// A record using every field: non-ASCII texts (Windows-1252 in the file), extended numbers,
// both pictures, SCFL and SCFS entries, two entries sharing a data entry, an empty data entry.
inline CStadiumEntry sampleRecord() {
  CStadiumEntry r;
  r.Name = "Estádio Zürich";
  r.Location = "Köln € Süd";
  r.Copyright = "© 2004 Turfwright";
  r.Replaces = "alpicd";
  r.UniqueD1 = 1201;
  r.UniqueD2 = -7;
  r.ReqVersion = 32;
  r.HasExtended = true;
  r.Capacity = 45000;
  r.yearbuilt = 1998;
  r.HomeTeamId = 21;
  auto small = std::make_shared<StadiumPicture>();
  small->bytes = makeBmp(4, 3);
  r.Picture = small;
  auto big = std::make_shared<StadiumPicture>();
  big->bytes = makePng(16, 9);
  r.PictureBig = big;
  r.Script.push_back(scriptEntry(false, "data\\sceneassets\\stadium.big", "stad_1.rx2", "", 0, 0));
  r.Script.push_back(scriptEntry(false, "", "data\\loose\\net.fsh", "", 1, 3));
  r.Script.push_back(scriptEntry(true, "data\\fe\\art.big", "logo.fsh", "logo", 2, -1));
  r.Script.push_back(scriptEntry(false, "data\\sceneassets\\stadium.big", "stad_2.rx2", "", 0, 0));
  r.data->push_back(std::make_shared<CBinaryData>(patternBytes(5000, 1)));
  r.data->push_back(std::make_shared<CBinaryData>(patternBytes(123, 2)));
  r.data->push_back(std::make_shared<CBinaryData>());
  return r;
}

// Offsets of every chunk header in a plain image, with the check that each container's
// children fill its data area exactly (each Length equals the bytes up to the next chunk).
struct ChunkInfo {
  std::string tag;
  size_t header;
  size_t end;
};

inline bool isContainer(const std::string& tag) {
  return tag == "STIX" || tag == "PICT" || tag == "DATA" || tag == "SCRP";
}

inline bool collectChunks(ByteSpan image, size_t start, size_t end, std::vector<ChunkInfo>& out) {
  size_t pos = start;
  while (pos < end) {
    if (end - pos < 8) return false;
    std::string tag(reinterpret_cast<const char*>(image.data() + pos), 4);
    int32_t length = int32_t(loadU32le(image.data() + pos + 4));
    if (length < 0 || size_t(length) > end - pos - 8) return false;
    size_t chunkEnd = pos + 8 + size_t(length);
    out.push_back({tag, pos, chunkEnd});
    if (isContainer(tag) && !collectChunks(image, pos + 8, chunkEnd, out)) return false;
    pos = chunkEnd;
  }
  return pos == end;
}

}  // namespace tw::test
