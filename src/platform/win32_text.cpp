/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into readable messages.
 * Both conversions call the system twice, first for the length and then to fill a string of that
 * size, and give an empty string on failure. The error text passes through the same conversion.
 */
#include "platform/win32_text.h"

#include <windows.h>

#include <climits>

namespace tw::win32 {

std::wstring wideFromUtf8(std::string_view text) {
  // The system calls take the length as an int and reject a length of 0, so empty and oversized
  // text is answered here.
  if (text.empty() || text.size() > size_t(INT_MAX)) return {};
  // With an explicit length the input needs no terminating NUL, and the count returned includes
  // none.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
  return wide;
}

std::string utf8FromWide(std::wstring_view text) {
  if (text.empty() || text.size() > size_t(INT_MAX)) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string utf8(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::string errorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the message and stores its address in buffer, hence
  // the cast. IGNORE_INSERTS leaves placeholders such as %1 as they are, because no arguments are
  // passed for them.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n && buffer ? utf8FromWide(std::wstring_view(buffer, n)) : std::string();
  // The message was copied into text above, so the system's buffer can be released here.
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  // A code without a message still gives something to show: 12345 would read "system error 12345".
  if (text.empty()) text = "system error " + std::to_string(code);
  return text;
}

}  // namespace tw::win32
