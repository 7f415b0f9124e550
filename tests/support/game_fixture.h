#pragma once
// A game folder and an empty library for the tests of the core, built by the sandbox builder with
// archives of each kind (plain entries, 10FB-compressed entries, an archive compressed as a
// whole), a file named like an archive that is not one, loose files, the FAT index of every
// archive entry and the main and language databases; and a program state pointing at both.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archives/big.h"
#include "archives/big_builder.h"
#include "archives/fat.h"
#include "codec/codec.h"
#include "core/program/app.h"
#include "core/program/game_session.h"
#include "platform/file_io.h"
#include "platform/settings_store.h"
#include "sandbox/sandbox_game.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace tw::test {

// Bytes that differ from file to file and compress well enough for 10FB.
inline Bytes pattern(size_t size, uint8_t seed) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(seed + (i % 61) * 3 + (i / 500));
  return out;
}

struct ArchiveContent {
  std::string path;  // relative to the game folder, '/' separated
  std::vector<BigSourceEntry> entries;
  bool compressWhole = false;
};

// The game's archives and loose files with their contents, as the tests lay them out.
struct GameContent {
  std::vector<ArchiveContent> archives;
  std::map<std::string, Bytes> loose;  // relative path -> content
};

inline GameContent defaultGameContent() {
  GameContent c;
  c.archives.push_back({"data/sceneassets/stadium.big",
                        {{"stad_1.rx2", pattern(3000, 1)},
                         {"stad_2.rx2", pattern(500, 2)},
                         {"crowd.fsh", pattern(1000, 3)},
                         {"last.dat", pattern(200, 4)}},
                        false});
  c.archives.push_back({"data/fe/art.big",
                        {{"logo.fsh", pattern(4000, 5), true}, {"plain.fsh", pattern(700, 6)}},
                        false});
  c.archives.push_back(
      {"data/whole.big", {{"w1.dat", pattern(2500, 7)}, {"w2.dat", pattern(900, 8)}}, true});
  c.loose["data/loose/net.fsh"] = pattern(800, 9);
  c.loose["data/loose/keep.txt"] = pattern(300, 10);
  // Named like an archive, but it is not one.
  const std::string notBig = "this file is named like an archive but it is not one";
  c.loose["data/notbig.big"] = Bytes(notBig.begin(), notBig.end());
  return c;
}

// The game's own stadium, in the databases the builder writes.
inline const std::string kBaseName(kSandboxBaseName);
inline constexpr StadiumProperties kBaseProperties = kSandboxBaseProperties;

inline SandboxLayout layoutOf(const GameContent& content) {
  SandboxLayout layout;
  for (const auto& a : content.archives) {
    SandboxLayout::Archive archive{a.path, SandboxArchiveKind::PlainEntries, {}};
    for (const auto& e : a.entries) {
      archive.entries.push_back({e.name, e.data, e.compress});
      if (e.compress) archive.kind = SandboxArchiveKind::CompressedEntries;
    }
    if (a.compressWhole) archive.kind = SandboxArchiveKind::WholeCompressed;
    layout.archives.push_back(std::move(archive));
  }
  for (const auto& [rel, bytes] : content.loose) layout.looseFiles.push_back({rel, bytes});
  return layout;
}

// A game folder, an app folder (packages/) and a program state pointing at both.
class GameFixture {
 public:
  explicit GameFixture(const EditionProfile& edition = kFifaEdition,
                       GameContent content = defaultGameContent())
      : content_(std::move(content)), edition_(&edition) {
    SandboxOptions options;
    options.withLibrary = false;
    options.layout = layoutOf(content_);
    sandbox = buildSandboxGame(dir.path(), edition, options);
    game = sandbox.gameDir;
    appDir = sandbox.appDir;
    std::filesystem::create_directories(sandbox.packagesDir);
    newApp();
  }

  // A fresh program state (as a new run of the program would have), same folders and settings.
  void newApp() {
    app.reset();
    app = std::make_unique<App>(host, *edition_,
                                std::make_unique<IniSettingsStore>(sandbox.settingsFile));
    app->paths.AppPath = appDir;
    app->paths.BackupPath = sandbox.backupFile;
    app->paths.GamePath = game;
    app->language.AppTitle = "Turfwright";
    app->language.GameTitle = std::string(edition_->GameKey);
    openGameFiles(*app);
  }

