// Matching what the user named against the names there are.
#include "core/library/name_match.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(NameMatch, CaseExactFirstCandidatesAndNearest) {
  const std::vector<std::string> names = {"Arena Alpha",
                                          "Borough Park",
                                          "ARENA ALPHA",
                                          "Est\xC3\xA1"
                                          "dio Cidade",
                                          "Arena Alpha",
                                          "stad_1.rx2"};
  struct Case {
    std::string wanted;
    std::vector<size_t> matches;
    std::optional<size_t> nearest;
  };
  const std::vector<Case> cases = {
      {"Arena Alpha", {0}, std::nullopt},  // byte for byte: the first, alone
      {"ARENA ALPHA", {2}, std::nullopt},
      {"arena alpha", {0, 2, 4}, std::nullopt},  // several without regard to case
      {"borough park", {1}, std::nullopt},
      {"EST\xC3\x81"
       "DIO CIDADE",
       {3},
       std::nullopt},  // accented capitals fold too
      {"STAD_1.RX2", {5}, std::nullopt},
      {"Borugh Park", {}, 1},  // a typo: the nearest is offered
      {"stad_2.rx2", {}, 5},
      {"Nowhere At All", {}, std::nullopt},  // nothing close enough
      {"", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const NameMatch m = matchName(c.wanted, names);
    EXPECT_EQ(m.matches, c.matches) << c.wanted;
    EXPECT_EQ(m.nearest, c.nearest) << c.wanted;
  }
  EXPECT_TRUE(matchName("x", {}).matches.empty());
}

TEST(NameMatch, EditDistance) {
  struct Case {
    const char* a;
    const char* b;
    size_t distance;
  };
  for (const Case& c :
       {Case{"", "", 0}, Case{"abc", "", 3}, Case{"", "ab", 2}, Case{"kitten", "sitting", 3},
        Case{"alpha", "alhpa", 2}, Case{"same", "same", 0}}) {
    EXPECT_EQ(editDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(editDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace tw
