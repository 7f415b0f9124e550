#pragma once
// Comparing names the way Windows does for the ASCII letters: registry keys, settings sections,
// file names on a case-sensitive file system, process names.
#include <cstddef>
#include <string_view>

namespace tw {

inline char foldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldAscii(a[i]) != foldAscii(b[i])) return false;
  return true;
}

}  // namespace tw
