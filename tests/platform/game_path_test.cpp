#include "platform/game_path.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace tw {
namespace {

TEST(ResolveGamePath, MatchesExistingComponentsWithoutCase) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "Data" / "CMN");
  std::ofstream(dir / "Data" / "CMN" / "Fifa.DB") << "x";
  EXPECT_EQ(resolveGamePath(dir.path(), "data\\cmn\\fifa.db"), dir / "Data" / "CMN" / "Fifa.DB");
  // Missing components keep their spelling; "." and doubled separators are dropped.
  EXPECT_EQ(resolveGamePath(dir.path(), "DATA\\.\\cmn\\\\fe\\New.db"),
            dir / "Data" / "CMN" / "fe" / "New.db");
  EXPECT_EQ(resolveGamePath(dir.path(), "data/x/../cmn/fifa.db"), dir / "Data" / "CMN" / "Fifa.DB");
}

// The system's own lookup takes '*', '?', '<', '>' and '"' as wildcards on Windows: a name holding
// one must not stand for whichever file it happens to match there.
TEST(ResolveGamePath, WildcardsMatchNothing) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "Data" / "CMN");
  std::ofstream(dir / "Data" / "CMN" / "Fifa.DB") << "x";
  for (const char* last : {"*", "f*", "fifa.d?", "FIFA.<", "fifa\"*"})
    EXPECT_EQ(resolveGamePath(dir.path(), std::string("data\\cmn\\") + last),
              dir / "Data" / "CMN" / last)
        << last;
}

TEST(ResolveGamePath, RefusesNamesThatLeaveTheFolder) {
  test::TempDir dir;
  const std::string refused[] = {"..\\x",
                                 "a\\..\\..\\x",
                                 "C:\\x",
                                 "c:x",
                                 "\\x",
                                 "/x",
                                 "\\\\server\\share",
                                 std::string("a\0b", 3),
                                 "",
                                 "..",
                                 "a\\.."};
  for (const std::string& name : refused)
    EXPECT_EQ(resolveGamePath(dir.path(), name), std::nullopt) << name;
}

}  // namespace
}  // namespace tw
