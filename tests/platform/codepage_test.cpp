#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(Codepage, RoundTrips) {
  struct Case {
    std::string cp1252;
    std::string utf8;
  } cases[] = {
      {"Stadion", "Stadion"},
      {"M\xFCnchen", "M\xC3\xBCnchen"},                      // u-umlaut
      {"\x80 \x9C \x8A", "\xE2\x82\xAC \xC5\x93 \xC5\xA0"},  // euro, oe, S-caron
      {"\xFF\xA0", "\xC3\xBF\xC2\xA0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp1252ToUtf8(c.cp1252), c.utf8);
    EXPECT_EQ(utf8ToCp1252(c.utf8), c.cp1252);
  }
}

// ASCII runs are copied whole: what lies before, between and after the other bytes must come
// out as the byte-by-byte conversion gives it, at every position.
TEST(Codepage, MixedRunsConvertAsByteByByte) {
  auto byteByByte = [](std::string_view text) {
    std::string out;
    for (char c : text) appendUtf8(out, cp1252ToCodePoint(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string nul(1, '\0');
  const std::string cases[] = {"",
                               "\x80",
                               "ab\x80",
                               "\x80"
                               "ab",
                               "a\x80"
                               "b\xFF"
                               "c",
                               "\xE9\xE9",
                               "a" + nul + "\x99" + nul + "z"};
  for (const std::string& c : cases) EXPECT_EQ(cp1252ToUtf8(c), byteByByte(c)) << c;
  std::string every;
  for (int b = 0; b < 256; ++b) every += std::string("x") + char(b) + char(b);
  EXPECT_EQ(cp1252ToUtf8(every), byteByByte(every));
  // ASCII is found eight bytes at a time: one byte from 0x80 up at every place of a longer run.
  for (size_t at = 0; at < 21; ++at) {
    std::string text(21, 'a');
    text[at] = '\xC4';
    EXPECT_EQ(cp1252ToUtf8(text), byteByByte(text)) << at;
  }
}

TEST(Codepage, WhatWindows1252CannotHold) {
  EXPECT_EQ(utf8ToCp1252("\xE2\x98\x83"), "?");  // snowman
  // Bytes that are not UTF-8 are taken as Windows-1252 bytes and survive.
  EXPECT_EQ(utf8ToCp1252("a\xE9z"), "a\xE9z");
  EXPECT_EQ(utf8ToCp1252("\xC3"), "\xC3");  // cut off
}

}  // namespace
}  // namespace tw
