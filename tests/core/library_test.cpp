// The library: order, current stadium, base package, and adding packages with their refusals.
#include "core/library/library.h"

#include <gtest/gtest.h>

#include "core/operations/base_install.h"
#include "core/program/settings.h"
#include "platform/fault_seam.h"
#include "platform/instance_lock.h"
#include "support/game_fixture.h"
#include "support/package_records.h"

namespace tw::test {
namespace {

// Names come out in the order library.Stadiums holds them, so comparing the result checks the sort
// order as well as the contents.
std::vector<std::string> names(const App& app) {
  std::vector<std::string> out;
  for (const auto& s : app.library.Stadiums) out.push_back(s->Name);
  return out;
}

// Looks at the folder on disk rather than at app.library, so a leftover from a refused or failed
// add shows up too. A set is used because directory iteration has no specified order.
std::set<std::string> libraryFiles(const GameFixture& g) {
  std::set<std::string> out;
  for (const auto& item : std::filesystem::directory_iterator(g.appDir / "packages"))
    out.insert(item.path().filename().string());
  return out;
}

// Writes straight into the packages folder, past every check of addPackageToLibrary, so
// app.library knows of the package only after the next ScanLibrary. d1 and d2 are the identity
// that is compared with the saved current ids. The default req of 32 is accepted by the scan,
// while 33 counts as needing a newer program.
void put(GameFixture& g, const std::string& file, const std::string& name, int32_t d1, int32_t d2,
         int32_t req = 32) {
  savePackageOrFail(g.appDir / "packages" / file, *makePackage(name, d1, d2, {}, req));
}

TEST(ScanLibrary, OrdinalOrderSkippedFilesAndCurrentByIdentity) {
  GameFixture g;
  put(g, "1.sti", "beta", 1, 1);
  put(g, "2.sti", "alpha", 2, 2);
  put(g, "3.sti", "Alpha", 3, 3);
  put(g, "4.STI", "Zulu", 4, 4);
  put(g, "5.sti", "Newer", 5, 5, 33);  // needs a newer program
  put(g, "6.sti", "Same", 9, 9);
  put(g, "7.sti", "Same", 9, 9);  // same identity, later in the listing
  put(g, "8.txt", "NotAPackageName", 8, 8);
  ASSERT_TRUE(fs::writeFileAtomic(g.appDir / "packages" / "9.sti", Bytes{'j', 'u', 'n', 'k'}));
  // Both 6.sti and 7.sti carry this identity; the later one in the listing has to become current.
  ASSERT_TRUE(saveCurrentStadiumIds(*g.app, 9, 9));

  ScanLibrary(*g.app);
  EXPECT_EQ(names(*g.app),
            (std::vector<std::string>{"Alpha", "Same", "Same", "Zulu", "alpha", "beta"}));
  ASSERT_TRUE(g.app->library.CurrentStadium);
  EXPECT_EQ(g.app->library.CurrentStadium->Filename.filename(), "7.sti");
  // Equal names keep the listing's order; ids count accepted files in listing order.
  EXPECT_EQ(g.app->library.Stadiums[1]->Filename.filename(), "6.sti");
  // Counting starts at 1: 1.sti to 4.STI take 1 to 4, the refused 5.sti uses up no number, so
  // 6.sti gets 5.
  EXPECT_EQ(g.app->library.Stadiums[1]->Id, 5);
  // This is "Alpha" from 3.sti: sorting moved it to the front but left its id alone.
  EXPECT_EQ(g.app->library.Stadiums[0]->Id, 3);
  // Files a scan refuses are passed over without telling the user.
  EXPECT_TRUE(g.host.messages.empty());
}

// A damaged package costs a scan its whole read once: while it stays as it was, the next scans
// refuse it for the same reason without reading it (one that inflates to gigabytes would
// otherwise cost seconds at every start). Once it changes it is read again.
TEST(ScanLibrary, ARefusedPackageIsNotReadAgainWhileItStaysAsItWas) {
  GameFixture g;
  put(g, "1.sti", "Good", 1, 1);
  const fs::Path damaged = g.appDir / "packages" / "2.sti";
  put(g, "2.sti", "Cut", 2, 2);
  auto bytes = fs::readFile(damaged);
  ASSERT_TRUE(bytes);
  bytes->resize(bytes->size() - 3);
  ASSERT_TRUE(fs::writeFileAtomic(damaged, *bytes));
  int reads = 0;
  // Returning false lets every operation go ahead, so this hook only counts. It holds references
  // to locals of this test and has to be removed before they go out of scope.
  fs::setFaultHook([&](fs::FileOp op, const fs::Path& p) {
    if (op == fs::FileOp::Read && p == damaged) ++reads;
    return false;
  });
  auto scan = [&] {
    // Reset on each call, so reads always speaks of the latest scan alone.
    reads = 0;
    ScanLibrary(*g.app);
    EXPECT_EQ(names(*g.app), (std::vector<std::string>{"Good"}));
    EXPECT_EQ(g.app->library.skippedPackages.size(), 1u);
    // EXPECT_EQ does not stop the test, so the list may still be empty here and must not be
    // indexed blindly.
    return g.app->library.skippedPackages.empty() ? std::string()
                                                  : g.app->library.skippedPackages[0].reason;
  };
  const std::string reason = scan();
  // Proves that the hook sees reads of this file; without it the zero after the second scan would
  // mean nothing.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(scan(), reason);
  EXPECT_EQ(reads, 0) << "the refusal is remembered with the file's stamp";
  fs::setFaultHook({});
  put(g, "2.sti", "Mended", 2, 2);
  ScanLibrary(*g.app);
  EXPECT_EQ(names(*g.app), (std::vector<std::string>{"Good", "Mended"}));
}

// A first id of 0 marks a base package. Two files have it, and "Base", which sorts first, is the
// one installed, not "Other", which comes earlier in the listing.
TEST(ScanLibrary, FreshGameGetsTheBasePackage) {
  GameFixture g;
  put(g, "a.sti", "Other", 5, 5);
  put(g, "base.sti", "Base", 0, 7);
  put(g, "base2.sti", "Base 2", 0, 8);
  ScanLibrary(*g.app);
  ASSERT_EQ(prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  ASSERT_TRUE(g.app->library.CurrentStadium);
  EXPECT_EQ(g.app->library.CurrentStadium->Name, "Base");
  auto ids = loadCurrentStadiumIds(*g.app);
  EXPECT_EQ(ids.h1, 0);
  EXPECT_EQ(ids.h2, 7);
  EXPECT_TRUE(std::filesystem::exists(g.app->paths.BackupPath));

  // H1/H2 name a package that is gone: the base package is installed again.
  ASSERT_TRUE(saveCurrentStadiumIds(*g.app, 42, 42));
  // The new app has only the saved ids 42, 42 to go by, and no package in the folder matches them.
  g.newApp();
  ScanLibrary(*g.app);
  ASSERT_EQ(prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  EXPECT_EQ(loadCurrentStadiumIds(*g.app).h1, 0);
}

// Without a base package, the step before the first change makes one from the game while the
// game holds its own content (nothing current, no backup); the scan alone changes nothing.
TEST(BasePackage, MadeFromTheGameWhenTheLibraryHasNone) {
  GameFixture g;
  put(g, "a.sti", "Other", 5, 5);
  // Taken before the scan, so the later comparison covers both the scan and the making of the
  // package.
  const auto game = g.snapshot();
  ScanLibrary(*g.app);
  EXPECT_FALSE(g.app->library.basePackage());
  EXPECT_TRUE(g.host.messages.empty());

  // Never rules out installing, not making: the package appears in the library while the game, the
  // backup and the current stadium stay untouched.
  ASSERT_EQ(prepareBasePackage(*g.app, BaseInstall::Never), BaseStep::Ready);
  StadiumEntryRef made = g.app->library.basePackage();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->Name, kBaseName);
  EXPECT_TRUE(made->HasExtended);
  EXPECT_EQ((StadiumProperties{made->Capacity, made->HomeTeamId, made->yearbuilt}),
            kBaseProperties);
  EXPECT_TRUE(made->Script.empty());
  EXPECT_TRUE(g.snapshot() == game) << "the game changed";
  EXPECT_FALSE(std::filesystem::exists(g.app->paths.BackupPath));
  EXPECT_FALSE(g.app->library.CurrentStadium);
  // An ordinary package in the library, found by the next scan, and made only once.
  g.newApp();
  ScanLibrary(*g.app);
  ASSERT_TRUE(g.app->library.basePackage());
  EXPECT_EQ(g.app->library.basePackage()->Filename, made->Filename);
  ASSERT_EQ(prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  EXPECT_EQ(loadCurrentStadiumIds(*g.app).h1, 0);
  // The two files are a.sti and the package made earlier; making it a second time would give
  // three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(g.appDir / "packages"), {}), 2);
}

// An unreadable database ends in Refused with one message that names the file. An existing backup
// is no error: the step reports Ready and simply makes nothing.
TEST(BasePackage, NotMadeFromAnUnreadableDatabaseOrOverABackup) {
  struct Case {
    const char* what;
    std::string damaged;  // a database made unreadable, game-relative
    bool backup;
    const char* message;  // "" when nothing is shown
  };
  const Case cases[] = {
      {"a language database", "data/cmn/fe/swe.db", false, "ERR_NOALPI: "},
      {"the main database", "data/cmn/fifa.db", false, "ERR_NOALPI: "},
      {"a backup in place", "", true, ""},
  };
  for (const Case& c : cases) {
    GameFixture g;
    put(g, "a.sti", "Other", 5, 5);
    if (!c.damaged.empty()) {
      // The damage is done before the snapshot, so it belongs to the state that must stay
      // unchanged.
      ASSERT_TRUE(fs::writeFileAtomic(g.path(c.damaged), Bytes(16, 0x20)));
    }
    if (c.backup) {
      ASSERT_TRUE(fs::writeFileAtomic(g.app->paths.BackupPath, Bytes(8, 0)));
    }
    const auto game = g.snapshot();
    ScanLibrary(*g.app);
    const BaseStep step = prepareBasePackage(*g.app, BaseInstall::Never);
    EXPECT_EQ(step, c.backup ? BaseStep::Ready : BaseStep::Refused) << c.what;
    EXPECT_FALSE(g.app->library.basePackage()) << c.what;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(g.appDir / "packages"), {}), 1)
        << c.what;
    EXPECT_TRUE(g.snapshot() == game) << c.what;
    if (*c.message) {
      ASSERT_EQ(g.host.texts().size(), 1u) << c.what;
      EXPECT_EQ(g.host.texts()[0], c.message + g.path(c.damaged).string()) << c.what;
    } else {
      EXPECT_TRUE(g.host.messages.empty()) << c.what;
    }
  }
}

TEST(LibraryNaming, PrefixAndFreeName) {
  EXPECT_EQ(libraryPrefix(0.0f), "0");
  EXPECT_EQ(libraryPrefix(0.5f), "1388");
  EXPECT_EQ(libraryPrefix(0.25f), "9C4");
  EXPECT_EQ(libraryPrefix(0.99999994f), "2710");

  TempDir dir;
  auto target = dir.path() / "x.sti";
  EXPECT_EQ(freeLibraryTarget(target, [] { return 0.5f; }), target);
  ASSERT_TRUE(fs::writeFileAtomic(target, Bytes{1}));
  ASSERT_TRUE(fs::writeFileAtomic(dir.path() / "1388_x.sti", Bytes{2}));
  // Both draws of 0.5 lead to 1388_x.sti, which exists, so the search goes on to the third draw.
  std::vector<float> draws{0.5f, 0.5f, 0.25f};
  size_t next = 0;
  EXPECT_EQ(freeLibraryTarget(target, [&] { return draws[next++]; }), dir.path() / "9C4_x.sti");
  EXPECT_EQ(next, 3u);
  // Even a generator that always draws a taken name ends with a free one.
  EXPECT_EQ(freeLibraryTarget(target, [] { return 0.5f; }), dir.path() / "0_x.sti");
}

// The library starts with a base package and one package of identity 10, 10, already scanned, so
// an add can be compared against them. Sources lie in a separate folder, outside the library.
struct AddFixture {
  GameFixture g;
  TempDir downloads;
  AddFixture() {
    put(g, "base.sti", "Base", 0, 7);
    put(g, "x.sti", "Existing", 10, 10);
    ScanLibrary(*g.app);
  }
  std::filesystem::path download(const std::string& file, const std::string& name, int32_t d1,
                                 int32_t d2, int32_t req = 32, bool compressed = false) {
    auto path = downloads.path() / file;
    savePackageOrFail(
        path, *makePackage(name, d1, d2, {{"", "data\\loose\\a.fsh", pattern(100, 1)}}, req),
        compressed);
    return path;
  }
};

// x.sti exists in the library, so the draw of 0.25 turns the target into 9C4_x.sti.
TEST(AddPackage, TakesARandomPrefixWhenTheNameIsTaken) {
  AddFixture f;
  auto source = f.download("x.sti", "New", 11, 11, 32, /*compressed=*/true);
  const Bytes sourceBytes = *fs::readFile(source);
  AddOutcome out = addPackageToLibrary(*f.g.app, source, [] { return 0.25f; });
  EXPECT_EQ(out.result, AddResult::Added);
  EXPECT_EQ(out.target, f.g.appDir / "packages" / "9C4_x.sti");
  EXPECT_EQ(*fs::readFile(out.target), sourceBytes);
  EXPECT_EQ(*fs::readFile(source), sourceBytes);  // checked, not rewritten, and kept
  EXPECT_EQ(libraryFiles(f.g), (std::set<std::string>{"base.sti", "x.sti", "9C4_x.sti"}));
  ScanLibrary(*f.g.app);
  EXPECT_EQ(f.g.app->library.Stadiums.size(), 3u);
}

// The duplicate differs from the existing package in file name and title; its identity 10, 10
// alone gets it refused. The path with "." in it shows that a source inside the library is
// recognised however its path is spelled.
TEST(AddPackage, EveryRefusalLeavesTheLibraryUnchanged) {
  AddFixture f;
  auto tooNew = f.download("new.sti", "Future", 20, 20, 33);
  auto duplicate = f.download("dup.sti", "Copy of existing", 10, 10);
  auto junk = f.downloads.path() / "junk.sti";
  ASSERT_TRUE(fs::writeFileAtomic(junk, Bytes{'S', 'T', 'I', 'C', 0, 0}));
  struct Case {
    std::filesystem::path source;
    AddResult result;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {f.downloads.path() / "missing.sti",
       AddResult::NotFound,
       {"ERR_CANTFINDFILE: " + (f.downloads.path() / "missing.sti").string()}},
      {f.g.appDir / "packages" / "x.sti", AddResult::AlreadyInLibrary, {"ERR_PKGSTADFOLDER"}},
      {f.g.appDir / "packages" / "." / "x.sti", AddResult::AlreadyInLibrary, {"ERR_PKGSTADFOLDER"}},
      {tooNew, AddResult::NotValid, {"ERR_NEWVERSIONREQ", "ERR_NOTVALIDPKG"}},
      {junk, AddResult::NotValid, {"ERR_NOTVALIDPKG"}},
      {duplicate, AddResult::Duplicate, {"ERR_ALREADYINSTALLED"}},
  };
  const auto before = libraryFiles(f.g);
  for (const auto& c : cases) {
    // The host collects messages across calls, so each case has to start with an empty list.
    f.g.host.messages.clear();
    EXPECT_EQ(addPackageToLibrary(*f.g.app, c.source).result, c.result) << c.source;
    EXPECT_EQ(f.g.host.texts(), c.messages) << c.source;
    EXPECT_EQ(libraryFiles(f.g), before) << c.source;
  }
  // Another program is changing the library.
  auto held = acquireOperationLock(f.g.appDir);
  // The lock stays held until the end of the test, so the add below runs against it. Its package
  // is otherwise acceptable, which leaves the lock as the only reason for Busy.
  ASSERT_TRUE(held);
  f.g.host.messages.clear();
  EXPECT_EQ(addPackageToLibrary(*f.g.app, f.download("ok.sti", "Fine", 30, 30)).result,
            AddResult::Busy);
  EXPECT_EQ(f.g.host.texts(), (std::vector<std::string>{"ERR_RUNNING: Turfwright"}));
  EXPECT_EQ(libraryFiles(f.g), before);
}

TEST(AddPackage, FailedCopyLeavesNoFileInTheLibrary) {
  AddFixture f;
  auto source = f.download("big.sti", "Big", 40, 40);
  const auto before = libraryFiles(f.g);
  const auto folder = f.g.appDir / "packages";
  // Returning true makes the operation fail. Matching by folder instead of by file name catches
  // the copy under whatever name it is being written.
  fs::setFaultHook([&](fs::FileOp op, const fs::Path& p) {
    return op == fs::FileOp::Flush && p.parent_path() == folder;
  });
  AddOutcome out = addPackageToLibrary(*f.g.app, source);
  fs::setFaultHook({});
  EXPECT_EQ(out.result, AddResult::CopyFailed);
  EXPECT_EQ(libraryFiles(f.g), before);
}

// Leading blanks are skipped, and a slash as the first character after them, or no text at all,
// means there is no package to add.
TEST(AddPackageFromCommandLine, AddsAndAsksToDeleteTheSource) {
  AddFixture f;
  EXPECT_FALSE(isPackageCommandLine(""));
  EXPECT_FALSE(isPackageCommandLine("   /uninstall"));
  EXPECT_FALSE(isPackageCommandLine("/something else"));
  EXPECT_TRUE(isPackageCommandLine(" \"x.sti\""));

  auto source = f.download("y.sti", "Why", 12, 12);
  std::vector<int> progress;
  std::string caption;
  AddProgress sink{
      [&](const std::string& c) { caption = c; }, [&](int p) { progress.push_back(p); }, {}};
  // The answer must be queued before the call, which asks whether to delete the source; Yes is why
  // the file is gone afterwards while its library copy remains.
  f.g.host.answers.push_back(Answer::Yes);
  AddOutcome out;
  addPackageFromCommandLine(*f.g.app, source, sink, {}, &out);
  EXPECT_EQ(out.result, AddResult::Added);
  EXPECT_EQ(progress, (std::vector<int>{5, 10, 15, 25, 35, 45, 60, 100}));
  EXPECT_EQ(caption, "PROGRESS_INSTALLING: Turfwright");
  EXPECT_EQ(f.g.host.texts(), (std::vector<std::string>{"ERR_SUCCESSINSTALL: Turfwright"}));
  EXPECT_FALSE(std::filesystem::exists(source));
  EXPECT_TRUE(std::filesystem::exists(f.g.appDir / "packages" / "y.sti"));

  // -uninstall (no slash) is a file name; it does not exist.
  f.g.host.messages.clear();
  EXPECT_TRUE(isPackageCommandLine("-uninstall"));
  // No outcome is requested here, so the message is the only sign of the refusal.
  addPackageFromCommandLine(*f.g.app, "-uninstall", sink);
  EXPECT_EQ(f.g.host.texts(), (std::vector<std::string>{"ERR_CANTFINDFILE: -uninstall"}));
}

}  // namespace
}  // namespace tw::test
