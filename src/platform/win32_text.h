#pragma once
// UTF-8 <-> UTF-16 for the wide-character calls of Windows (Windows only).
#include <string>
#include <string_view>

namespace tw::win32 {

// Invalid UTF-8 becomes U+FFFD, as Windows converts it.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);
// The system's message for an error code (GetLastError), in UTF-8, without the trailing newline.
std::string errorText(unsigned long code);

}  // namespace tw::win32
