// The sandbox game builder: the game it builds opens and reads back as described, its packages
// load and its snapshots tell what changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "archives/big.h"
#include "archives/fat.h"
#include "packages/pkg_reader.h"
#include "packages/stb_picture_decoder.h"
#include "platform/file_io.h"
#include "platform/game_path.h"
#include "sandbox/game_snapshot.h"
#include "sandbox/sandbox_game.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

namespace stdfs = std::filesystem;

// Turns on the raw byte comparison of archives, for the tests whose two games must match in layout
// as well. Without it diffSnapshots still reports entry content, loose files and stray non-zero
// bytes, as DiffNamesWhatChanged shows.
SnapshotDiffOptions bytesToo() {
  SnapshotDiffOptions options;
  options.compareArchiveBytes = true;
  return options;
}

// The parameter is a pointer to one of the global edition profiles, so a TEST_P body dereferences
// it with *GetParam() and runs once for each profile listed in INSTANTIATE_TEST_SUITE_P below.
class SandboxEditionTest : public ::testing::TestWithParam<const EditionProfile*> {};

TEST_P(SandboxEditionTest, GameOpensAndReadsBackItsOriginalContent) {
  test::TempDir dir;
  const SandboxGame game = buildSandboxGame(dir.path(), *GetParam());

  EXPECT_EQ(game.exePath.filename().string(), GetParam()->GameExeName);
  EXPECT_TRUE(fs::fileExists(game.exePath));

  // Archives: every entry reads back its original content; each kind is stored as it should be.
  std::set<SandboxArchiveKind> kinds;
  // The kinds met here are collected and counted after the loop, so the storage checks cannot pass
  // merely because the builder stopped making one kind of archive.
  for (const auto& archive : game.archives) {
    SCOPED_TRACE(archive.gameName);
    kinds.insert(archive.kind);
    // Packages name it in lower case; on disk it may be spelled otherwise.
    EXPECT_EQ(resolveGamePath(game.gameDir, archive.gameName), archive.path);
    CBig big;
    ASSERT_TRUE(big.OpenBig(archive.path, CBig::Access::ReadOnly));
    // Compression is checked on two levels: here the archive packed as a whole, below with
    // isCompressed the single entry inside it.
    EXPECT_EQ(big.WholeCompressed(), archive.kind == SandboxArchiveKind::WholeCompressed);
    ASSERT_EQ(big.entries().size(), archive.entries.size());
    for (size_t i = 0; i < archive.entries.size(); ++i) {
      const auto& e = archive.entries[i];
      // Names are compared by position, so the entries must keep the described order, while
      // GetData looks the same entry up by its name.
      EXPECT_EQ(big.entries()[i].Name, e.name);
      EXPECT_EQ(big.GetData(e.name), e.content) << e.name;
      EXPECT_EQ(big.isCompressed(static_cast<int32_t>(i)), e.compressed) << e.name;
    }
    EXPECT_TRUE(big.CloseBig());
  }
  EXPECT_EQ(kinds.size(), 3u);

  // The file that stands where a script names an archive is not a BIG archive.
  auto junk = resolveGamePath(game.gameDir, game.junkArchiveName);
  // The file has to exist first; otherwise the failed open below would only show that nothing was
  // there, not that its content was refused.
  ASSERT_TRUE(junk && fs::fileExists(*junk));
  CBig notBig;
  EXPECT_FALSE(notBig.OpenBig(*junk, CBig::Access::ReadOnly));
  EXPECT_FALSE(notBig.SuppressError);

  // The FAT index has a record for every archive entry name holding twice its size.
  auto hasher = loadFatHashModule();
  ASSERT_TRUE(hasher);
  auto fat = fs::readFile(game.fatPath);
  ASSERT_TRUE(fat);
  // The size that counts is that of the content GetData gave back above, also for entries stored
  // compressed: content of 1000 bytes must have 2000 in its record.
  for (const auto& archive : game.archives)
    for (const auto& e : archive.entries)
      EXPECT_EQ(readFatSizeField(*fat, e.name, *hasher), static_cast<int32_t>(2 * e.content.size()))
          << e.name;

  // Databases carry the base package's name and properties.
  for (auto code : LanguageCodes) {
    auto path = resolveGamePath(game.gameDir, languageDbName(code));
    ASSERT_TRUE(path);
    auto image = fs::readFile(*path);
    ASSERT_TRUE(image) << code;
    EXPECT_EQ(readStadiumName(*image), game.baseName) << code;
  }
  auto mainDb = fs::readFile(game.mainDbPath);
  ASSERT_TRUE(mainDb);
  EXPECT_EQ(readStadiumProperties(*mainDb), game.baseProperties);

  // Loose files hold their content; the outside file is not there.
  for (const auto& f : game.looseFiles) {
    EXPECT_EQ(resolveGamePath(game.gameDir, f.gameName), f.path);
    EXPECT_EQ(fs::readFile(f.path), f.content) << f.gameName;
  }
  EXPECT_FALSE(fs::fileExists(game.outsidePath));

  // A fresh snapshot is exactly the described original game.
  const GameSnapshot snapshot = snapshotGame(game.gameDir);
  // With nullptr for the stadium and the original database state, expectedGame describes the game
  // before any installation. Comparing with an empty list instead of calling empty() makes a
  // failure print the differences themselves.
  EXPECT_EQ(diffSnapshots(expectedGame(game, nullptr, originalDatabaseState(game)), snapshot),
            std::vector<std::string>{});
}

