/*
 * Looks a wanted name up in three passes, each run only when the one before found nothing: equal
 * bytes, equal after case folding, then smallest edit distance. The folded names of the second
 * pass are kept for the third, so suggestions ignore case too. Distances count bytes, so "é"
 * against "e" costs two edits.
 */
#include "core/library/name_match.h"

#include <algorithm>
#include <numeric>

namespace tw {

std::string foldNameCase(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    } else if (c == 0xC3 && i + 1 < out.size()) {
      // U+00C0..U+00DE are C3 80..C3 9E; their small letters lie 0x20 above (U+00D7, the
      // multiplication sign, has none).
      const auto next = static_cast<unsigned char>(out[i + 1]);
      if (next >= 0x80 && next <= 0x9E && next != 0x97) out[i + 1] = static_cast<char>(next + 0x20);
      // Steps over the second byte whether or not it changed, so it is never taken for a letter of
      // its own. C3 89 becomes C3 A9.
      ++i;
    }
  }
  return out;
}

size_t editDistance(std::string_view a, std::string_view b) {
  // One row of the classic table at a time.
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // The old value of this cell is the diagonal neighbour of the next column, and row[j] no
      // longer holds it.
      diagonal = above;
    }
  }
  return row[b.size()];
}

NameMatch matchName(std::string_view wanted, const std::vector<std::string>& names) {
  NameMatch result;
  if (auto exact = std::find(names.begin(), names.end(), wanted); exact != names.end()) {
    result.matches.push_back(static_cast<size_t>(exact - names.begin()));
    return result;
  }
  const std::string folded = foldNameCase(wanted);
  std::vector<std::string> foldedNames;
  foldedNames.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    foldedNames.push_back(foldNameCase(names[i]));
    if (foldedNames.back() == folded) result.matches.push_back(i);
  }
  if (!result.matches.empty()) return result;

  size_t best = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t distance = editDistance(folded, foldedNames[i]);
    const size_t longer = std::max(folded.size(), foldedNames[i].size());
    // One edit in "stadum" against "stadium" gives 3 > 7, so it stays a candidate; one edit
    // between two-byte names gives 3 > 2 and is dropped.
    if (distance * 3 > longer) continue;
    if (!result.nearest || distance < best) {
      result.nearest = i;
      best = distance;
    }
  }
  return result;
}

}  // namespace tw
