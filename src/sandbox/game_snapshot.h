#pragma once
// A game folder taken in at one moment: every file's bytes and, for every file that opens as a
// BIG archive, every entry's decompressed content; and the comparison of two such pictures. The
// installation tests compare the game against what it must hold (expectedGame) after each step.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "database/stadium_db.h"
#include "packages/stadium_entry.h"
#include "platform/byte_reader.h"
#include "sandbox/sandbox_game.h"

namespace tw {

struct SnapshotEntry {
  std::string name;
  Bytes content;  // decompressed
  bool compressed = false;
  int64_t offset = 0;        // data offset in the (decompressed) archive image
  int64_t storedLength = 0;  // stored size
};

struct ArchiveSnapshot {
  bool wholeCompressed = false;
  std::vector<SnapshotEntry> entries;  // index order
  // What is wrong with the layout: an entry outside the data area or the file, two entries
  // whose stored bytes overlap, a non-zero byte in the data area that no entry holds, an entry
  // that cannot be read.
  std::vector<std::string> problems;
};

struct GameSnapshot {
  // Every file below the folder: path relative to it with '/' as on disk -> bytes.
  std::map<std::string, Bytes> files;
  // Every file that opens as a BIG archive (same keys).
  std::map<std::string, ArchiveSnapshot> archives;
  // Every folder below the folder (snapshotGame): a folder an installation created and an
  // uninstall left behind is a difference too. Empty in a described game (expectedGame), whose
  // folders are then not compared.
  std::set<std::string> folders;
};

GameSnapshot snapshotGame(const std::filesystem::path& gameDir);

struct SnapshotDiffOptions {
  // Archives are compared entry by entry (names in index order, contents, compressed or not),
  // not by their bytes, since a replaced entry may move. True compares their bytes as well.
  bool compareArchiveBytes = false;
  // Relative paths left out of the comparison.
  std::vector<std::string> ignore;
};

// Differences as readable lines ("missing file data/x", "data/a.big: entry stad_1.rx2 content
// differs (1200 vs 1300 bytes)", ...), plus every layout problem of the actual archives. Empty
// when actual holds what expected says.
std::vector<std::string> diffSnapshots(const GameSnapshot& expected, const GameSnapshot& actual,
                                       const SnapshotDiffOptions& options = {});

// What the language and main databases say.
struct DatabaseState {
  std::string name;
  StadiumProperties properties;
};
// The database state after installing record over a game in state before: with database editing
// on, its name, and its properties when it has them.
DatabaseState databaseStateAfter(const DatabaseState& before, const CStadiumEntry& record,
                                 bool dbEdit);

// What the sandbox game must hold with record installed (nullptr: the original game): at every
// place its script carries out (not "SCFS" entries, not names outside the game folder, not the
// archive that is not a BIG file, archive entries that exist) the data entry, in the FAT index
// each written entry's size, and the databases in state db (their original images updated the
// way the installer updates them). Archives are described by their entries only.
GameSnapshot expectedGame(const SandboxGame& game, const CStadiumEntry* record,
                          const DatabaseState& db);
// The database state of the original game.
DatabaseState originalDatabaseState(const SandboxGame& game);

}  // namespace tw
