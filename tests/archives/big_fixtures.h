#pragma once
// Small BIG archives laid out byte by byte, for the cases where the exact offsets matter.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/byte_reader.h"
#include "platform/file_io.h"

namespace tw::test {

struct RawEntry {
  std::string name;
  uint32_t offset;
  Bytes data;
  uint32_t length = UINT32_MAX;  // the index length; UINT32_MAX: data.size()
};

// Header, index (H = end of the index unless given), then each entry's data at its offset; the
// file is fileSize bytes long (at least long enough for the data), zeros elsewhere.
inline Bytes rawBig(const std::vector<RawEntry>& entries, size_t fileSize = 0,
                    int64_t headerLength = -1) {
  Bytes out = {'B', 'I', 'G', 'F'};
  appendU32be(out, uint32_t(fileSize));
  appendU32be(out, uint32_t(entries.size()));
  appendU32be(out, 0);
  for (const auto& e : entries) {
    appendU32be(out, e.offset);
    appendU32be(out, e.length == UINT32_MAX ? uint32_t(e.data.size()) : e.length);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.push_back(0);
  }
  storeU32be(out.data() + 12, uint32_t(headerLength < 0 ? out.size() : size_t(headerLength)));
  for (const auto& e : entries) {
    if (out.size() < e.offset + e.data.size()) out.resize(e.offset + e.data.size(), 0);
    std::copy(e.data.begin(), e.data.end(), out.begin() + e.offset);
  }
  if (out.size() < fileSize) out.resize(fileSize, 0);
  storeU32be(out.data() + 4, uint32_t(out.size()));
  return out;
}

inline Bytes pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& v : b) {
    x = x * 1103515245u + 12345u;
    v = uint8_t(x >> 16);
  }
  // Never the two bytes that would make the content look like a 10FB block.
  if (n >= 2 && b[1] == 0xFB) b[1] = 0xFA;
  return b;
}

inline void writeBytes(const std::filesystem::path& p, const Bytes& data) {
  if (!fs::writeFileAtomic(p, data)) throw std::runtime_error("cannot write " + p.string());
}

inline Bytes readBytes(const std::filesystem::path& p) {
  auto data = fs::readFile(p);
  return data ? *data : Bytes();
}

inline Bytes slice(const Bytes& b, size_t offset, size_t n) {
  return Bytes(b.begin() + std::ptrdiff_t(offset), b.begin() + std::ptrdiff_t(offset + n));
}

}  // namespace tw::test
