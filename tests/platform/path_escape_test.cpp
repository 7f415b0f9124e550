// Names from packages and the game that try to leave the game folder: every one is refused, and
// nothing a refused or accepted name leads to lies outside the folder, symbolic links included.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/game_path.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

namespace sfs = std::filesystem;

// A game folder with the links a hostile or careless set-up could hold, and a folder beside it.
class PathEscape : public ::testing::Test {
 protected:
  void SetUp() override {
    sfs::create_directories(game / "Data" / "CMN");
    sfs::create_directories(outside / "deeper");
    std::ofstream(game / "Data" / "CMN" / "fifa.db") << "db";
    std::ofstream(outside / "secret.txt") << "secret";
    sfs::create_directory_symlink(outside, game / "Data" / "escape");                 // absolute
    sfs::create_directory_symlink("../../outside", game / "Data" / "rel");            // relative
    sfs::create_symlink(outside / "secret.txt", game / "Data" / "secret.txt");        // a file
    sfs::create_symlink(outside / "deeper" / "new.txt", game / "Data" / "dangling");  // no target
    sfs::create_directory_symlink("escape", game / "Data" / "chain");                 // via a link
    sfs::create_symlink("loop", game / "Data" / "loop");                              // to itself
    sfs::create_directory_symlink("CMN", game / "Data" / "inner");  // stays inside
  }

  bool inside(const sfs::path& p) const {
    auto rel = sfs::weakly_canonical(p).lexically_relative(sfs::canonical(game));
    return !rel.empty() && *rel.begin() != "..";
  }

  test::TempDir dir;
  sfs::path game = dir / "game";
  sfs::path outside = dir / "outside";
};

TEST_F(PathEscape, RefusesNamesThatClimbOutOrNameAnotherPlace) {
  const std::string refused[] = {"..\\outside\\secret.txt",
                                 "..\\..\\..\\..\\..\\..\\etc\\passwd",
                                 "data\\..\\..\\outside\\x",
                                 "data\\cmn\\..\\..\\..\\x",
                                 "data/../../x",
                                 "data\\.\\..\\..\\x",
                                 ".\\..\\x",
                                 "..",
                                 "C:\\Windows\\win.ini",
                                 "c:win.ini",
                                 "Z:/x",
                                 "\\Windows\\win.ini",
                                 "/etc/passwd",
                                 "\\\\server\\share\\file",
                                 "//server/share/file",
                                 "\\\\?\\C:\\x",
                                 "\\\\.\\pipe\\x",
                                 std::string("data\\cmn\\fifa.db\0.txt", 21),
                                 std::string("\0", 1),
                                 std::string("..\0\\x", 5)};
  for (const std::string& name : refused) {
    EXPECT_EQ(resolveGamePath(game, name), std::nullopt) << name;
  }
  // Climbing back down stays inside and is allowed.
  EXPECT_EQ(resolveGamePath(game, "data\\x\\..\\..\\data\\cmn\\fifa.db"),
            game / "Data" / "CMN" / "fifa.db");
}

TEST_F(PathEscape, RefusesLinksThatLeadOutOfTheFolder) {
  const std::string refused[] = {"data\\escape\\secret.txt",
                                 "DATA\\ESCAPE\\new.txt",
                                 "data\\escape",
                                 "data\\rel\\secret.txt",
                                 "data\\secret.txt",
                                 "data\\dangling",
                                 "data\\chain\\deeper\\x",
                                 "data\\loop",
                                 "data\\loop\\x"};
  for (const std::string& name : refused) {
    EXPECT_EQ(resolveGamePath(game, name), std::nullopt) << name;
  }
  // A link that leads to a place inside the folder is used as the system would.
  auto viaInner = resolveGamePath(game, "data\\inner\\fifa.db");
  ASSERT_TRUE(viaInner);
  EXPECT_TRUE(inside(*viaInner));
  EXPECT_EQ(sfs::canonical(*viaInner), sfs::canonical(game / "Data" / "CMN" / "fifa.db"));
  // Nothing was created outside.
  EXPECT_FALSE(sfs::exists(outside / "deeper" / "new.txt"));
}

TEST_F(PathEscape, FolderReachedThroughALinkIsUsable) {
  // Wine reaches drive C: through dosdevices/c: -> ../drive_c; the folder itself may be a link.
  sfs::create_directory_symlink(game, dir / "linked-game");
  auto db = resolveGamePath(dir / "linked-game", "data\\cmn\\fifa.db");
  ASSERT_TRUE(db);
  EXPECT_EQ(*db, dir / "linked-game" / "Data" / "CMN" / "fifa.db");
  EXPECT_EQ(resolveGamePath(dir / "linked-game", "data\\escape\\secret.txt"), std::nullopt);
  EXPECT_TRUE(resolveGamePath(dir / "linked-game", "data\\inner\\fifa.db"));
}

}  // namespace
}  // namespace tw
