#pragma once
// Windows-1252 <-> UTF-8. Packages, language files, BIG names and the FAT index hold 8-bit
// Windows-1252 text; inside the program every text is UTF-8. This is the one place that converts.
#include <string>
#include <string_view>

namespace tw {

std::string cp1252ToUtf8(std::string_view text);
// Characters Windows-1252 cannot hold become '?'. Malformed UTF-8 bytes are taken as
// Windows-1252 bytes, so a text that was never UTF-8 survives a round trip.
std::string utf8ToCp1252(std::string_view text);
// The Unicode code point of one Windows-1252 byte (the five undefined bytes map to themselves).
char32_t cp1252ToCodePoint(unsigned char byte);
// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace tw
