#pragma once
// Finding what the user named: a stadium in the library, an entry in an archive. Names match
// without regard to case; when none does, the nearest name is offered as a suggestion.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The text folded for comparing names: ASCII letters and the accented Latin letters of UTF-8
// (U+00C0 to U+00DE) in lower case; every other byte as it is.
std::string foldNameCase(std::string_view text);

// The edit distance between two texts: the fewest single-byte insertions, deletions and
// substitutions that turn one into the other.
size_t editDistance(std::string_view a, std::string_view b);

struct NameMatch {
  // Indexes into the names. A name equal byte for byte wins alone (the first such, in the order
  // given); otherwise every name equal without regard to case, in order. Empty when none is.
  std::vector<size_t> matches;
  // When nothing matches: the name with the smallest edit distance (without regard to case), the
  // first of equals, provided it is close enough to be a likely typo (at most a third of the
  // longer text differs).
  std::optional<size_t> nearest;
};

NameMatch matchName(std::string_view wanted, const std::vector<std::string>& names);

}  // namespace tw
