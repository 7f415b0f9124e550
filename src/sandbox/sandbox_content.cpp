// Deterministic content and small pictures for the sandbox game.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string>

#include "sandbox/sandbox_game.h"

namespace tw {

namespace {

// Makes repeatable file contents and pictures from a label or a seed, so that equal arguments give
// equal bytes on each run. sandboxBytes turns its label and seed into a starting state with
// hashLabel and then draws from splitmix, which advances the state passed to it; the number and
// order of draws are therefore part of the result. Both picture functions take their colours from
// pixel, which works on its own copy of the seed, so pixels can be asked for in any order. The
// little-endian helpers serve the BMP header and the big-endian one the PNG chunks.
uint64_t splitmix(uint64_t& state) {
  state += 0x9E3779B97F4A7C15ull;
  uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// FNV-1a over the label's bytes, with the seed mixed into the start value. The same label under
// another seed, or another label under the same seed, leads to a different stream of content.
uint64_t hashLabel(std::string_view label, uint64_t seed) {
  uint64_t h = 0xCBF29CE484222325ull ^ seed;
  for (char c : label) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001B3ull;
  }
  return h;
}

// Takes the low 16 bits and drops the rest, which lets putLe32 pass its halves in turn. 0x1234 is
// written as 34 12.
void putLe16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void putLe32(Bytes& out, uint32_t v) {
  putLe16(out, v & 0xFFFFu);
  putLe16(out, v >> 16);
}
void putBe32(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Colour of pixel (x, y): bands whose colours come from seed.
std::array<uint8_t, 3> pixel(int x, int y, int width, uint64_t seed) {
  uint64_t s = seed;
  const int bands = 4;
  // Splits the width into four bands: at width 64, x = 40 gives 40 * 4 / 64 = 2. The inner max
  // guards the division against a zero width, and the outer min keeps the result at 3 or below.
  const int band = std::min(bands - 1, x * bands / std::max(1, width));
  // Skips band + 1 draws so that the next one belongs to this band. Pixels of one band repeat the
  // same draws and so share a base colour.
  for (int i = 0; i <= band; ++i) splitmix(s);
  const uint64_t c = splitmix(s);
  // Stays within 0 to 63 and changes with the row; y = 10 gives 70 & 63 = 6. It alters red and
  // blue, while green stays the same down the band.
  const auto shade = static_cast<uint8_t>((y * 7) & 0x3F);
  return {static_cast<uint8_t>((c & 0xFF) ^ shade), static_cast<uint8_t>((c >> 8) & 0xFF),
          static_cast<uint8_t>(((c >> 16) & 0xFF) ^ shade)};
}

}  // namespace

// The result has exactly size bytes: a readable head line naming the label, then mixed lines. A
// small size cuts the head short, and size 0 gives an empty buffer.
Bytes sandboxBytes(std::string_view label, uint64_t size, uint64_t seed) {
  Bytes out(size);
  const std::string head = "TWSB " + std::string(label) + "\n";
  size_t at = 0;
  auto put = [&out, &at](const void* bytes, size_t n) {
    n = std::min(n, out.size() - at);
    if (n == 0) return;  // an empty buffer has no data pointer to copy into
    std::memcpy(out.data() + at, bytes, n);
    at += n;
  };
  put(head.data(), head.size());
  uint64_t state = hashLabel(label, seed);
  uint64_t line = 0;
  // Alternate a text line (compressible, readable in a hex dump) and a run of random bytes.
  std::string text = std::string(label) + " line ";
  const size_t prefix = text.size();
  // Room for the 20 digits a 64-bit line number can have and the newline written after them.
  text.resize(prefix + 24);
  while (at < out.size()) {
    char* end = std::to_chars(text.data() + prefix, text.data() + text.size(), line++).ptr;
    *end++ = '\n';
    put(text.data(), static_cast<size_t>(end - text.data()));
    // Two to five random words follow each text line, so the content neither shrinks to almost
    // nothing when compressed nor resists compression entirely.
    const uint64_t words = 2 + (splitmix(state) & 3);
    for (uint64_t w = 0; w < words; ++w) {
      uint8_t le[8];
      const uint64_t v = splitmix(state);
      // Spelling out the byte order keeps the content the same on machines of either endianness.
      for (int b = 0; b < 8; ++b) le[b] = static_cast<uint8_t>(v >> (8 * b));
      put(le, sizeof le);
    }
  }
  return out;
}

Bytes makeBmpPicture(int width, int height, uint64_t seed) {
  // BMP rows are padded to a multiple of four bytes. Width 5 needs 15 bytes and gets 16; width 64
  // needs 192 and gets no padding.
  const uint32_t rowSize = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
  const uint32_t imageSize = rowSize * static_cast<uint32_t>(height);
  Bytes out;
  out.reserve(54 + imageSize);
  out.push_back('B');
  out.push_back('M');
  putLe32(out, 54 + imageSize);  // file size
  putLe32(out, 0);               // reserved
  putLe32(out, 54);              // pixel data offset
  putLe32(out, 40);              // BITMAPINFOHEADER
  putLe32(out, static_cast<uint32_t>(width));
  putLe32(out, static_cast<uint32_t>(height));  // bottom-up rows
  putLe16(out, 1);                              // planes
  putLe16(out, 24);                             // bits per pixel
  putLe32(out, 0);                              // no compression
  putLe32(out, imageSize);
  putLe32(out, 2835);  // 72 dpi
  putLe32(out, 2835);
  putLe32(out, 0);
  putLe32(out, 0);
  // A positive height in the header means the bottom row is stored first, and the pixels are
  // stored as blue, green, red.
  for (int y = height - 1; y >= 0; --y) {
    uint32_t written = 0;
    for (int x = 0; x < width; ++x) {
      const auto rgb = pixel(x, y, width, seed);
      out.push_back(rgb[2]);
      out.push_back(rgb[1]);
      out.push_back(rgb[0]);
      written += 3;
    }
    for (; written < rowSize; ++written) out.push_back(0);
  }
  return out;
}

Bytes makePngPicture(int width, int height, uint64_t seed) {
  Bytes raw;
  raw.reserve(static_cast<size_t>(height) * (1 + static_cast<size_t>(width) * 3));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      const auto rgb = pixel(x, y, width, seed);
      raw.insert(raw.end(), rgb.begin(), rgb.end());
    }
  }
  // compress2 reads packedSize as the room available and sets it to the length used, so the buffer
  // starts at the worst case and is cut afterwards.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    return {};
  packed.resize(packedSize);

  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The length field counts the body alone, while the checksum covers type and body. For IHDR that
  // is a length of 13 and a checksum over 17 bytes.
  auto chunk = [&out](const char* type, const Bytes& body) {
    putBe32(out, static_cast<uint32_t>(body.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(4 + body.size()));
    putBe32(out, static_cast<uint32_t>(crc));
  };
  Bytes header;
  putBe32(header, static_cast<uint32_t>(width));
  putBe32(header, static_cast<uint32_t>(height));
  header.push_back(8);  // bit depth
  header.push_back(2);  // colour type RGB
  header.push_back(0);  // compression
  header.push_back(0);  // filter
  header.push_back(0);  // no interlace
  chunk("IHDR", header);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return out;
}

}  // namespace tw