TEST_P(SandboxEditionTest, EveryPackageLoadsInBothModes) {
  test::TempDir dir;
  const SandboxGame game = buildSandboxGame(dir.path(), *GetParam());
  ASSERT_GE(game.packages.size(), 4u);
  EXPECT_EQ(game.basePackage().record->UniqueD1, 0);
  EXPECT_EQ(game.basePackage().record->Name, game.baseName);

  StbPictureDecoder decoder;
  int compressed = 0;
  for (const auto& package : game.packages) {
    SCOPED_TRACE(package.path.string());
    compressed += package.compressed ? 1 : 0;
    const CStadiumEntry& want = *package.record;
    // The package is loaded twice into separate readers. The metadata load gets the picture
    // decoder and is checked for fields, pictures and script; the data load further down has no
    // decoder and is checked for the data entries' bytes.
    CPkgReader meta(&decoder);
    ASSERT_TRUE(meta.Load(package.path, PackageRead::Metadata));
    const CStadiumEntry& got = *meta.StadiumEntry;
    EXPECT_EQ(got.Name, want.Name);
    EXPECT_EQ(got.UniqueD1, want.UniqueD1);
    EXPECT_EQ(got.UniqueD2, want.UniqueD2);
    EXPECT_EQ(got.HasExtended, want.HasExtended);
    EXPECT_EQ(got.Capacity, want.Capacity);
    EXPECT_EQ(got.yearbuilt, want.yearbuilt);
    EXPECT_EQ(got.HomeTeamId, want.HomeTeamId);
    // Compared with the program's own constant and not with the record, unlike the fields above:
    // the written package must carry the current revision.
    EXPECT_EQ(got.ReqVersion, ProgramRevision);
    ASSERT_TRUE(got.Picture && got.PictureBig);
    // The widths tell the two pictures apart, so a reader that swapped them would fail here.
    EXPECT_GT(got.PictureBig->info.width, got.Picture->info.width);
    // Stops the test when the counts differ, because the loop below indexes both scripts by the
    // same position.
    ASSERT_EQ(got.Script.size(), want.Script.size());
    for (size_t i = 0; i < want.Script.size(); ++i)
      EXPECT_TRUE(got.Script[i]->sameFields(*want.Script[i])) << i;

    CPkgReader data;
    ASSERT_TRUE(data.Load(package.path, PackageRead::Data));
    ASSERT_TRUE(data.StadiumEntry->data);
    ASSERT_EQ(data.StadiumEntry->data->size(), want.data->size());
    for (size_t i = 0; i < want.data->size(); ++i)
      EXPECT_EQ((*data.StadiumEntry->data)[i]->GetData(), (*want.data)[i]->GetData()) << i;
  }
  // At least one package must have been a compressed one, or the loop above would not have tried
  // loading that form.
  EXPECT_GE(compressed, 1);
}

