// Names from packages and the game that try to leave the game folder: every one is refused, and
// nothing a refused or accepted name leads to lies outside the folder, symbolic links included.
#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#endif
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/game_path.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

namespace sfs = std::filesystem;

#ifdef _WIN32
// A junction at link leading to target (absolute): the link to a folder that Windows lets any
// user make. The reparse data is laid out by hand, as the system headers keep its type for
// drivers. False when the system makes none (Wine refuses FSCTL_SET_REPARSE_POINT).
bool makeJunction(const sfs::path& link, const sfs::path& target) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  const std::wstring substitute = L"\\??\\" + sfs::absolute(target).wstring();
  const std::wstring print = sfs::absolute(target).wstring();
  struct {
    DWORD tag;
    WORD dataLength, reserved;
    WORD substituteOffset, substituteLength, printOffset, printLength;
    wchar_t text[1024];
  } data{};
  if (substitute.size() + print.size() + 2 > std::size(data.text)) return false;
  data.tag = IO_REPARSE_TAG_MOUNT_POINT;
  data.substituteLength = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  data.printOffset = static_cast<WORD>(data.substituteLength + sizeof(wchar_t));
  data.printLength = static_cast<WORD>(print.size() * sizeof(wchar_t));
  std::copy(substitute.begin(), substitute.end(), data.text);
  std::copy(print.begin(), print.end(), data.text + substitute.size() + 1);
  data.dataLength = static_cast<WORD>(8 + data.printOffset + data.printLength + sizeof(wchar_t));
  HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  DWORD returned = 0;
  const bool made = handle != INVALID_HANDLE_VALUE &&
                    DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &data, 8 + data.dataLength,
                                    nullptr, 0, &returned, nullptr);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  if (!made) RemoveDirectoryW(link.c_str());
  return made;
}
#endif

// A link at link to target (relative to the link's folder unless absolute). On Windows links to
// folders are junctions, whose target is always absolute; links to files need a privilege most
// users lack, so those are left out there (false), as are all links where the system makes none.
bool makeLink(const sfs::path& link, const sfs::path& target, bool folder) {
#ifdef _WIN32
  if (!folder) return false;
  return makeJunction(link, target.is_absolute() ? target : link.parent_path() / target);
#else
  std::error_code ec;
  if (folder)
    sfs::create_directory_symlink(target, link, ec);
  else
    sfs::create_symlink(target, link, ec);
  return !ec;
#endif
}

// A game folder with the links a hostile or careless set-up could hold, and a folder beside it.
class PathEscape : public ::testing::Test {
 protected:
  void SetUp() override {
    sfs::create_directories(game / "Data" / "CMN");
    sfs::create_directories(outside / "deeper");
    std::ofstream(game / "Data" / "CMN" / "fifa.db") << "db";
    std::ofstream(outside / "secret.txt") << "secret";
  }

  // Makes the links; the names reached through those the system could not make are left out of
  // the returned table of refused names. False (the test is skipped) when it makes none at all.
  bool makeLinks(std::vector<std::string>& refused) {
    const struct {
      const char* name;
      sfs::path target;
      bool folder;
      std::vector<std::string> names;
    } links[] = {
        {"escape",
         outside,
         true,
         {"data\\escape\\secret.txt", "DATA\\ESCAPE\\new.txt", "data\\escape"}},
        {"rel", "../../outside", true, {"data\\rel\\secret.txt"}},
        {"secret.txt", outside / "secret.txt", false, {"data\\secret.txt"}},
        {"dangling", outside / "deeper" / "new.txt", false, {"data\\dangling"}},  // no target
        {"chain", "escape", true, {"data\\chain\\deeper\\x"}},                    // via a link
        {"loop", "loop", false, {"data\\loop", "data\\loop\\x"}},                 // to itself
        {"inner", "CMN", true, {}},                                               // stays inside
    };
    bool any = false;
    for (const auto& l : links) {
      if (!makeLink(game / "Data" / l.name, l.target, l.folder)) continue;
      any = true;
      refused.insert(refused.end(), l.names.begin(), l.names.end());
    }
    return any;
  }

  bool inside(const sfs::path& p) const {
    auto rel = sfs::weakly_canonical(p).lexically_relative(sfs::canonical(game));
    return !rel.empty() && *rel.begin() != "..";
  }

  test::TempDir dir;
  sfs::path game = dir / "game";
  sfs::path outside = dir / "outside";
};

constexpr const char* kNoLinks =
    "this system makes no links to folders here (Wine makes neither symbolic links nor junctions)";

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
  std::vector<std::string> refused;
  if (!makeLinks(refused)) GTEST_SKIP() << kNoLinks;
  for (const std::string& name : refused) {
    EXPECT_EQ(resolveGamePath(game, name), std::nullopt) << name;
  }
  // A link that leads to a place inside the folder is used as the system would.
  auto viaInner = resolveGamePath(game, "data\\inner\\fifa.db");
  ASSERT_TRUE(viaInner);
  EXPECT_TRUE(inside(*viaInner));
  EXPECT_TRUE(sfs::equivalent(*viaInner, game / "Data" / "CMN" / "fifa.db"));
  // Nothing was created outside.
  EXPECT_FALSE(sfs::exists(outside / "deeper" / "new.txt"));
}

TEST_F(PathEscape, FolderReachedThroughALinkIsUsable) {
  // Wine reaches drive C: through dosdevices/c: -> ../drive_c; the folder itself may be a link.
  std::vector<std::string> refused;
  if (!makeLinks(refused) || !makeLink(dir / "linked-game", game, true)) GTEST_SKIP() << kNoLinks;
  auto db = resolveGamePath(dir / "linked-game", "data\\cmn\\fifa.db");
  ASSERT_TRUE(db);
  EXPECT_EQ(*db, dir / "linked-game" / "Data" / "CMN" / "fifa.db");
  EXPECT_EQ(resolveGamePath(dir / "linked-game", "data\\escape\\secret.txt"), std::nullopt);
  EXPECT_TRUE(resolveGamePath(dir / "linked-game", "data\\inner\\fifa.db"));
}

}  // namespace
}  // namespace tw
