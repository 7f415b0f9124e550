#include "core/state/game_state.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "core/program/settings.h"
#include "core/state/operation_record.h"
#include "platform/absolute_path.h"
#include "platform/file_io.h"
#include "platform/path_text.h"
#include "platform/text_case.h"

namespace tw {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kIdentityFile = "game.txt";
constexpr std::string_view kIdentityMagic = "turfwright-game 1";
constexpr std::string_view kGamesFolder = "games";
constexpr std::string_view kLegacyKey = "legacy";

uint64_t fnv1a(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string hex16(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

stdfs::path stateRootOf(const App& app) {
  return app.paths.stateRoot.empty() ? app.paths.BackupPath.parent_path() : app.paths.stateRoot;
}

stdfs::path backupIn(const stdfs::path& folder, const EditionProfile& edition) {
  return folder / std::string(edition.BackupFileName);
}

stdfs::path withSuffix(stdfs::path path, std::string_view suffix) {
  path += std::string(suffix);
  return path;
}

// The files of a state folder that say what is installed, in the order they are copied.
std::vector<stdfs::path> stateFiles(const stdfs::path& folder, const EditionProfile& edition) {
  const stdfs::path backup = backupIn(folder, edition);
  return {backup, withSuffix(backup, ".absent"), currentStadiumFile(folder)};
}

bool moveInto(const stdfs::path& from, const stdfs::path& to) {
  std::error_code ec;
  if (!stdfs::exists(from, ec)) return true;
  stdfs::rename(from, to, ec);
  return !ec;
}

// The state of the one-per-edition layout, moved into games/legacy with its current stadium
// from the settings. The settings' values are emptied afterwards, so it is moved only once.
void moveLegacyState(App& app, const stdfs::path& root) {
  const EditionProfile& edition = app.edition();
  const stdfs::path backup = backupIn(root, edition);
  const CurrentStadiumIds ids = loadLegacyCurrentStadiumIds(app);
  const bool installed = ids.h1 != -2 && ids.h1 != 0;  // a stadium other than the base
  const bool any = fs::fileExists(backup) || fs::fileExists(withSuffix(backup, ".pending"));
  if (!any && !installed) return;
  const stdfs::path legacy = root / std::string(kGamesFolder) / std::string(kLegacyKey);
  const stdfs::path moved = backupIn(legacy, edition);
  // One moved before and not yet taken by its game stays as it is; a move cut short before its
  // backup or record arrived is done again.
  if (fs::fileExists(moved) || fs::fileExists(withSuffix(moved, ".pending"))) return;
  std::error_code ec;
  stdfs::create_directories(legacy, ec);
  if (ec || !writeCurrentStadiumIds(legacy, ids) || !writeGameIdentity(legacy, {{}, ""})) return;
  for (std::string_view suffix : {"", ".absent", ".pending"})
    if (!moveInto(withSuffix(backup, suffix), withSuffix(moved, suffix))) return;
  (void)moveInto(root / "logs", legacy / "logs");
  const SettingValue cleared[] = {{"H1", ""}, {"H2", ""}};
  (void)app.settings().setValues(ProgramTitle, currentSection(edition), cleared);
}

// Gives the state folder from to the game whose (empty) state folder is to.
bool adoptFolder(const stdfs::path& from, const stdfs::path& to, const GameIdentity& identity) {
  std::error_code ec;
  stdfs::remove_all(to, ec);
  stdfs::rename(from, to, ec);
  if (ec) return false;
  return writeGameIdentity(to, identity);
}

bool copyStateFiles(const stdfs::path& from, const stdfs::path& to, const EditionProfile& edition) {
  const std::vector<stdfs::path> source = stateFiles(from, edition);
  const std::vector<stdfs::path> target = stateFiles(to, edition);
  std::error_code ec;
  stdfs::create_directories(to, ec);  // a failure shows at the first write
  // The current stadium last, so that a copy cut short never names a stadium whose backup it
  // lacks.
  for (size_t i = 0; i < source.size(); ++i) {
    if (!fs::fileExists(source[i])) continue;
    auto bytes = fs::readFile(source[i]);
    if (!bytes || !fs::writeFileAtomic(target[i], *bytes)) return false;
  }
  return true;
}

// The known game folder of a state is gone when nothing is there any more, or another folder
// (with another identity) is.
bool folderGone(const GameIdentity& identity) {
  return identity.folder.empty() || !fs::isFolder(identity.folder) ||
         gameKeyOf(identity.folder) != identity.key;
}

}  // namespace

std::string gameKeyOf(const stdfs::path& gameFolder) {
  if (gameFolder.empty()) return {};
  if (auto id = fs::fileIdOf(gameFolder))
    return hex16(fnv1a("id:" + std::to_string(id->volume) + ":" + std::to_string(id->index)));
  std::string path = utf8FromPath(absoluteNormal(gameFolder));
  std::transform(path.begin(), path.end(), path.begin(), foldAscii);
  return hex16(fnv1a("path:" + path));
}

stdfs::path gameStateFolder(const stdfs::path& stateRoot, const stdfs::path& gameFolder) {
  return stateRoot / std::string(kGamesFolder) / gameKeyOf(gameFolder);
}

std::optional<GameIdentity> readGameIdentity(const stdfs::path& stateFolder) {
  auto bytes = fs::readFile(stateFolder / std::string(kIdentityFile));
  if (!bytes) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  GameIdentity identity;
  bool magic = false;
  bool end = false;
  while (!text.empty() && !end) {
    const size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return std::nullopt;  // cut short
    const std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    if (!magic) {
      if (line != kIdentityMagic) return std::nullopt;
      magic = true;
    } else if (line == "end") {
      end = true;
    } else if (line.starts_with("folder=")) {
      identity.folder = pathFromUtf8(line.substr(7));
    } else if (line.starts_with("key=")) {
      identity.key = std::string(line.substr(4));
    }
  }
  if (!end) return std::nullopt;
  return identity;
}

bool writeGameIdentity(const stdfs::path& stateFolder, const GameIdentity& identity) {
  std::string folder = utf8FromPath(identity.folder);
  // A line break would end the line early: such a folder is recorded as not known.
  if (folder.find_first_of("\r\n") != std::string::npos) folder.clear();
  const std::string text =
      std::string(kIdentityMagic) + "\nfolder=" + folder + "\nkey=" + identity.key + "\nend\n";
  return fs::writeFileAtomic(stateFolder / std::string(kIdentityFile),
                             ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
      .ok();
}

bool holdsGameState(const stdfs::path& stateFolder, const EditionProfile& edition) {
  const stdfs::path backup = backupIn(stateFolder, edition);
  if (fs::fileExists(backup) || fs::fileExists(withSuffix(backup, ".pending"))) return true;
  return readCurrentStadiumIds(stateFolder).h1 != -2;
}

void selectGameState(App& app) {
  const stdfs::path root = stateRootOf(app);
  app.paths.stateRoot = root;
  moveLegacyState(app, root);
  app.paths.gameKey = gameKeyOf(app.paths.GamePath);
  if (app.paths.gameKey.empty()) {
    app.paths.stateFolder.clear();
    app.paths.BackupPath = backupIn(root, app.edition());
    return;
  }
  const stdfs::path folder = root / std::string(kGamesFolder) / app.paths.gameKey;
  app.paths.stateFolder = folder;
  app.paths.BackupPath = backupIn(folder, app.edition());
  const GameIdentity identity{absoluteNormal(app.paths.GamePath), app.paths.gameKey};
  // A record of an operation cut off in the former layout: the game now opened was the one
  // being changed (its content cannot be compared with anything while it is half-way).
  const stdfs::path legacy = root / std::string(kGamesFolder) / std::string(kLegacyKey);
  if (holdsGameState(folder, app.edition())) return;
  if (fs::fileExists(withSuffix(backupIn(legacy, app.edition()), ".pending"))) {
    (void)adoptFolder(legacy, folder, identity);
    return;
  }
  // A state recorded for this very folder name under another identity: the folder there was
  // replaced (a copy put back, the game restored from a backup) or its disk numbered anew. It is
  // this game's state whatever it holds, a record of a cut-off operation included.
  std::error_code ec;
  for (stdfs::directory_iterator it(root / std::string(kGamesFolder), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path() == folder) continue;
    const auto known = readGameIdentity(it->path());
    if (known && !known->folder.empty() && known->folder == identity.folder &&
        known->key != identity.key && holdsGameState(it->path(), app.edition())) {
      (void)adoptFolder(it->path(), folder, identity);
      return;
    }
  }
}

void claimGameState(App& app) {
  if (app.paths.stateFolder.empty()) return;
  std::error_code ec;
  stdfs::create_directories(app.paths.stateFolder, ec);
  const GameIdentity identity{absoluteNormal(app.paths.GamePath), app.paths.gameKey};
  const auto known = readGameIdentity(app.paths.stateFolder);
  if (!known || known->folder != identity.folder || known->key != identity.key)
    (void)writeGameIdentity(app.paths.stateFolder, identity);
}

StateTakeover adoptKnownGameState(App& app, const HoldsInstalled& holdsInstalled) {
  StateTakeover none;
  if (app.paths.stateFolder.empty() || holdsGameState(app.paths.stateFolder, app.edition()))
    return none;
  struct Candidate {
    stdfs::path folder;
    GameIdentity identity;
    bool gone = false;
  };
  std::vector<Candidate> candidates;
  std::error_code ec;
  const stdfs::path games = stateRootOf(app) / std::string(kGamesFolder);
  for (stdfs::directory_iterator it(games, ec), end; !ec && it != end; it.increment(ec)) {
    const stdfs::path folder = it->path();
    if (folder == app.paths.stateFolder || !fs::isFolder(folder)) continue;
    auto identity = readGameIdentity(folder);
    if (!identity) continue;
    // Only a state with a stadium of the library installed and no operation under way can be
    // compared with the game's content.
    const CurrentStadiumIds ids = readCurrentStadiumIds(folder);
    if (ids.h1 == -2 || ids.h1 == 0 ||
        fs::fileExists(withSuffix(backupIn(folder, app.edition()), ".pending")))
      continue;
    candidates.push_back({folder, *identity, folderGone(*identity)});
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    return a.gone != b.gone ? a.gone : a.folder < b.folder;
  });

  for (const Candidate& candidate : candidates) {
    if (!holdsInstalled(app, backupIn(candidate.folder, app.edition()))) continue;
    const GameIdentity identity{absoluteNormal(app.paths.GamePath), app.paths.gameKey};
    if (candidate.gone) {
      if (adoptFolder(candidate.folder, app.paths.stateFolder, identity))
        return {StateTaken::Adopted, candidate.folder};
    } else if (copyStateFiles(candidate.folder, app.paths.stateFolder, app.edition())) {
      return {StateTaken::Copied, candidate.folder};
    }
    return none;
  }
  return none;
}

}  // namespace tw