// The edition's Name becomes part of the test name, so it may hold only letters, digits and
// underscores and must differ between the editions.
INSTANTIATE_TEST_SUITE_P(Editions, SandboxEditionTest,
                         ::testing::Values(&kFifaEdition, &kTcmEdition),
                         [](const auto& param) { return std::string(param.param->Name); });

// Between them the stadiums exercise every kind of place and every odd script entry, and write
// sizes different from the original ones.
TEST(SandboxLibrary, ScriptsCoverEveryKindOfPlace) {
  test::TempDir dir;
  const SandboxGame game = buildSandboxGame(dir.path(), kFifaEdition);
  std::set<std::string> seen;
  // The first package is left out. The base package could not meet the size check at the end of
  // the loop, since installing it leaves the game as it is.
  for (size_t p = 1; p < game.packages.size(); ++p) {
    const CStadiumEntry& r = *game.packages[p].record;
    std::set<int32_t> indexes;
    bool smaller = false, larger = false;
    for (const auto& s : r.Script) {
      // An index that is already in the set means two script entries take their bytes from one
      // data entry: with the indexes 0, 1, 1 the third insert fails and records the sharing. The
      // set starts anew for each package.
      if (!indexes.insert(s->ReplaceIndex).second) seen.insert("shared data entry");
      if (s->FSHScript) {
        seen.insert("SCFS");
        continue;
      }
      const Bytes data = (*r.data)[static_cast<size_t>(s->ReplaceIndex)]->GetData();
      // A place without original content gives nothing here and is left out of the size
      // comparison, but it is still sorted into a kind below.
      auto original = game.originalContent(s->BigFilename, s->Filename);
      if (original) {
        // Data of 900 bytes over an original of 1000 sets smaller, 1100 sets larger, and equal
        // sizes set neither.
        smaller |= data.size() < original->size();
        larger |= data.size() > original->size();
      }
      // An empty archive name means the script writes a loose file. Whether normaliseGameName
      // accepts its name then decides between a place in the game folder and one outside it.
      if (s->BigFilename.empty()) {
        seen.insert(normaliseGameName(s->Filename) ? "loose file" : "outside the game");
        continue;
      }
      const SandboxArchive* a = game.archive(s->BigFilename);
      if (!a) {
        seen.insert("not a BIG file");
        continue;
      }
      // Indexed by the enum's value, so the texts must stay in the order of SandboxArchiveKind and
      // grow with it.
      const char* kinds[] = {"plain entry", "compressed entry", "whole-compressed archive"};
      seen.insert(kinds[static_cast<int>(a->kind)]);
    }
    // Asked of each stadium by itself, whereas the kinds in seen are gathered over all of them and
    // compared after the loop.
    EXPECT_TRUE(smaller && larger) << r.Name;
  }
  EXPECT_EQ(seen, (std::set<std::string>{"shared data entry", "SCFS", "loose file",
                                         "outside the game", "not a BIG file", "plain entry",
                                         "compressed entry", "whole-compressed archive"}));

  // Installing the base package leaves the game as it is.
  const auto& base = *game.basePackage().record;
  // Both sides are computed descriptions and no folder is read: the game with nothing installed
  // against the game with the base package and its database changes applied.
  EXPECT_EQ(diffSnapshots(expectedGame(game, nullptr, originalDatabaseState(game)),
                          expectedGame(game, &base,
                                       databaseStateAfter(originalDatabaseState(game), base, true)),
                          bytesToo()),
            std::vector<std::string>{});
}

