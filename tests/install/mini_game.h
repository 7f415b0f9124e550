#pragma once
// A small game folder and library for the installation tests, built by code: archives of each
// kind (plain entries, 10FB-compressed entries, an archive compressed as a whole), a file named
// like an archive that is not one, loose files, the FAT index of every archive entry, the main
// and language databases, and packages written with the package writer.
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
#include "core/app.h"
#include "core/game_session.h"
#include "database/sample_db.h"
#include "packages/pkg_writer.h"
#include "platform/file_io.h"
#include "platform/settings_store.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace tw::test {

// Bytes that differ from file to file and compress well enough for 10FB.
inline Bytes pattern(size_t size, uint8_t seed) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(seed + (i % 61) * 3 + (i / 500));
  return out;
}

struct ArchiveSpec {
  std::string path;  // relative to the game folder, '/' separated
  std::vector<BigSourceEntry> entries;
  bool compressWhole = false;
};

// The game as built: every archive entry and loose file with its content.
struct MiniGameContent {
  std::vector<ArchiveSpec> archives;
  std::map<std::string, Bytes> loose;  // relative path -> content
};

inline MiniGameContent defaultGameContent() {
  MiniGameContent c;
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
  return c;
}

inline const StadiumProperties kBaseProperties{45000, 21, 1998};
inline constexpr const char* kBaseName = "Original Ground";

// A game folder, an app folder (packages/) and a program state pointing at both.
class MiniGame {
 public:
  explicit MiniGame(const EditionProfile& edition = kFifaEdition,
                    MiniGameContent content = defaultGameContent())
      : content_(std::move(content)), edition_(&edition) {
    game = dir.path() / "game";
    appDir = dir.path() / "app";
    std::filesystem::create_directories(appDir / "packages");
    buildGame();
    newApp();
  }

  // A fresh program state (as a new run of the program would have), same folders and settings.
  void newApp() {
    app.reset();
    app = std::make_unique<App>(host, *edition_,
                                std::make_unique<IniSettingsStore>(dir.path() / "settings.ini"));
    app->AppPath = appDir;
    app->BackupPath = appDir / std::string(edition_->BackupFileName);
    app->GamePath = game;
    app->AppTitle = "Turfwright";
    app->GameTitle = std::string(edition_->GameKey);
    OpenGameFiles(*app);
  }

  // rel with '/' between its parts, given in the system's own separators (as the program writes
  // the paths it reports).
  std::filesystem::path path(const std::string& rel) const { return (game / rel).make_preferred(); }

  void buildGame() {
    std::vector<std::pair<std::string, uint32_t>> fatFiles;
    for (const auto& a : content_.archives) {
      std::filesystem::create_directories(path(a.path).parent_path());
      BigBuildOptions options;
      options.compressWhole = a.compressWhole;
      ASSERT_TRUE(WriteBigArchive(path(a.path), a.entries, options));
      for (const auto& e : a.entries)
        fatFiles.emplace_back(e.name, static_cast<uint32_t>(e.data.size()));
    }
    fatFiles.emplace_back("unrelated.dat", 1234);
    std::filesystem::create_directories(path("data/cmn/fe"));
    auto hasher = LoadFatHashModule();
    ASSERT_TRUE(hasher);
    auto fat = BuildFatImage(fatFiles, *hasher, {"fifa"});
    ASSERT_TRUE(fat);
    ASSERT_TRUE(fs::writeFileAtomic(path("data/fifa.fat"), *fat));
    for (const auto& [rel, bytes] : content_.loose) {
      std::filesystem::create_directories(path(rel).parent_path());
      ASSERT_TRUE(fs::writeFileAtomic(path(rel), bytes));
    }
    const std::string notBig = "this file is named like an archive but it is not one";
    ASSERT_TRUE(fs::writeFileAtomic(path("data/notbig.big"), Bytes(notBig.begin(), notBig.end())));
    ASSERT_TRUE(fs::writeFileAtomic(path("data/cmn/fifa.db"), makeSampleMainDb(kBaseProperties)));
    for (auto code : LanguageCodes)
      ASSERT_TRUE(fs::writeFileAtomic(path("data/cmn/fe/" + std::string(code) + ".db"),
                                      makeSampleLanguageDb(kBaseName)));
    std::string exe(edition_->GameExeName);
    ASSERT_TRUE(fs::writeFileAtomic(game / exe, Bytes{'M', 'Z'}));
  }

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

