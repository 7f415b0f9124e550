// The check of what the game holds against what was installed, and the question before a restore
// would overwrite places something else changed since.
#include "core/inspection/verify.h"

#include <gtest/gtest.h>

#include "core/game/content_compare.h"
#include "core/library/library.h"
#include "core/operations/base_install.h"
#include "core/use_cases/replace_stadium.h"
#include "core/use_cases/uninstall_stadium.h"
#include "database/db_file.h"
#include "database/stadium_db.h"
#include "support/game_fixture.h"
#include "support/package_records.h"

namespace tw::test {
namespace {

const std::vector<PackageFile> kAlphaFiles = {
    {"data\\sceneassets\\stadium.big", "stad_1.rx2", pattern(4000, 20)},
    {"data\\whole.big", "w2.dat", pattern(1200, 22)},
    {"", "data\\loose\\net.fsh", pattern(900, 23)}};

struct InstalledGame {
  GameFixture g;
  StadiumEntryRef alpha, borough;

  explicit InstalledGame(const std::vector<PackageFile>& alphaFiles = kAlphaFiles) {
    savePackageOrFail(g.appDir / "packages" / "base.sti", *makePackage("Base", 0, 7, {}));
    savePackageOrFail(g.appDir / "packages" / "alpha.sti", *makePackage("Alpha", 5, 1, alphaFiles));
    savePackageOrFail(
        g.appDir / "packages" / "borough.sti",
        *makePackage("Borough", 6, 1, {{"", "data\\loose\\keep.txt", pattern(70, 31)}}));
    ScanLibrary(*g.app);
    EXPECT_EQ(prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    alpha = g.app->library.find(5, 1);
    borough = g.app->library.find(6, 1);
    OperationSink quiet;
    quiet.gameRunning = [] { return false; };
    EXPECT_TRUE(replaceStadium(*g.app, alpha, quiet).ok());
    g.host.messages.clear();
  }
};

// A change made behind the program's back, and the place verify must name for it.
struct DriftCase {
  const char* what;
  std::function<void(InstalledGame&)> change;
  std::string place;  // the file name (and entry) reported as drifted; "" for the backup
  bool restoreAsks;   // a place the backup puts back: the restore asks first
};

// Returns void because the ASSERT macros leave the function with a plain return. The archive is
// closed here, before a caller has verifyInstalled read the file.
void writeEntry(const std::filesystem::path& archive, const std::string& name, const Bytes& data) {
  CBig big;
  ASSERT_TRUE(big.OpenBig(archive));
  ASSERT_EQ(big.SetData(name, data), BigSetResult::Written);
  ASSERT_TRUE(big.CloseBig());
}

const DriftCase kDriftCases[] = {
    {"a loose file patched",
     [](InstalledGame& t) {
       // Keeps the 900 of the installed pattern and changes only its second argument, from 23 to
       // 99.
       ASSERT_TRUE(fs::writeFileAtomic(t.g.path("data/loose/net.fsh"), pattern(900, 99)));
     },
     "net.fsh", true},
    {"an archive entry patched",
     [](InstalledGame& t) {
       writeEntry(t.g.path("data/sceneassets/stadium.big"), "stad_1.rx2", pattern(10, 98));
     },
     "stadium.big|stad_1.rx2", true},
    {"an entry of an archive compressed as a whole",
     [](InstalledGame& t) { writeEntry(t.g.path("data/whole.big"), "w2.dat", pattern(7, 97)); },
     "whole.big|w2.dat", true},
    {"a stadium name changed in a database",
     [](InstalledGame& t) {
       ASSERT_TRUE(updateDatabaseFile(t.g.path("data/cmn/fe/eng.db"), [](Bytes& image) {
         return setNameInImage(image, "Someone Else");
       }));
     },
     "eng.db", false},
    {"the backup cut short",
     [](InstalledGame& t) {
       auto bytes = *fs::readFile(t.g.sandbox.backupFile);
       bytes.resize(bytes.size() - 100);
       ASSERT_TRUE(fs::writeFileAtomic(t.g.sandbox.backupFile, bytes));
     },
     "", false},
};

// Gives "net.fsh" for a loose file and "stadium.big|stad_1.rx2" for an archive entry. The folder
// is dropped, so the expected names in the table need no sandbox path.
std::string placeName(const VerifiedPlace& p) {
  return p.path.filename().string() + (p.entryName.empty() ? "" : "|" + p.entryName);
}

TEST(Verify, CleanAfterInstallThenDriftPlaceByPlace) {
  for (const DriftCase& c : kDriftCases) {
    SCOPED_TRACE(c.what);
    // A new game for each case keeps one change from showing up in the next case's list.
    InstalledGame t;
    const VerifyReport clean = verifyInstalled(*t.g.app);
    EXPECT_FALSE(clean.drift()) << clean.error;
    EXPECT_EQ(clean.stadium, "Alpha");
    EXPECT_EQ(clean.backup, BackupState::Whole);
    EXPECT_EQ(clean.places.size(), 3u + 13u);  // three places, twelve names, the properties
    EXPECT_TRUE(findDrift(*t.g.app).empty());

    c.change(t);
    const VerifyReport report = verifyInstalled(*t.g.app);
    EXPECT_TRUE(report.drift());
    std::vector<std::string> drifted;
    for (const auto& p : report.places)
      if (p.state != PlaceState::Installed) drifted.push_back(placeName(p));
    // A damaged backup leaves the installed places as they were, so it shows only in
    // report.backup.
    if (c.place.empty()) {
      EXPECT_TRUE(drifted.empty());
      EXPECT_EQ(report.backup, BackupState::Damaged);
    } else {
      // Comparing the whole list also proves that one change marks no other place as drifted.
      EXPECT_EQ(drifted, std::vector<std::string>{c.place});
      EXPECT_EQ(report.backup, BackupState::Whole);
    }
    std::vector<std::string> beforeRestore;
    for (const auto& p : findDrift(*t.g.app)) beforeRestore.push_back(placeName(p));
    // For the database case drifted holds "eng.db" while this list is empty; for the loose file
    // both hold "net.fsh".
    EXPECT_EQ(beforeRestore,
              c.restoreAsks ? std::vector<std::string>{c.place} : std::vector<std::string>{});
  }
}

// What could not be read is not counted as checked, and the check is not clean: an archive whose
// header is damaged, and a backup that is gone while a stadium is installed.
TEST(Verify, APlaceThatCannotBeReadOrAMissingBackupIsAProblem) {
  InstalledGame t;
  Bytes bytes = *fs::readFile(t.g.path("data/sceneassets/stadium.big"));
  std::fill(bytes.begin(), bytes.begin() + 4, uint8_t('X'));
  ASSERT_TRUE(fs::writeFileAtomic(t.g.path("data/sceneassets/stadium.big"), bytes));
  VerifyReport report = verifyInstalled(*t.g.app);
  EXPECT_TRUE(report.drift());
  EXPECT_EQ(report.unreadablePlaces(), 1u);
  EXPECT_EQ(report.checkedPlaces(), report.places.size() - 1);

  InstalledGame u;
  ASSERT_TRUE(fs::removeFile(u.g.sandbox.backupFile));
  report = verifyInstalled(*u.g.app);
  EXPECT_EQ(report.backup, BackupState::Absent);
  EXPECT_TRUE(report.drift());
}

// A place changed in one byte that keeps its size, in an entry larger than the pieces the check
// compares at a time: found at a piece's edge and at the very end, in a loose file and in a plain
// archive entry alike, by verify and by the check before a restore.
TEST(Verify, AOneByteChangeOfTheSameSizeIsDriftWhereverItLies) {
  const size_t size = 2 * kCompareWindow + 11;
  const Bytes entry = pattern(size, 40), loose = pattern(size, 41);
  for (bool inArchive : {false, true}) {
    for (size_t at : {kCompareWindow - 1, kCompareWindow, size - 1}) {
      SCOPED_TRACE(std::string(inArchive ? "archive entry" : "loose file") + ", byte " +
                   std::to_string(at));
      InstalledGame t({{"data\\sceneassets\\stadium.big", "stad_1.rx2", entry},
                       {"", "data\\loose\\net.fsh", loose}});
      EXPECT_FALSE(verifyInstalled(*t.g.app).drift());
      Bytes changed = inArchive ? entry : loose;
      changed[at] ^= 0x01;
      if (inArchive)
        writeEntry(t.g.path("data/sceneassets/stadium.big"), "stad_1.rx2", changed);
      else
        ASSERT_TRUE(fs::writeFileAtomic(t.g.path("data/loose/net.fsh"), changed));
      const std::string place = inArchive ? "stadium.big|stad_1.rx2" : "net.fsh";

      const VerifyReport report = verifyInstalled(*t.g.app);
      std::vector<std::string> drifted;
      for (const auto& p : report.places) {
        if (p.state == PlaceState::Installed) continue;
        drifted.push_back(placeName(p));
        EXPECT_EQ(p.state, PlaceState::Drifted);
        EXPECT_EQ(p.actualSize, size);
      }
      EXPECT_EQ(drifted, std::vector<std::string>{place});
      std::vector<std::string> beforeRestore;
      for (const auto& p : findDrift(*t.g.app)) beforeRestore.push_back(placeName(p));
      EXPECT_EQ(beforeRestore, std::vector<std::string>{place});
    }
  }
}

TEST(Verify, AGameBackToItsOwnContentIsNamedSo) {
  InstalledGame t;
  ASSERT_TRUE(fs::writeFileAtomic(t.g.path("data/loose/net.fsh"),
                                  t.g.content().loose.at("data/loose/net.fsh")));
  const VerifyReport report = verifyInstalled(*t.g.app);
  // Drift is measured against what was installed, so the game's own content still counts as drift
  // here, although the place gets a state of its own.
  ASSERT_TRUE(report.drift());
  for (const auto& p : report.places) {
    if (p.path.filename() == "net.fsh") {
      EXPECT_EQ(p.state, PlaceState::GameOwn);
    }
  }
  // The game's own content is what the restore puts back: nothing to ask about.
  EXPECT_TRUE(findDrift(*t.g.app).empty());
}

struct RestoreCase {
  const char* what;
  bool uninstall;
  Answer answer;
};

class RestoreOverDrift : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreOverDrift, AsksAndKeepsTheChangeUnlessTheUserAgrees) {
  const RestoreCase& c = GetParam();
  InstalledGame t;
  const Bytes patched = pattern(900, 99);
  ASSERT_TRUE(fs::writeFileAtomic(t.g.path("data/loose/net.fsh"), patched));
  // Taken after the patch, so an answer of No must leave the patched file in place as well.
  const auto before = t.g.snapshot();
  // Queued before the operation starts, since the question comes up while it runs.
  t.g.host.answers.push_back(c.answer);
  OperationSink sink;
  sink.gameRunning = [] { return false; };
  // "Borough" brings only keep.txt, so after a Yes net.fsh must hold the game's own bytes in both
  // operations.
  const UseCaseStatus status = c.uninstall ? uninstallStadium(*t.g.app, sink).status
                                           : replaceStadium(*t.g.app, t.borough, sink).status;
  // Stops the test here when nothing was asked, before messages[0] is read.
  ASSERT_FALSE(t.g.host.messages.empty());
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(t.g.host.messages[0].text.rfind("ASK_DRIFT", 0), 0u) << t.g.host.messages[0].text;
  EXPECT_NE(t.g.host.messages[0].text.find("net.fsh"), std::string::npos);
  if (c.answer == Answer::No) {
    EXPECT_EQ(status, UseCaseStatus::Declined);
    EXPECT_EQ(t.g.snapshot(), before);
    EXPECT_EQ(t.g.app->library.CurrentStadium, t.alpha);
  } else {
    EXPECT_EQ(status, UseCaseStatus::Done);
    // The game's own file is back.
    EXPECT_EQ(*fs::readFile(t.g.path("data/loose/net.fsh")),
              t.g.content().loose.at("data/loose/net.fsh"));
  }
}

// Pairs both operations with both answers.
INSTANTIATE_TEST_SUITE_P(Cases, RestoreOverDrift,
                         ::testing::Values(RestoreCase{"install, no", false, Answer::No},
                                           RestoreCase{"install, yes", false, Answer::Yes},
                                           RestoreCase{"uninstall, no", true, Answer::No},
                                           RestoreCase{"uninstall, yes", true, Answer::Yes}));

}  // namespace
}  // namespace tw::test
