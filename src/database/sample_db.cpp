/*
 * Builds two database images in memory. The language image is laid out as header, entry count,
 * index and then string records, with each index entry filled in just before its record is
 * appended. The main image is a byte pattern over which the base offset and the packed property
 * record are written.
 */
#include "database/sample_db.h"

#include <string>

#include "database/db_file.h"

namespace tw {

namespace {

void appendRecord(Bytes& out, ByteSpan text, std::size_t textLength) {
  // The stored length excludes the padding: 5 text bytes take 4 + 5 + 3 = 12. Padding goes by the
  // whole image's size, which works because the records begin at a multiple of 4.
  appendU32le(out, static_cast<std::uint32_t>(textLength));
  out.insert(out.end(), text.begin(), text.end());
  while ((out.size() % 4) != 0) out.push_back(0);
}

}  // namespace

Bytes makeSampleLanguageDb(std::string_view utf8Name, const SampleLanguageDbLayout& layout) {
  const std::int32_t n = layout.entryCount < 0 ? 0 : layout.entryCount;
  Bytes out;
  // Header: a recognisable pattern in the bytes the updates never read.
  for (int i = 0; i < 48; ++i) out.push_back(std::uint8_t(0xA0 + i));
  appendU32le(out, static_cast<std::uint32_t>(n));
  for (int i = 0; i < 4; ++i) out.push_back(0xEE);
  const std::size_t indexStart = out.size();
  // The index needs its full size before any record is appended, because the offsets are taken
  // from the image's current end. With 4900 entries the first record starts at 56 + 39200 = 39256.
  out.resize(indexStart + 8 * std::size_t(n), 0);

  // Name record text: the stored form of the name, without the 100-byte limit so that a sample
  // can also hold a name longer than an update would accept.
  Bytes nameText;
  for (unsigned char c : std::string(utf8Name)) nameText.push_back(c);
  if (auto encoded = encodeStadiumName(utf8Name)) {
    nameText.assign(encoded->body.begin(),
                    encoded->body.begin() + std::ptrdiff_t(encoded->textLength));
  }

  for (std::int32_t i = 0; i < n; ++i) {
    const std::size_t entry = indexStart + 8 * std::size_t(i);
    const bool isName = i == layout.nameEntry;
    storeU32le(&out[entry], isName ? std::uint32_t(StadiumNameKey) : std::uint32_t(10000000 + i));
    storeU32le(&out[entry + 4], static_cast<std::uint32_t>(out.size()));
    if (isName) {
      appendRecord(out, nameText, nameText.size());
    } else {
      std::string text = "String " + std::to_string(i);
      Bytes bytes(text.begin(), text.end());
      appendRecord(out, bytes, bytes.size());
    }
  }
  return out;
}

Bytes makeSampleMainDb(const StadiumProperties& properties, std::uint32_t base) {
  // With base 256 the record starts at 368 and the image is 440 bytes long.
  const std::size_t size = std::size_t(base) + kPropertyRecordOffset + 8 + 64;
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = std::uint8_t(0x5A ^ (i * 7));
  storeU32le(&out[kMainDbBaseOffset], base);
  auto record =
      packStadiumProperties(properties.homeTeamId, properties.capacity, properties.yearBuilt);
  std::copy(record.begin(), record.end(),
            out.begin() + std::ptrdiff_t(base + kPropertyRecordOffset));
  return out;
}

}  // namespace tw