TEST(SandboxSnapshot, DiffNamesWhatChanged) {
  test::TempDir dir;
  SandboxOptions options;
  // Only the game folder is changed and compared here, so no packages are needed.
  options.withLibrary = false;
  const SandboxGame game = buildSandboxGame(dir.path(), kFifaEdition, options);
  const GameSnapshot before = snapshotGame(game.gameDir);

  // The archives are picked by their position in the builder's list, and the texts expected below
  // name the files behind these positions: 0 is stadium.big, 2 is Art.big and 3 is Audio.big.
  // Reordering that list breaks this test.
  const SandboxArchive& stadium = game.archives[0];
  const SandboxArchive& art = game.archives[2];
  ASSERT_EQ(art.kind, SandboxArchiveKind::WholeCompressed);
  {
    CBig big;
    ASSERT_TRUE(big.OpenBig(stadium.path));
    ASSERT_EQ(big.SetData("stad_2.rx2", Bytes(10, 'x')), BigSetResult::Written);
    ASSERT_TRUE(big.CloseBig());
  }
  // Junk in the free bytes of an archive is a layout problem.
  {
    // The block closes the file before the snapshot reads the archive again.
    auto file = fs::File::open(game.archives[3].path, fs::File::Mode::ReadWrite);
    ASSERT_TRUE(file);
    const Bytes junk = {1};
    // Writing at the current size appends one byte: an archive of 5000 bytes gets its 5001st at
    // offset 5000. The entries stay as they were, so only the check for stray bytes can notice it,
    // and the byte must not be zero for that.
    ASSERT_TRUE(file->writeAt(*file->size(), junk));
  }
  ASSERT_TRUE(fs::writeFileAtomic(game.looseFiles[0].path, Bytes{1, 2, 3}));
  ASSERT_TRUE(fs::writeFileAtomic(game.gameDir / "data" / "new.txt", Bytes{4}));
  ASSERT_TRUE(fs::writeFileAtomic(art.path.string() + "__.tmp", Bytes{5}));

  const auto diff = diffSnapshots(before, snapshotGame(game.gameDir));
  const std::string text = testing::PrintToString(diff);
  EXPECT_NE(text.find("data/SceneAssets/stadium.big: entry stad_2.rx2 content differs"),
            std::string::npos)
      << text;
  // The neighbour in the same archive was not written, so it must not be reported along with
  // stad_2.rx2.
  EXPECT_EQ(text.find("stad_1.rx2"), std::string::npos) << text;
  EXPECT_NE(text.find("data/Audio.big: non-zero byte"), std::string::npos) << text;
  EXPECT_NE(text.find("data/Loose/net.fsh: content differs"), std::string::npos) << text;
  EXPECT_NE(text.find("unexpected file data/new.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("unexpected file data/FE/Art.big__.tmp"), std::string::npos) << text;
  // Five changes were made and each may give one line only; a sixth would mean a change was
  // reported twice or touched something else.
  EXPECT_EQ(diff.size(), 5u) << text;
}

// Benchmark sizes, scaled down.
SandboxOptions scaledOptions() {
  SandboxOptions options;
  // This is 1048576 bytes for the plain archive entries. The test below expects both amounts to be
  // met exactly, not roughly.
  options.archiveBytes = 1 << 20;
  options.looseBytes = 100000;
  return options;
}

TEST(SandboxOptions, SameSeedSameBytesAndSizesScale) {
  test::TempDir one, two;
  const SandboxOptions options = scaledOptions();
  const SandboxGame a = buildSandboxGame(one.path(), kTcmEdition, options);
  // The returned description is not kept, so the second game is found through the builder's folder
  // layout: "game" and "app/packages" below the given folder.
  buildSandboxGame(two.path(), kTcmEdition, options);
  EXPECT_EQ(diffSnapshots(snapshotGame(a.gameDir), snapshotGame(two.path() / "game"), bytesToo()),
            std::vector<std::string>{});
  EXPECT_EQ(fs::readFile(a.packages[1].path),
            fs::readFile(two.path() / "app" / "packages" / a.packages[1].path.filename()));

  // The first stadium writes the asked amounts into plain archive entries and loose files.
  const CStadiumEntry& alpha = *a.packages[1].record;
  // Sizes are added up per script entry, so data used by two places counts twice. Entries in
  // archives of the two compressed kinds go into neither sum.
  uint64_t plain = 0, loose = 0;
  for (const auto& s : alpha.Script) {
    const uint64_t size =
        static_cast<uint64_t>((*alpha.data)[static_cast<size_t>(s->ReplaceIndex)]->size());
    if (s->BigFilename.empty())
      loose += size;
    else if (a.archive(s->BigFilename)->kind == SandboxArchiveKind::PlainEntries)
      plain += size;
  }
  EXPECT_EQ(plain, options.archiveBytes);
  EXPECT_EQ(loose, options.looseBytes);
}

// The stadiums added for timing a switch: Beta writes Alpha's places with Alpha's script layout
// in other bytes of the same sizes, Gamma those and one place more; without the option nothing
// changes, with it the game and Arena Alpha's package stay as they were.
TEST(SandboxOptions, BenchSwitchStadiumsWriteAlphasPlacesInOtherBytes) {
  test::TempDir plainDir, withDir;
  SandboxOptions options = scaledOptions();
  const SandboxGame plain = buildSandboxGame(plainDir.path(), kFifaEdition, options);
  // Set only after the first game was built, so this option is the one difference between the two
  // builds.
  options.benchSwitchStadiums = true;
  const SandboxGame game = buildSandboxGame(withDir.path(), kFifaEdition, options);

  EXPECT_EQ(plain.packageByName(kBenchBetaName), nullptr);
  EXPECT_EQ(plain.packageByName(kBenchGammaName), nullptr);
  EXPECT_EQ(diffSnapshots(snapshotGame(plain.gameDir), snapshotGame(game.gameDir), bytesToo()),
            std::vector<std::string>{});
  const SandboxPackage* alphaPackage = game.packageByName("Arena Alpha");
  ASSERT_NE(alphaPackage, nullptr);
  EXPECT_EQ(fs::readFile(alphaPackage->path),
            fs::readFile(plain.packageByName("Arena Alpha")->path));

  const CStadiumEntry& alpha = *alphaPackage->record;
  struct Case {
    std::string_view name;
    size_t extraPlaces;
  };
  for (const Case& c : {Case{kBenchBetaName, 0}, Case{kBenchGammaName, 1}}) {
    SCOPED_TRACE(std::string(c.name));
    const SandboxPackage* package = game.packageByName(c.name);
    ASSERT_NE(package, nullptr);
    const CStadiumEntry& other = *package->record;
    // The counts must fit before the loops index other.Script by Alpha's positions. Places beyond
    // Alpha's count are the extra ones: none for Beta, one for Gamma.
    ASSERT_EQ(other.Script.size(), alpha.Script.size() + c.extraPlaces);
    for (size_t i = 0; i < alpha.Script.size(); ++i) {
      SCOPED_TRACE(alpha.Script[i]->Filename);
      EXPECT_TRUE(other.Script[i]->sameFields(*alpha.Script[i]));
      const Bytes mine =
          (*other.data)[static_cast<size_t>(other.Script[i]->ReplaceIndex)]->GetData();
      const Bytes theirs =
          (*alpha.data)[static_cast<size_t>(alpha.Script[i]->ReplaceIndex)]->GetData();
      EXPECT_EQ(mine.size(), theirs.size());
      EXPECT_NE(mine, theirs);
    }
    // A place more: one the game has and Arena Alpha does not write, covered by the base package.
    for (size_t i = alpha.Script.size(); i < other.Script.size(); ++i) {
      const CScriptEntry& extra = *other.Script[i];
      EXPECT_TRUE(game.originalContent(extra.BigFilename, extra.Filename));
      for (const auto& s : alpha.Script)
        EXPECT_FALSE(s->BigFilename == extra.BigFilename && s->Filename == extra.Filename);
      bool inBase = false;
      // A place is the archive name and the file name together; the same file name in another
      // archive does not count as covered.
      for (const auto& s : game.basePackage().record->Script)
        inBase |= s->BigFilename == extra.BigFilename && s->Filename == extra.Filename;
      EXPECT_TRUE(inBase) << extra.Filename;
    }
  }
}

TEST(SandboxBuilder, RefusesAFolderThatHoldsAGame) {
  test::TempDir dir;
  stdfs::create_directories(dir / "game");
  // One unrelated file is enough to make the folder count as taken; it need not be a real game.
  ASSERT_TRUE(fs::writeFileAtomic(dir / "game" / "keep.txt", Bytes{'k'}));
  EXPECT_THROW(buildSandboxGame(dir.path(), kFifaEdition), std::runtime_error);
  // The refusal has to come before anything is written, so the app folder must not have been
  // created either.
  EXPECT_FALSE(stdfs::exists(dir / "app"));
}

}  // namespace
}  // namespace tw
