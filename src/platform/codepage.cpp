#include "platform/codepage.h"

#include <cstdint>
#include <cstring>

namespace tw {

namespace {

// How many bytes at the start of text are ASCII, tested eight at a time (a package's names and
// paths are read by the dozen at every start, almost all of them ASCII).
size_t asciiPrefix(std::string_view text) {
  size_t i = 0;
  for (; text.size() - i >= 8; i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

// 0x80..0x9F of Windows-1252; the undefined bytes (81, 8D, 8F, 90, 9D) map to the C1 controls.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int cp1252FromCodePoint(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return 0x80 + i;
  return -1;
}

}  // namespace

char32_t cp1252ToCodePoint(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? char32_t(kHigh[byte - 0x80]) : char32_t(byte);
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

std::string cp1252ToUtf8(std::string_view text) {
  // Names and paths are mostly ASCII, which both encodings write alike: runs of it are copied
  // whole, and only the bytes from 0x80 up are converted one at a time.
  auto isAscii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  size_t i = asciiPrefix(text);
  if (i == text.size()) return std::string(text);
  std::string out;
  // At most three UTF-8 bytes per byte converted (U+2122 and the other 0x80..0x9F characters).
  out.reserve(i + 3 * (text.size() - i));
  out.append(text.data(), i);
  while (i < text.size()) {
    size_t run = i;
    while (run < text.size() && isAscii(text[run])) ++run;
    out.append(text.data() + i, run - i);
    if (run == text.size()) break;
    appendUtf8(out, cp1252ToCodePoint(static_cast<unsigned char>(text[run])));
    i = run + 1;
  }
  return out;
}

std::string utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    auto b0 = static_cast<unsigned char>(text[i]);
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    char32_t cp = 0;
    bool valid = len > 0 && i + size_t(len) <= text.size();
    if (valid) {
      cp = len == 1 ? b0 : char32_t(b0 & (0x7F >> len));
      for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(text[i + size_t(k)]);
        if ((b & 0xC0) != 0x80) {
          valid = false;
          break;
        }
        cp = (cp << 6) | (b & 0x3F);
      }
    }
    if (!valid) {
      out += char(b0);
      ++i;
      continue;
    }
    int mapped = cp1252FromCodePoint(cp);
    out += mapped < 0 ? '?' : char(mapped);
    i += size_t(len);
  }
  return out;
}

}  // namespace tw