  // rel with '/' between its parts, given in the system's own separators (as the program writes
  // the paths it reports).
  std::filesystem::path path(const std::string& rel) const { return (game / rel).make_preferred(); }

  // Every file of the game folder with its bytes.
  std::map<std::string, Bytes> snapshot() const {
    std::map<std::string, Bytes> out;
    for (const auto& item : std::filesystem::recursive_directory_iterator(game)) {
      if (!item.is_regular_file()) continue;
      out[std::filesystem::relative(item.path(), game).generic_string()] =
          *fs::readFile(item.path());
    }
    return out;
  }

  const GameContent& content() const { return content_; }

  TempDir dir;
  RecordingHost host;
  SandboxGame sandbox;
  std::filesystem::path game;
  std::filesystem::path appDir;
  std::unique_ptr<App> app;

 private:
  GameContent content_;
  const EditionProfile* edition_;
};

// Opens an archive read-only and returns the content of an entry (nullopt when missing).
inline std::optional<Bytes> archiveEntry(const std::filesystem::path& archive,
                                         const std::string& name) {
  CBig big;
  if (!big.OpenBig(archive, CBig::Access::ReadOnly)) return std::nullopt;
  if (big.EntryByName(name) < 0) return std::nullopt;
  return big.GetData(name);
}

inline std::optional<int32_t> fatSize(const std::filesystem::path& fat, const std::string& name) {
  static auto hasher = loadFatHashModule();
  auto image = fs::readFile(fat);
  if (!image) return std::nullopt;
  return readFatSizeField(*image, name, *hasher);
}

// The archive's structure is sound: entries inside the file, no two spans overlapping, every
// byte of the data area outside the entries zero, and each compressed entry still compressed.
inline void expectSoundArchive(const std::filesystem::path& archive,
                               const std::vector<BigSourceEntry>& original) {
  CBig big;
  ASSERT_TRUE(big.OpenBig(archive, CBig::Access::ReadOnly)) << archive;
  Bytes image;
  if (big.WholeCompressed()) {
    auto whole = codec::decompress(*fs::readFile(archive));
    ASSERT_TRUE(whole);
    image = *whole;
  } else {
    image = *fs::readFile(archive);
  }
  std::vector<std::pair<int64_t, int64_t>> spans;
  for (const auto& e : big.entries())
    if (e.dataLength > 0) spans.emplace_back(e.dataOffset, e.dataOffset + e.dataLength);
  std::sort(spans.begin(), spans.end());
  for (size_t i = 0; i < spans.size(); ++i) {
    EXPECT_LE(spans[i].second, static_cast<int64_t>(image.size())) << archive;
    EXPECT_GE(spans[i].first, big.HeaderLength()) << archive;
    if (i > 0) {
      EXPECT_LE(spans[i - 1].second, spans[i].first) << archive << " spans overlap";
    }
  }
  std::vector<bool> covered(image.size(), false);
  for (const auto& [a, b] : spans)
    for (int64_t p = a; p < b && p < static_cast<int64_t>(image.size()); ++p)
      covered[static_cast<size_t>(p)] = true;
  size_t stray = 0;
  for (size_t p = static_cast<size_t>(big.HeaderLength()); p < image.size(); ++p)
    if (!covered[p] && image[p] != 0) ++stray;
  EXPECT_EQ(stray, 0u) << archive << ": bytes outside every entry are not zero";
  for (const auto& e : original) {
    auto got = big.GetData(e.name);
    ASSERT_TRUE(got) << e.name;
    EXPECT_TRUE(*got == e.data) << archive << " entry " << e.name
                                << " does not read back its content";
    int32_t pos = big.EntryByName(e.name);
    ASSERT_GE(pos, 0);
    EXPECT_EQ(big.isCompressed(pos).value_or(!e.compress), e.compress) << e.name;
  }
}

}  // namespace tw::test