  const MiniGameContent& content() const { return content_; }

  TempDir dir;
  RecordingHost host;
  std::filesystem::path game;
  std::filesystem::path appDir;
  std::unique_ptr<App> app;

 private:
  MiniGameContent content_;
  const EditionProfile* edition_;
};

// Builds a package record: each file is (archive or "", name, content, fsh); identical contents
// share one data entry.
struct PackageFile {
  std::string big;
  std::string name;
  Bytes content;
  bool fsh = false;
  int32_t replaceIndex = -2;  // -2: the data entry of content; anything else is taken as given
};

inline StadiumEntryRef makePackage(const std::string& name, int32_t d1, int32_t d2,
                                   const std::vector<PackageFile>& files, int32_t reqVersion = 32) {
  auto e = std::make_shared<CStadiumEntry>();
  e->Name = name;
  e->Location = "Somewhere";
  e->Copyright = "(c) test";
  e->UniqueD1 = d1;
  e->UniqueD2 = d2;
  e->ReqVersion = reqVersion;
  e->HasExtended = true;
  e->Capacity = 30000 + d2;
  e->yearbuilt = 1900 + d2;
  e->HomeTeamId = 100 + d2;
  for (const auto& f : files) {
    int32_t index = -1;
    for (size_t k = 0; k < e->data->size(); ++k)
      if ((*e->data)[k]->View().size() == f.content.size() &&
          std::equal(f.content.begin(), f.content.end(), (*e->data)[k]->View().begin()))
        index = static_cast<int32_t>(k);
    if (index < 0) {
      index = static_cast<int32_t>(e->data->size());
      e->data->push_back(std::make_shared<CBinaryData>(f.content));
    }
    auto s = std::make_shared<CScriptEntry>();
    s->FSHScript = f.fsh;
    s->BigFilename = f.big;
    s->Filename = f.name;
    if (f.fsh) s->FSHName = "pic";
    s->ReplaceIndex = f.replaceIndex == -2 ? index : f.replaceIndex;
    e->Script.push_back(s);
  }
  return e;
}

// Writes the package into the library (or anywhere) and gives its metadata record with Filename.
inline void savePackage(const std::filesystem::path& file, const CStadiumEntry& record,
                        bool compressed = false) {
  ASSERT_TRUE(SavePackage(file, record, compressed));
}

// Opens an archive read-only and returns the content of an entry (nullopt when missing).
inline std::optional<Bytes> archiveEntry(const std::filesystem::path& archive,
                                         const std::string& name) {
  CBig big;
  if (!big.OpenBig(archive, CBig::Access::ReadOnly)) return std::nullopt;
  if (big.EntryByName(name) < 0) return std::nullopt;
  return big.GetData(name);
}

inline std::optional<int32_t> fatSize(const std::filesystem::path& fat, const std::string& name) {
  static auto hasher = LoadFatHashModule();
  auto image = fs::readFile(fat);
  if (!image) return std::nullopt;
  return ReadFatSizeField(*image, name, *hasher);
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
  for (const auto& e : big.Entries())
    if (e.DataLength > 0) spans.emplace_back(e.DataOffset, e.DataOffset + e.DataLength);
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
    EXPECT_EQ(big.IsCompressed(pos).value_or(!e.compress), e.compress) << e.name;
  }
}

}  // namespace tw::test
