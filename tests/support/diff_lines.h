#pragma once
// The lines of a difference (diffSnapshots and the like), indented one to a line for a failure
// message.
#include <string>
#include <vector>

namespace tw::test {

inline std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "  " + l + "\n";
  return out;
}

}  // namespace tw::test
