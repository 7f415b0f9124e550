#pragma once
// Settings and configuration lines are read with the blanks around their parts ignored.
#include <string_view>

namespace tw {

// text without the spaces and tabs at its ends.
inline std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace tw
