// The game-relative path function on any name: whatever it answers lies inside the game folder,
// also where the folder holds symbolic links that lead out of it.
#include <filesystem>
#include <string_view>
#include <system_error>

#include "fuzz_support.h"
#include "platform/game_path.h"

using namespace tw;
namespace sfs = std::filesystem;

namespace {

struct GameTree {
  sfs::path game;
  sfs::path canonicalGame;
  GameTree() {
    sfs::path root = fuzz::scratchDir() / "paths";
    game = root / "game";
    sfs::path outside = root / "outside";
    sfs::create_directories(game / "Data" / "CMN" / "fe");
    sfs::create_directories(game / "data" / "SceneAssets");
    sfs::create_directories(outside / "deeper");
    for (const char* f : {"Data/CMN/fifa.db", "Data/CMN/fe/eng.db", "data/SceneAssets/stadium.big"})
      fuzz::writeScratch("paths/game/" + std::string(f), ByteSpan());
    std::error_code ec;
    sfs::create_directory_symlink(outside, game / "data" / "escape", ec);       // absolute, out
    sfs::create_directory_symlink("../../outside", game / "data" / "rel", ec);  // relative, out
    sfs::create_directory_symlink("../Data/CMN", game / "data" / "inner", ec);  // stays inside
    sfs::create_symlink(outside / "deeper" / "new.txt", game / "data" / "dangling",
                        ec);                                               // out, no target
    sfs::create_directory_symlink("escape", game / "data" / "chain", ec);  // via another link
    canonicalGame = sfs::canonical(game);
  }
};

bool inside(const sfs::path& p, const sfs::path& folder) {
  auto rel = p.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

TW_FUZZ_TARGET(game_path) {
  static GameTree tree;
  std::string_view name(reinterpret_cast<const char*>(data), size);
  auto resolved = resolveGamePath(tree.game, name);
  if (!resolved) return 0;
  TW_FUZZ_CHECK(inside(resolved->lexically_normal(), tree.game));
  // Follow every link of the answer as the system would, components that do not exist included.
  sfs::path walked = tree.game;
  auto rel = resolved->lexically_relative(tree.game);
  for (const auto& part : rel) {
    walked /= part;
    std::error_code ec;
    auto status = sfs::symlink_status(walked, ec);
    if (ec || !sfs::is_symlink(status)) continue;
    auto target = sfs::canonical(walked, ec);
    TW_FUZZ_CHECK(!ec);  // a dangling link is followed when a file is created through it
    TW_FUZZ_CHECK(inside(target, tree.canonicalGame));
  }
  std::error_code ec;
  auto final = sfs::weakly_canonical(*resolved, ec);
  // A component longer than the system allows names nothing: no file can be made there.
  if (ec == std::errc::filename_too_long) return 0;
  TW_FUZZ_CHECK(!ec && inside(final, tree.canonicalGame));
  return 0;
}
