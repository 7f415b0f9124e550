#pragma once
// The sandbox game: a game folder with the real layout (executable placeholder, BIG archives of
// every kind, the FAT index keyed by the hash of every archive entry name, the main and the twelve
// language databases, loose files, files nobody touches) and a stadium library beside it (the
// base package and three stadiums). Built by code, deterministically, for the tests, the
// benchmarks, the fuzz corpora and `turfwright demo`.
//
// Packages name game files in lower case with backslashes ("data\sceneassets\stadium.big");
// on disk some folders and files carry mixed case ("data/SceneAssets/StadTex.big"), so every
// path into the game must be resolved without regard to case.
//
// Besides the folders, the builder returns a description of everything it wrote (original
// contents, packages with their records and data), so a test can tell what the game must hold
// after any installation, byte for byte (expectedGame, in game_snapshot.h).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/program/edition.h"
#include "database/stadium_db.h"
#include "packages/stadium_entry.h"
#include "platform/byte_reader.h"

namespace tw {

enum class SandboxArchiveKind {
  PlainEntries,       // entries stored as they are
  CompressedEntries,  // entries stored as 10FB blocks (with one plain entry among them)
  WholeCompressed,    // the whole archive is one 10FB block
};

struct SandboxEntry {
  std::string name;         // entry name in the archive (ASCII)
  Bytes content;            // the original plain content
  bool compressed = false;  // stored as a 10FB block
};

// Archives and loose files of the caller's own, in place of the sandbox's: for tests that need
// entries of given sizes, contents and kinds. Paths are game-relative with '/'.
struct SandboxLayout {
  struct Archive {
    std::string path;
    SandboxArchiveKind kind = SandboxArchiveKind::PlainEntries;
    std::vector<SandboxEntry> entries;  // index order
  };
  struct File {
    std::string path;
    Bytes content;
  };
  std::vector<Archive> archives;
  std::vector<File> looseFiles;
};

struct SandboxOptions {
  // Seeds every content byte; the same seed gives the same folders, byte for byte.
  uint64_t seed = 2004;
  // Sizes for benchmarks. 0 keeps the small defaults (the whole game is a few tens of KB).
  // archiveBytes: what the first stadium ("Arena Alpha") writes into plain archive entries, in
  // total; looseBytes: what it writes into loose files. The game's original content at those
  // places is about as large (one place smaller, one larger than what the stadium writes).
  uint64_t archiveBytes = 0;
  uint64_t looseBytes = 0;
  // The program's language files (*.txt) copied into appDir/Locale. Empty: no Locale folder.
  std::filesystem::path localeSource;
  // Write the library (packages) too. Off: only the game folder and the app folder.
  bool withLibrary = true;
  // Add "Dockside Arena" to the library, the stadium to switch to from Arena Alpha (places shared
  // with it and places of its own, and loose files that are new to the game, one in new folders).
  bool switchStadium = false;
  // Add "Arena Beta" and "Arena Gamma" to the library, stadiums of Arena Alpha's size (scaled
  // with archiveBytes/looseBytes) for timing a switch: Beta writes exactly Alpha's places with
  // Alpha's script layout but other bytes (its backup holds what Alpha's holds); Gamma writes
  // those and one small archive entry Alpha does not (its backup differs).
  bool benchSwitchStadiums = false;
  // The game's archives and loose files given by the caller. Its library would name places this
  // game may not have, so withLibrary must be off; the other files are the sandbox's own.
  std::optional<SandboxLayout> layout;
};

struct SandboxArchive {
  std::string gameName;        // as packages name it: "data\\sceneassets\\stadium.big"
  std::filesystem::path path;  // on disk (mixed case)
  SandboxArchiveKind kind = SandboxArchiveKind::PlainEntries;
  std::vector<SandboxEntry> entries;  // index order

  const SandboxEntry* entry(std::string_view name) const;
};

struct SandboxFile {
  std::string gameName;        // game-relative with backslashes, lower case: "data\\loose\\net.fsh"
  std::filesystem::path path;  // on disk (mixed case)
  Bytes content;
};

struct SandboxPackage {
  std::filesystem::path path;  // the .sti file in the library
  bool compressed = false;     // written in the zlib envelope
  // The record as written, with its data entries and pictures (Filename = path).
  StadiumEntryRef record;
};

struct SandboxGame {
  const EditionProfile* edition = nullptr;
  SandboxOptions options;

