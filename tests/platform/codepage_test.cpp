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

TEST(Codepage, WhatWindows1252CannotHold) {
  EXPECT_EQ(utf8ToCp1252("\xE2\x98\x83"), "?");  // snowman
  // Bytes that are not UTF-8 are taken as Windows-1252 bytes and survive.
  EXPECT_EQ(utf8ToCp1252("a\xE9z"), "a\xE9z");
  EXPECT_EQ(utf8ToCp1252("\xC3"), "\xC3");  // cut off
}

}  // namespace
}  // namespace tw