  std::filesystem::path root;          // the folder given to the builder
  std::filesystem::path gameDir;       // root/game
  std::filesystem::path appDir;        // root/app
  std::filesystem::path packagesDir;   // appDir/packages
  std::filesystem::path localeDir;     // appDir/Locale
  std::filesystem::path settingsFile;  // root/settings.ini (not created)
  std::filesystem::path backupFile;  // the game's state folder/<edition's backup file> (the folder
                                     // made, the file not)
  // Where a script entry's loose file "data\..\..\outside.txt" would land: outside the game
  // folder. It does not exist; an installation must not create it.
  std::filesystem::path outsidePath;
  std::string outsideName;  // the script's name for it

  std::filesystem::path exePath;     // gameDir/<edition's exe>: a placeholder
  std::filesystem::path fatPath;     // gameDir/data/fifa.fat
  std::filesystem::path mainDbPath;  // gameDir/data/cmn/fifa.db

  std::vector<SandboxArchive> archives;  // the BIG archives
  std::vector<SandboxFile> looseFiles;   // loose files that scripts name
  // Every other file in the game folder, the databases and the FAT index included, with its
  // original bytes (the FAT index and databases change with installations; the rest never do).
  std::vector<SandboxFile> otherFiles;
  // A file that exists where a script names an archive but is not a BIG archive (empty with a
  // layout of the caller's own).
  std::string junkArchiveName;
  // The FAT index's records in file order: name and original size (the size field holds twice
  // it). Every archive entry name has one, and a few unrelated names too.
  std::vector<std::pair<std::string, uint32_t>> fatFiles;
  std::vector<std::string> fatNameFields;

  std::string baseName;                  // the game's own stadium, in every language database
  StadiumProperties baseProperties;      // and in the main database
  std::vector<SandboxPackage> packages;  // base package first, then the stadiums

  const SandboxPackage& basePackage() const { return packages.front(); }
  const SandboxPackage* packageByName(std::string_view name) const;
  // Case-insensitive on the game name, backslashes or slashes.
  const SandboxArchive* archive(std::string_view gameName) const;
  // The original content at a place (an archive entry, or a loose file when bigFilename is
  // empty); nullopt when the game has nothing there.
  std::optional<Bytes> originalContent(std::string_view bigFilename,
                                       std::string_view filename) const;
  // The original FAT index image.
  Bytes originalFat() const;
};

// Builds the game in root/game and the app folder (library, Locale) in root/app. root may exist
// but must not already hold a "game" or "app" folder with something in it. Throws
// std::runtime_error naming the path when a file cannot be written or the hash module cannot run.
SandboxGame buildSandboxGame(const std::filesystem::path& root, const EditionProfile& edition,
                             const SandboxOptions& options = {});

// Identities and names of the library.
inline constexpr std::string_view kSandboxBaseName = "Estadio Base";
// The game's own stadium in the main database.
inline constexpr StadiumProperties kSandboxBaseProperties{32000, 7, 1972};
inline constexpr int32_t kSandboxBaseD2 = 7;
inline constexpr std::string_view kSwitchStadiumName = "Dockside Arena";
inline constexpr std::string_view kBenchBetaName = "Arena Beta";
inline constexpr std::string_view kBenchGammaName = "Arena Gamma";
// Loose files of Dockside Arena that the game does not have: in an existing folder, and in two
// folders the game does not have.
inline constexpr std::string_view kSwitchNewLooseName = "data\\loose\\dock_extra.fsh";
inline constexpr std::string_view kSwitchNewFolderName = "data\\dockside\\banners\\flag.txt";

// A game-relative name in the form the sandbox's description uses: lower case, backslashes,
// "." and ".." components folded. nullopt when the name is absolute or climbs out of the folder.
std::optional<std::string> normaliseGameName(std::string_view name);

// Deterministic, recognisable content: begins with "TWSB " + label + "\n", then a mix of text
// lines and pseudo-random bytes drawn from seed and label (compresses to about half).
Bytes sandboxBytes(std::string_view label, uint64_t size, uint64_t seed);
// Small pictures written by hand: a 24-bit BMP and an 8-bit RGB PNG, colour bands drawn from seed.
Bytes makeBmpPicture(int width, int height, uint64_t seed);
Bytes makePngPicture(int width, int height, uint64_t seed);

}  // namespace tw
