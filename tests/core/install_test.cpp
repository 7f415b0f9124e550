// Installing stadiums: the whole cycle on a small game of each edition, the progress values, and
// the faults that must stop an installation before it writes anything new into the game.
#include "core/operations/install.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "archives/big_collection.h"
#include "archives/fat.h"
#include "core/library/library.h"
#include "core/operations/base_install.h"
#include "core/operations/recovery.h"
#include "core/operations/uninstall.h"
#include "core/program/rounding.h"
#include "core/program/settings.h"
#include "core/state/absent_places.h"
#include "core/state/backup_save.h"
#include "core/state/operation_record.h"
#include "packages/pkg_reader.h"
#include "packages/pkg_writer.h"
#include "platform/fault_seam.h"
#include "platform/instance_lock.h"
#include "support/backup_fault.h"
#include "support/game_fixture.h"
#include "support/package_records.h"

namespace tw::test {
namespace {

const Bytes kShared = pattern(700, 30);

StadiumEntryRef packageA() {
  return makePackage(
      "Arena A", 100, 1,
      {{"data\\sceneassets\\stadium.big", "stad_1.rx2", pattern(5000, 20)},  // grows: moves
       {"data\\fe\\art.big", "logo.fsh", pattern(3000, 21)},                 // compressed entry
       {"data\\whole.big", "w1.dat", pattern(2600, 22)},                     // whole archive
       {"", "data\\loose\\net.fsh", pattern(900, 23)},                       // loose file
       {"data\\fe\\art.big", "plain.fsh", pattern(10, 24), true},            // SCFS
       {"", "..\\escape.txt", pattern(50, 25)},                              // outside
       {"data\\notbig.big", "x.dat", pattern(60, 26)}});                     // not a BIG
}

StadiumEntryRef packageB() {
  return makePackage(
      "Bowl B", 200, 2,
      {{"data\\sceneassets\\stadium.big", "stad_2.rx2", kShared},
       {"data\\sceneassets\\stadium.big", "last.dat", pattern(100, 31)},  // last entry, in place
       {"data\\whole.big", "w2.dat", kShared},                            // same data entry
       {"", "data\\loose\\new.fsh", pattern(400, 32)},                    // a new loose file
       {"data\\sceneassets\\stadium.big", "crowd.fsh", pattern(10, 33), false, 7}});  // no data
}

class InstallCycle : public ::testing::TestWithParam<const EditionProfile*> {};

// What the game must hold: the original content, with the given replacements.
void expectGame(GameFixture& g, const std::map<std::string, Bytes>& replaced, const char* when) {
  const auto fat = g.path("data/fifa.fat");
  for (const auto& a : g.content().archives) {
    for (const auto& e : a.entries) {
      auto it = replaced.find(e.name);
      const Bytes& want = it == replaced.end() ? e.data : it->second;
      auto got = archiveEntry(g.path(a.path), e.name);
      ASSERT_TRUE(got) << when << ": " << e.name;
      EXPECT_TRUE(*got == want) << when << ": " << e.name;
      EXPECT_EQ(fatSize(fat, e.name), static_cast<int32_t>(2 * want.size()))
          << when << ": FAT of " << e.name;
    }
  }
  for (const auto& [rel, bytes] : g.content().loose) {
    auto it = replaced.find(rel);
    EXPECT_TRUE(*fs::readFile(g.path(rel)) == (it == replaced.end() ? bytes : it->second))
        << when << ": " << rel;
  }
  EXPECT_FALSE(std::filesystem::exists(g.dir.path() / "escape.txt")) << when;
}

std::string dbName(GameFixture& g, std::string_view code) {
  return readStadiumName(*fs::readFile(g.path("data/cmn/fe/" + std::string(code) + ".db")))
      .value_or("?");
}

TEST_P(InstallCycle, FirstInstallThenAnotherThenAgainThenUninstall) {
  GameFixture g(*GetParam());
  const auto original = g.snapshot();
  savePackageOrFail(g.appDir / "packages" / "base.sti", *sandboxBasePackage());
  savePackageOrFail(g.appDir / "packages" / "a.sti", *packageA());
  savePackageOrFail(g.appDir / "packages" / "b.sti", *packageB(), /*compressed=*/true);

  // A fresh game: the scan installs the base package, which changes no file.
  ScanLibrary(*g.app);
  ASSERT_EQ(prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  ASSERT_EQ(g.app->library.Stadiums.size(), 3u);
  ASSERT_TRUE(g.app->library.CurrentStadium);
  EXPECT_EQ(g.app->library.CurrentStadium->UniqueD1, 0);
  EXPECT_EQ(loadCurrentStadiumIds(*g.app).h2, 7);
  auto find = [&](const std::string& name) {
    for (auto& s : g.app->library.Stadiums)
      if (s->Name == name) return s;
    return StadiumEntryRef{};
  };

  // Install A.
  g.host.messages.clear();
  ASSERT_EQ(InstallStadium(*g.app, *find("Arena A")), InstallResult::Done);
  expectGame(g,
             {{"stad_1.rx2", pattern(5000, 20)},
              {"logo.fsh", pattern(3000, 21)},
              {"w1.dat", pattern(2600, 22)},
              {"data/loose/net.fsh", pattern(900, 23)}},
             "after A");
  EXPECT_EQ(*fs::readFile(g.path("data/notbig.big")), original.at("data/notbig.big"));
  EXPECT_EQ(g.host.texts(),
            (std::vector<std::string>{"ERR_OPENBIG: " + g.path("data/notbig.big").string()}));
  EXPECT_EQ(dbName(g, "eng"), "Arena A");
  EXPECT_EQ(readStadiumProperties(*fs::readFile(g.path("data/cmn/fifa.db"))),
            (StadiumProperties{30001, 101, 1901}));
  EXPECT_EQ(loadCurrentStadiumIds(*g.app).h1, 100);
  EXPECT_EQ(g.app->game.TheBigs->count(), 0u);
  const DataCollectionRef& dataOfA = find("Arena A")->data;
  EXPECT_TRUE(!dataOfA || dataOfA->empty());  // the record holds no data after it

  // Install B: A's places go back to the game's own content first.
  const std::map<std::string, Bytes> withB = {
      {"stad_2.rx2", kShared}, {"last.dat", pattern(100, 31)}, {"w2.dat", kShared}};
  g.newApp();
  ScanLibrary(*g.app);
  ASSERT_EQ(prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  EXPECT_EQ(g.app->library.CurrentStadium->UniqueD1, 100);
  ASSERT_EQ(InstallStadium(*g.app, *find("Bowl B")), InstallResult::Done);
  expectGame(g, withB, "after B");
  EXPECT_EQ(*fs::readFile(g.path("data/loose/new.fsh")), pattern(400, 32));

  // Again B: the same state, and the backup still holds the game's own content.
  ASSERT_EQ(InstallStadium(*g.app, *find("Bowl B")), InstallResult::Done);
  expectGame(g, withB, "after B again");
  EXPECT_EQ(loadCurrentStadiumIds(*g.app).h1, 200);
  EXPECT_EQ(dbName(g, "ger"), "Bowl B");

  // Uninstall.
  g.newApp();
  ScanLibrary(*g.app);
  ASSERT_EQ(prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  ASSERT_EQ(Uninstall(*g.app), UninstallResult::Done);
  expectGame(g, {}, "after uninstall");
  for (const auto& a : g.content().archives) expectSoundArchive(g.path(a.path), a.entries);
  auto after = g.snapshot();
  for (const auto& [rel, bytes] : original) {
    if (rel.ends_with(".big")) continue;  // entries checked above; the layout may differ
    ASSERT_TRUE(after.count(rel)) << rel;
    EXPECT_TRUE(after.at(rel) == bytes) << rel << " differs from the original";
  }
  // The loose file B added was not there before: it is taken out again, not left empty.
  EXPECT_FALSE(after.count("data/loose/new.fsh"));
  for (auto code : LanguageCodes) EXPECT_EQ(dbName(g, code), kBaseName);
  EXPECT_EQ(readStadiumProperties(*fs::readFile(g.path("data/cmn/fifa.db"))), kBaseProperties);
  EXPECT_FALSE(std::filesystem::exists(g.app->paths.BackupPath));
  EXPECT_EQ(loadCurrentStadiumIds(*g.app).h1, -2);
}

INSTANTIATE_TEST_SUITE_P(Editions, InstallCycle, ::testing::Values(&kFifaEdition, &kTcmEdition),
                         [](const auto& param) { return std::string(param.param->Name); });

TEST(InstallStadium, SharedDataEntryGetsOneBackupPlacePerTarget) {
  GameFixture g;
  auto b = packageB();
  b->Filename = g.appDir / "packages" / "b.sti";
  savePackageOrFail(b->Filename, *b);
  ASSERT_EQ(InstallStadium(*g.app, *b), InstallResult::Done);

  CPkgReader reader;
  ASSERT_TRUE(reader.Load(g.app->paths.BackupPath, PackageRead::Metadata));
  auto script = reader.StadiumEntry->Script;
  ASSERT_TRUE(reader.Load(g.app->paths.BackupPath, PackageRead::Data));
  auto data = reader.StadiumEntry->data;
  ASSERT_EQ(script.size(), b->Script.size());
  // stad_2 keeps its slot; w2.dat, which shares stad_2's data entry, has its own place.
  EXPECT_EQ(script[0]->ReplaceIndex, 0);
  ASSERT_GE(script[2]->ReplaceIndex, 0);
  EXPECT_NE(script[2]->ReplaceIndex, 0);
  EXPECT_TRUE((*data)[size_t(script[0]->ReplaceIndex)]->GetData() == pattern(500, 2));
  EXPECT_TRUE((*data)[size_t(script[2]->ReplaceIndex)]->GetData() == pattern(900, 8));
  // The entry without data reaches none in the backup either.
  EXPECT_EQ(script[4]->ReplaceIndex, -1);
  for (size_t i = 0; i < script.size(); ++i) {
    EXPECT_EQ(script[i]->Filename, b->Script[i]->Filename);
    EXPECT_EQ(script[i]->BigFilename, b->Script[i]->BigFilename);
  }
}

TEST(InstallStadium, PlaceThatCannotBeSavedIsNotOverwritten) {
  GameFixture g;
  // The archive entry does not exist, and the archive is not a BIG file: nothing is saved,
  // nothing written, and the backup's entries point at no data.
  auto p = makePackage("P", 5, 5,
                       {{"data\\sceneassets\\stadium.big", "nothere.rx2", pattern(10, 1)},
                        {"data\\notbig.big", "x.dat", pattern(20, 2)}});
  p->Filename = g.appDir / "packages" / "p.sti";
  savePackageOrFail(p->Filename, *p);
  const auto before = g.snapshot();
  ASSERT_EQ(InstallStadium(*g.app, *p), InstallResult::Done);
  CPkgReader reader;
  ASSERT_TRUE(reader.Load(g.app->paths.BackupPath, PackageRead::Metadata));
  for (const auto& s : reader.StadiumEntry->Script) EXPECT_EQ(s->ReplaceIndex, -1);
  auto after = g.snapshot();
  for (const auto& [rel, bytes] : before)
    if (!rel.starts_with("data/cmn")) {
      EXPECT_TRUE(after.at(rel) == bytes) << rel;
    }
}

// Progress: the values passed to the progress callback, in order.
std::vector<int> progressOf(GameFixture& g, CStadiumEntry& e) {
  std::vector<int> seen;
  EXPECT_EQ(InstallStadium(*g.app, e, [&seen](int p) { seen.push_back(p); }), InstallResult::Done);
  return seen;
}

StadiumEntryRef fshOnly(GameFixture& g, const std::string& name, int count) {
  std::vector<PackageFile> files;
  for (int i = 0; i < count; ++i)
    files.push_back({"data\\fe\\art.big", "logo.fsh", pattern(5, uint8_t(i)), true});
  auto e = makePackage(name, 50 + count, count, files);
  e->Filename = g.appDir / "packages" / (name + ".sti");
  savePackageOrFail(e->Filename, *e);
  return e;
}

TEST(InstallStadium, ProgressValues) {
  GameFixture g;
  auto three = fshOnly(g, "three", 3);
  EXPECT_EQ(progressOf(g, *three), (std::vector<int>{0, 11, 22, 33, 33, 44, 55, 66, 100}));

  GameFixture h;
  auto four = fshOnly(h, "four", 4);
  auto two = fshOnly(h, "two", 2);
  progressOf(h, *four);
  // Restore step round(100 / 8) = round(12.5) = 12; backup step round(16.5) = 16; above 100 kept.
  EXPECT_EQ(progressOf(h, *two), (std::vector<int>{12, 24, 36, 48, 48, 64, 80, 80, 96, 112, 100}));

  GameFixture k;
  auto none = fshOnly(k, "none", 0);
  EXPECT_EQ(progressOf(k, *none), (std::vector<int>{0, 0, 100}));
  auto twentyTwo = fshOnly(k, "many", 22);
  auto seen = progressOf(k, *twentyTwo);
  // round(100 / 44) = 2 for the restore of nothing; round(33 / 22) = round(1.5) = 2.
  ASSERT_EQ(seen.size(), 2u + 22 + 1 + 22);
  EXPECT_EQ(seen[1], 2);
  EXPECT_EQ(seen[seen.size() - 2], 88);
}

TEST(InstallStadium, RoundHalfEven) {
  EXPECT_EQ(roundHalfEven(0.5), 0);
  EXPECT_EQ(roundHalfEven(1.5), 2);
  EXPECT_EQ(roundHalfEven(2.5), 2);
  EXPECT_EQ(roundHalfEven(12.5), 12);
  EXPECT_EQ(roundHalfEven(16.5), 16);
  EXPECT_EQ(roundHalfEven(2.2727), 2);
  EXPECT_EQ(roundHalfEven(0.49), 0);
}

// A game where A is installed: the state from which the faults start.
struct AInstalled {
  GameFixture g;
  StadiumEntryRef a = packageA();
  StadiumEntryRef b = packageB();
  Bytes backupBefore;
  AInstalled() {
    a->Filename = g.appDir / "packages" / "a.sti";
    b->Filename = g.appDir / "packages" / "b.sti";
    savePackageOrFail(a->Filename, *a);
    savePackageOrFail(b->Filename, *b);
    EXPECT_EQ(InstallStadium(*g.app, *a), InstallResult::Done);
    backupBefore = *fs::readFile(g.app->paths.BackupPath);
    g.host.messages.clear();
  }
  // After the fault: the game holds its own content (the restore ran), nothing of B, the backup
  // and the current stadium are A's, the archives are closed.
  void expectRestoredOnly() {
    expectGame(g, {}, "after the stopped installation");
    EXPECT_FALSE(std::filesystem::exists(g.path("data/loose/new.fsh")));
    EXPECT_EQ(*fs::readFile(g.app->paths.BackupPath), backupBefore);
    EXPECT_EQ(loadCurrentStadiumIds(*g.app).h1, 100);
    EXPECT_EQ(dbName(g, "eng"), "Arena A");
    EXPECT_EQ(g.app->game.TheBigs->count(), 0u);
  }
};

class FaultHookGuard {
 public:
  explicit FaultHookGuard(fs::FaultHook hook) { fs::setFaultHook(std::move(hook)); }
  ~FaultHookGuard() { fs::setFaultHook({}); }
};

// The phases an installation writes its record with, in order. Every write of the record is a
// file and a folder flush.
std::vector<std::string> recordPhasesOfInstall(App& app, CStadiumEntry& entry) {
  const std::filesystem::path record = pendingRecordPath(app);
  std::vector<std::string> phases;
  FaultHookGuard hook([&](fs::FileOp op, const fs::Path& path) {
    // The new record, flushed beside the old before it is renamed over it.
    if (op == fs::FileOp::Flush && path.parent_path() == record.parent_path() && path != record &&
        path.filename().string().rfind(record.filename().string(), 0) == 0)
      phases.push_back(
          std::string(pendingPhaseName(parsePendingRecord(*fs::readFile(path))->phase)));
    return false;
  });
  EXPECT_EQ(InstallStadium(app, entry), InstallResult::Done);
  return phases;
}

TEST(InstallStadium, SavesItsRecordOnlyForPhasesThatChangeWhatRecoveryMayDo) {
  AInstalled s;
  // With no backup there is nothing to put back: the game holds its own content from the start.
  GameFixture fresh(kFifaEdition);
  savePackageOrFail(fresh.appDir / "packages" / "a.sti", *packageA());
  ScanLibrary(*fresh.app);
  ASSERT_TRUE(fresh.app->library.find(100, 1));
  EXPECT_EQ(recordPhasesOfInstall(*fresh.app, *fresh.app->library.find(100, 1)),
            (std::vector<std::string>{"restored", "writing"}));
  // The same stadium again keeps its backup as it is: the backup before and after the restore
  // is one file, so the record goes from restoring to writing.
  EXPECT_EQ(recordPhasesOfInstall(*s.g.app, *s.a),
            (std::vector<std::string>{"restoring", "writing"}));
  // Another stadium writes a new backup: it may replace the old only once the record says the
  // old one's content is back.
  EXPECT_EQ(recordPhasesOfInstall(*s.g.app, *s.b),
            (std::vector<std::string>{"restoring", "restored", "writing"}));
}

TEST(InstallStadium, PackageGoneAfterTheScanStopsBeforeAnythingIsPutBack) {
  // The whole package is read before the previous stadium's places are restored: the game keeps
  // stadium A, whole, rather than the game's own content with no stadium recorded.
  AInstalled s;
  const auto before = s.g.snapshot();
  std::filesystem::remove(s.b->Filename);
  EXPECT_EQ(InstallStadium(*s.g.app, *s.b), InstallResult::DataUnreadable);
  EXPECT_EQ(s.g.host.texts(),
            (std::vector<std::string>{"ERR_READFILE: " + s.b->Filename.string(),
                                      "ERR_CAUSE: CAUSE_NOTFOUND: 2, " + s.b->Filename.string()}));
  EXPECT_TRUE(s.g.snapshot() == before);
}

TEST(InstallStadium, BackupThatCannotBeSavedStopsBeforeWriting) {
  AInstalled s;
  const auto backup = s.g.app->paths.BackupPath;
  {
    FaultHookGuard guard(
        [&](fs::FileOp op, const fs::Path& p) { return backupWriteFails(op, p, backup); });
    EXPECT_EQ(InstallStadium(*s.g.app, *s.b), InstallResult::BackupUnsaved);
  }
  const auto texts = s.g.host.texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], "ERR_WRITEFILE: " + backup.string());
  EXPECT_EQ(texts.back().rfind("ERR_CAUSE: CAUSE_IO: 5, " + backup.string() + ".tw-", 0), 0u)
      << texts.back();
  s.expectRestoredOnly();
  // The backup left in place still puts the game back.
  s.g.newApp();
  savePackageOrFail(s.g.appDir / "packages" / "base.sti", *sandboxBasePackage());
  ScanLibrary(*s.g.app);
  ASSERT_EQ(prepareBasePackage(*s.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  EXPECT_EQ(Uninstall(*s.g.app), UninstallResult::Done);
  expectGame(s.g, {}, "after uninstall");
}

TEST(InstallStadium, NewBackupReplacesTheOldOnlyOnceTheRestoreAndItselfAreDurable) {
  // The new backup is written while the restored archives are still being flushed; the rename
  // over the old backup must still wait for both flushes and for the record saying "restored".
  AInstalled s;
  const fs::Path backup = s.g.app->paths.BackupPath;
  const std::string tempPrefix = backup.filename().string() + ".tw-";
  const fs::Path record = pendingRecordPath(*s.g.app);
  std::vector<std::pair<fs::FileOp, fs::Path>> ops;
  bool checkedAtRename = false;
  {
    FaultHookGuard guard([&](fs::FileOp op, const fs::Path& p) {
      if (op == fs::FileOp::Rename && p == backup) {
        checkedAtRename = true;
        auto text = fs::readFile(record);
        auto pending = text ? parsePendingRecord(*text) : std::nullopt;
        EXPECT_TRUE(pending && pending->phase == PendingPhase::Restored);
        // The new file was flushed, and every archive written since the install began was
        // flushed after its last write.
        bool tempFlushed = false;
        std::map<fs::Path, bool> archiveDirty;
        for (const auto& [o, q] : ops) {
          if (o == fs::FileOp::Flush && q.filename().string().rfind(tempPrefix, 0) == 0)
            tempFlushed = true;
          if (q.extension() == ".big" && o == fs::FileOp::Write) archiveDirty[q] = true;
          if (q.extension() == ".big" && o == fs::FileOp::Flush) archiveDirty[q] = false;
        }
        EXPECT_TRUE(tempFlushed);
        EXPECT_FALSE(archiveDirty.empty());  // the restore did write into archives
        for (const auto& [archive, dirty] : archiveDirty) EXPECT_FALSE(dirty) << archive;
      }
      ops.emplace_back(op, p);
      return false;
    });
    EXPECT_EQ(InstallStadium(*s.g.app, *s.b), InstallResult::Done);
  }
  EXPECT_TRUE(checkedAtRename);
}

TEST(InstallStadium, RestoreThatFailsStopsBeforeANewBackup) {
  AInstalled s;
  const auto net = s.g.path("data/loose/net.fsh");
  {
    FaultHookGuard guard(
        [&](fs::FileOp op, const fs::Path& p) { return op == fs::FileOp::Rename && p == net; });
    EXPECT_EQ(InstallStadium(*s.g.app, *s.b), InstallResult::RestoreFailed);
  }
  EXPECT_EQ(s.g.host.texts(),
            (std::vector<std::string>{"ERR_WRITEFILE: " + net.string(),
                                      "ERR_CAUSE: CAUSE_IO: 5, " + net.string()}));
  EXPECT_EQ(*fs::readFile(s.g.app->paths.BackupPath), s.backupBefore);
  EXPECT_EQ(*fs::readFile(net), pattern(900, 23));  // still A's: it could not be put back
  EXPECT_EQ(loadCurrentStadiumIds(*s.g.app).h1, 100);
  EXPECT_FALSE(std::filesystem::exists(s.g.path("data/loose/new.fsh")));
}

// The restore stops at net.fsh; closing the game's files afterwards fails as well, and that later
// failure must not be named as the cause, by an installation or an uninstall.
TEST(InstallStadium, TheCauseShownIsTheFailureThatStoppedTheWork) {
  for (const bool install : {true, false}) {
    SCOPED_TRACE(install ? "install" : "uninstall");
    AInstalled s;
    if (!install) {
      savePackageOrFail(s.g.appDir / "packages" / "base.sti", *sandboxBasePackage());
      ScanLibrary(*s.g.app);
      ASSERT_EQ(prepareBasePackage(*s.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
      s.g.host.messages.clear();
    }
    const auto net = s.g.path("data/loose/net.fsh");
    {
      FaultHookGuard guard([&](fs::FileOp op, const fs::Path& p) {
        return op == fs::FileOp::Rename &&
               (p == net || p.extension() == ".fat" || p.extension() == ".big");
      });
      if (install)
        EXPECT_EQ(InstallStadium(*s.g.app, *s.b), InstallResult::RestoreFailed);
      else
        EXPECT_EQ(Uninstall(*s.g.app), UninstallResult::Failed);
    }
    const auto texts = s.g.host.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "ERR_CAUSE: CAUSE_IO: 5, " + net.string())
        << ::testing::PrintToString(texts);
  }
}

// A backup that is there but cannot be read whole is the only copy of what A replaced: neither
// an installation nor an uninstall may go on as if there were none.
struct DamagedBackupCase {
  const char* name;
  void (*damage)(Bytes& backup);
};

const DamagedBackupCase kDamagedBackups[] = {
    {"CutByOneByte", [](Bytes& b) { b.pop_back(); }},
    {"FlippedByteInAChunkLength",
     [](Bytes& b) {
       const std::string tag = "DATA";
       auto at = std::search(b.begin(), b.end(), tag.begin(), tag.end());
       ASSERT_LT(at + 6, b.end());
       at[5] ^= 0x40;
     }},
    {"Garbage", [](Bytes& b) { b = pattern(b.size(), 99); }},
};

// The uninstall puts A's archive entries back; an index that cannot take their sizes (its hash
// module does not run) would tell the game A's sizes for the game's own content. The uninstall
// fails and keeps the backup and the record, so nothing is lost and a later run can finish.
TEST(Uninstall, AnIndexThatCannotFollowTheRestoreKeepsTheBackup) {
  AInstalled s;
  savePackageOrFail(s.g.appDir / "packages" / "base.sti", *sandboxBasePackage());
  ScanLibrary(*s.g.app);
  ASSERT_EQ(prepareBasePackage(*s.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  auto fat = std::make_shared<CFat>(std::make_unique<CCAsm>());
  ASSERT_TRUE(fat->LoadFile(s.g.path("data/fifa.fat")));
  s.g.app->game.TheFat = fat;
  s.g.host.messages.clear();

  EXPECT_EQ(Uninstall(*s.g.app), UninstallResult::Failed);
  EXPECT_EQ(*fs::readFile(s.g.app->paths.BackupPath), s.backupBefore);
  EXPECT_TRUE(std::filesystem::exists(pendingRecordPath(*s.g.app)));
  EXPECT_THAT(s.g.host.texts(),
              ::testing::Contains("ERR_WRITEFILE: " + s.g.path("data/fifa.fat").string()));
}

class DamagedBackup : public ::testing::TestWithParam<DamagedBackupCase> {};

TEST_P(DamagedBackup, StopsInstallAndUninstallWithNothingChanged) {
  AInstalled s;
  savePackageOrFail(s.g.appDir / "packages" / "base.sti", *sandboxBasePackage());
  Bytes damaged = s.backupBefore;
  GetParam().damage(damaged);
  ASSERT_TRUE(fs::writeFileAtomic(s.g.app->paths.BackupPath, damaged));
  const auto before = s.g.snapshot();
  const std::string named = "ERR_BACKUPDAMAGED: " + s.g.app->paths.BackupPath.string();

  EXPECT_EQ(InstallStadium(*s.g.app, *s.b), InstallResult::BackupUnreadable);
  EXPECT_EQ(s.g.host.texts().at(0), named);
  EXPECT_TRUE(s.g.snapshot() == before);
  EXPECT_EQ(*fs::readFile(s.g.app->paths.BackupPath), damaged);
  EXPECT_EQ(loadCurrentStadiumIds(*s.g.app).h1, 100);
  EXPECT_FALSE(std::filesystem::exists(pendingRecordPath(*s.g.app)));

  s.g.host.messages.clear();
  ScanLibrary(*s.g.app);
  ASSERT_EQ(prepareBasePackage(*s.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  EXPECT_EQ(Uninstall(*s.g.app), UninstallResult::Failed);
  EXPECT_EQ(s.g.host.texts().at(0), named);
  EXPECT_TRUE(s.g.snapshot() == before);
  EXPECT_EQ(*fs::readFile(s.g.app->paths.BackupPath), damaged);
  EXPECT_EQ(loadCurrentStadiumIds(*s.g.app).h1, 100);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedBackup, ::testing::ValuesIn(kDamagedBackups),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(InstallStadium, MissingBackupWhileAnotherStadiumIsCurrentAsksFirst) {
  AInstalled s;
  savePackageOrFail(s.g.appDir / "packages" / "base.sti", *sandboxBasePackage());
  ScanLibrary(*s.g.app);
  ASSERT_EQ(prepareBasePackage(*s.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  std::filesystem::remove(s.g.app->paths.BackupPath);
  const auto before = s.g.snapshot();
  const std::string question = "ASK_NOBACKUP: " + s.g.app->paths.BackupPath.string() + ", Arena A";

  EXPECT_EQ(InstallStadium(*s.g.app, *s.b), InstallResult::BackupMissing);  // the host says No
  EXPECT_EQ(s.g.host.texts(), (std::vector<std::string>{question}));
  EXPECT_TRUE(s.g.snapshot() == before);
  EXPECT_FALSE(std::filesystem::exists(s.g.app->paths.BackupPath));
  s.g.host.messages.clear();
  EXPECT_EQ(Uninstall(*s.g.app), UninstallResult::Failed);
  EXPECT_EQ(s.g.host.texts().at(0), question);
  EXPECT_TRUE(s.g.snapshot() == before);
  EXPECT_EQ(loadCurrentStadiumIds(*s.g.app).h1, 100);

  s.g.host.messages.clear();
  s.g.host.answers = {Answer::Yes};
  EXPECT_EQ(InstallStadium(*s.g.app, *s.b), InstallResult::Done);
  EXPECT_EQ(s.g.host.texts().at(0), question);
  EXPECT_EQ(loadCurrentStadiumIds(*s.g.app).h1, 200);
}

// A full disk while an archive compressed as a whole is written back: the uninstall has not put
// everything back, so it fails, keeps the backup and the record, and can be run again.
TEST(Uninstall, FailedArchiveSaveKeepsBackupAndRecord) {
  AInstalled s;
  savePackageOrFail(s.g.appDir / "packages" / "base.sti", *sandboxBasePackage());
  ScanLibrary(*s.g.app);
  ASSERT_EQ(prepareBasePackage(*s.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  std::string workingCopy;
  {
    FaultHookGuard guard([&](fs::FileOp op, const fs::Path& p) {
      const std::string name = p.filename().string();
      if (name.rfind("whole.big.tw-", 0) != 0) return false;
      if (workingCopy.empty()) workingCopy = name;
      return op == fs::FileOp::Write && name != workingCopy;  // the new compressed file
    });
    EXPECT_EQ(Uninstall(*s.g.app), UninstallResult::Failed);
  }
  const auto texts = s.g.host.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "ERR_UNINSTALL: Turfwright"), texts.end());
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    return t.rfind("ERR_CAUSE: CAUSE_DISKFULL", 0) == 0 && t.find("whole.big") != std::string::npos;
  })) << ::testing::PrintToString(texts);
  EXPECT_EQ(*fs::readFile(s.g.app->paths.BackupPath), s.backupBefore);
  EXPECT_TRUE(std::filesystem::exists(pendingRecordPath(*s.g.app)));
  EXPECT_EQ(archiveEntry(s.g.path("data/whole.big"), "w1.dat"), pattern(2600, 22));  // still A's

  s.g.newApp();
  ScanLibrary(*s.g.app);
  ASSERT_EQ(prepareBasePackage(*s.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  EXPECT_EQ(Uninstall(*s.g.app), UninstallResult::Done);
  expectGame(s.g, {}, "after the second uninstall");
  EXPECT_FALSE(std::filesystem::exists(s.g.app->paths.BackupPath));
}

// A package may add loose files, in folders of its own: they are made inside the game folder and
// taken out again, folders included, by whatever puts the game's own content back.
TEST(InstallStadium, AddedLooseFilesAndFoldersAreRemovedByTheRestore) {
  GameFixture g;
  savePackageOrFail(g.appDir / "packages" / "base.sti", *sandboxBasePackage());
  auto adds = makePackage("Adds Things", 300, 3,
                          {{"", "data\\newdir\\sub\\x.txt", pattern(120, 40)},
                           {"", "data\\loose\\added.txt", pattern(80, 41)},
                           {"", "data\\loose\\net.fsh", pattern(90, 42)}});
  adds->Filename = g.appDir / "packages" / "adds.sti";
  savePackageOrFail(adds->Filename, *adds);
  auto b = packageB();
  b->Filename = g.appDir / "packages" / "b.sti";
  savePackageOrFail(b->Filename, *b);
  const auto own = g.snapshot();

  ASSERT_EQ(InstallStadium(*g.app, *adds), InstallResult::Done)
      << ::testing::PrintToString(g.host.texts());
  EXPECT_EQ(*fs::readFile(g.path("data/newdir/sub/x.txt")), pattern(120, 40));
  EXPECT_EQ(*fs::readFile(g.path("data/loose/added.txt")), pattern(80, 41));
  // The new places had nothing to back up: no message about them.
  EXPECT_THAT(g.host.texts(), ::testing::IsEmpty());

  // Switching to B takes them out before B goes in.
  ASSERT_EQ(InstallStadium(*g.app, *b), InstallResult::Done);
  EXPECT_FALSE(std::filesystem::exists(g.path("data/newdir")));
  EXPECT_FALSE(std::filesystem::exists(g.path("data/loose/added.txt")));
  EXPECT_EQ(*fs::readFile(g.path("data/loose/net.fsh")),
            g.content().loose.at("data/loose/net.fsh"));

  // And back, then the uninstall: the game is exactly its own again.
  ASSERT_EQ(InstallStadium(*g.app, *adds), InstallResult::Done);
  ScanLibrary(*g.app);
  ASSERT_EQ(prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  ASSERT_EQ(Uninstall(*g.app), UninstallResult::Done) << ::testing::PrintToString(g.host.texts());
  EXPECT_FALSE(std::filesystem::exists(g.path("data/newdir")));
  EXPECT_FALSE(std::filesystem::exists(g.path("data/loose/added.txt")));
  EXPECT_FALSE(std::filesystem::exists(absentListPath(*g.app)));
  auto now = g.snapshot();
  for (const auto& [rel, bytes] : own)
    if (!rel.starts_with("data/cmn") && !rel.ends_with(".big") && rel != "data/fifa.fat") {
      EXPECT_TRUE(now.count(rel) && now.at(rel) == bytes) << rel;
    }
  for (const auto& [rel, bytes] : now) EXPECT_TRUE(own.count(rel)) << "left in the game: " << rel;
}

// Recovery touches nothing, leftovers included, while another program holds the game: the new
// file it is writing looks like a leftover.
TEST(Recovery, TakesTheLockBeforeRemovingLeftovers) {
  AInstalled s;
  PendingOperation op = pendingInstallOf(*s.b);
  const std::string text = formatPendingRecord(op);
  ASSERT_TRUE(fs::writeFileAtomic(pendingRecordPath(*s.g.app), Bytes(text.begin(), text.end())));
  const auto leftover = s.g.path("data/whole.big.tw-1-2-3.new");
  ASSERT_TRUE(fs::writeFileAtomic(leftover, Bytes{1, 2, 3}));
  {
    auto held = acquireOperationLock(s.g.appDir);
    ASSERT_TRUE(held);
    EXPECT_EQ(finishInterrupted(*s.g.app, op, RecoverChoice::Restore), RecoverResult::Failed);
    EXPECT_TRUE(std::filesystem::exists(leftover));
  }
  EXPECT_EQ(finishInterrupted(*s.g.app, op, RecoverChoice::Finish), RecoverResult::Done);
  EXPECT_FALSE(std::filesystem::exists(leftover));
}

// A folder of the game that cannot be listed may hold a leftover: recovery must not call the game
// clean and drop the record, or nothing would ever look for that leftover again.
TEST(Recovery, KeepsTheRecordWhenAFolderCannotBeListed) {
  AInstalled s;
  PendingOperation op = pendingInstallOf(*s.b);
  const std::string text = formatPendingRecord(op);
  ASSERT_TRUE(fs::writeFileAtomic(pendingRecordPath(*s.g.app), Bytes(text.begin(), text.end())));
  const auto leftover = s.g.path("data/sceneassets/stadium.big.tw-1-2-3.new");
  ASSERT_TRUE(fs::writeFileAtomic(leftover, Bytes{1, 2, 3}));
  const auto unlistable = s.g.path("data/sceneassets");
  {
    FaultHookGuard fault([&](fs::FileOp what, const fs::Path& path) {
      return what == fs::FileOp::Open && path == unlistable;
    });
    EXPECT_EQ(finishInterrupted(*s.g.app, op, RecoverChoice::Finish), RecoverResult::Failed);
  }
  EXPECT_TRUE(std::filesystem::exists(pendingRecordPath(*s.g.app)));

  EXPECT_EQ(finishInterrupted(*s.g.app, op, RecoverChoice::Finish), RecoverResult::Done);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_FALSE(std::filesystem::exists(pendingRecordPath(*s.g.app)));
}

// An uninstall cut after its backup went, before the current stadium was saved: everything was
// put back already, so finishing it must not ask for the backup again but end the work.
TEST(Recovery, FinishesAnUninstallCutAfterItsBackupWent) {
  AInstalled s;
  savePackageOrFail(s.g.appDir / "packages" / "base.sti", *sandboxBasePackage());
  ScanLibrary(*s.g.app);
  ASSERT_EQ(prepareBasePackage(*s.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  {
    // Neither removed nor written: the file of the current stadium is the step after the backup.
    FaultHookGuard fault([](fs::FileOp what, const fs::Path& path) {
      return (what == fs::FileOp::Write || what == fs::FileOp::Remove) &&
             path.filename().string().starts_with("current-stadium.txt");
    });
    ASSERT_EQ(Uninstall(*s.g.app), UninstallResult::Failed);
  }
  ASSERT_FALSE(std::filesystem::exists(s.g.app->paths.BackupPath))
      << ::testing::PrintToString(s.g.host.texts());
  s.g.newApp();
  const auto op = checkInterruptedOperation(*s.g.app);
  ASSERT_TRUE(op);
  EXPECT_EQ(finishInterrupted(*s.g.app, *op, RecoverChoice::Finish), RecoverResult::Done)
      << ::testing::PrintToString(s.g.host.texts());
  EXPECT_FALSE(std::filesystem::exists(pendingRecordPath(*s.g.app)));
  EXPECT_NE(loadCurrentStadiumIds(*s.g.app).h1, 100);  // A is no longer recorded
  expectGame(s.g, {}, "after the finished uninstall");
}

// Two program folders, one game: the second is refused while the first works on it.
TEST(InstallStadium, AnotherAppFolderOnTheSameGameIsRefused) {
  AInstalled s;
  auto held = acquireGameFolderLock(s.g.game);
  ASSERT_TRUE(held);
  const auto before = s.g.snapshot();
  EXPECT_EQ(InstallStadium(*s.g.app, *s.b), InstallResult::Busy);
  EXPECT_TRUE(s.g.snapshot() == before);
  EXPECT_EQ(Uninstall(*s.g.app), UninstallResult::Busy);
  held.reset();
  EXPECT_EQ(InstallStadium(*s.g.app, *s.b), InstallResult::Done);
}

// An archive that was read-only is read-only again after it was written, whether it was written
// in place or compressed back as a whole.
TEST(InstallStadium, ReadOnlyArchiveGetsItsModeBack) {
  GameFixture g;
  namespace stdfs = std::filesystem;
  const auto plain = g.path("data/sceneassets/stadium.big");
  const auto whole = g.path("data/whole.big");
  const auto readOnly =
      stdfs::perms::owner_read | stdfs::perms::group_read | stdfs::perms::others_read;
  stdfs::permissions(plain, readOnly);
  stdfs::permissions(whole, readOnly);
  auto a = packageA();
  a->Filename = g.appDir / "packages" / "a.sti";
  savePackageOrFail(a->Filename, *a);
  ASSERT_EQ(InstallStadium(*g.app, *a), InstallResult::Done);
  EXPECT_EQ(archiveEntry(whole, "w1.dat"), pattern(2600, 22));
  EXPECT_EQ(stdfs::status(plain).permissions(), readOnly);
  EXPECT_EQ(stdfs::status(whole).permissions(), readOnly);
}

TEST(InstallStadium, SecondProgramIsRefused) {
  AInstalled s;
  auto held = acquireOperationLock(s.g.appDir);
  ASSERT_TRUE(held);
  const auto before = s.g.snapshot();
  EXPECT_EQ(InstallStadium(*s.g.app, *s.b), InstallResult::Busy);
  EXPECT_EQ(s.g.host.texts(), (std::vector<std::string>{"ERR_RUNNING: Turfwright"}));
  EXPECT_TRUE(s.g.snapshot() == before);
  EXPECT_EQ(Uninstall(*s.g.app), UninstallResult::Busy);
  EXPECT_TRUE(s.g.snapshot() == before);
}

}  // namespace
}  // namespace tw::test

namespace tw::test {
namespace {

// Written beside the old backup and committed: the bytes the backup layout describes, in place of
// an older, longer backup.
TEST(SaveBackupPackage, SameBytesAsTheBackupLayout) {
  TempDir dir;
  auto record = packageB();
  auto backups = std::make_shared<DataCollection>(DataCollection{
      std::make_shared<CBinaryData>(pattern(1000, 1)), std::make_shared<CBinaryData>(),
      std::make_shared<CBinaryData>(pattern(77, 2))});
  const std::string saveTime = "15.12.2026 09:30:00";
  const auto path = dir.path() / "backup.stb";
  ASSERT_TRUE(fs::writeFileAtomic(path, Bytes(5000, 0xEE)));  // an older, longer backup
  auto expected = [&](const DataCollection& data) {
    const auto layout = layOutBackup(*record, data, saveTime);
    Bytes image(layout->head().begin(), layout->head().end());
    for (size_t k = 0; k < data.size(); ++k) {
      const auto header = layout->entryHeader(k);
      image.insert(image.end(), header.begin(), header.end());
      const Bytes content = data[k] ? data[k]->GetData() : Bytes();
      image.insert(image.end(), content.begin(), content.end());
    }
    image.insert(image.end(), layout->tail().begin(), layout->tail().end());
    return image;
  };
  auto pending = PendingBackup::write(path, record, backups, saveTime);
  ASSERT_TRUE(pending && pending->commit());
  EXPECT_EQ(*fs::readFile(path), expected(*backups));
  // Nothing to save: still a whole backup.
  record->Script.clear();
  auto nothing = std::make_shared<DataCollection>();
  pending = PendingBackup::write(path, record, nothing, saveTime);
  ASSERT_TRUE(pending && pending->commit());
  EXPECT_EQ(*fs::readFile(path), expected(*nothing));
}

// A backup that cannot be written whole leaves the old one as it was and nothing beside it.
TEST(SaveBackupPackage, FailureKeepsTheOldBackup) {
  TempDir dir;
  auto record = packageB();
  auto backups = std::make_shared<DataCollection>(DataCollection{
      std::make_shared<CBinaryData>(pattern(1000, 1)), std::make_shared<CBinaryData>(),
      std::make_shared<CBinaryData>(pattern(77, 2))});
  const auto path = dir.path() / "backup.stb";
  const Bytes old{1, 2, 3};
  ASSERT_TRUE(fs::writeFileAtomic(path, old));
  auto filesIn = [&] {
    return std::distance(std::filesystem::directory_iterator(dir.path()),
                         std::filesystem::directory_iterator());
  };
  auto save = [&](const StadiumEntryRef& r, const DataCollectionRef& data) {
    auto pending = PendingBackup::write(path, r, data, "x");
    return pending && pending->commit();
  };
  for (auto failing :
       {fs::FileOp::Open, fs::FileOp::Write, fs::FileOp::Flush, fs::FileOp::Rename}) {
    fs::setFaultHook([&](fs::FileOp op, const fs::Path&) { return op == failing; });
    const bool saved = save(record, backups);
    fs::setFaultHook({});
    EXPECT_FALSE(saved) << int(failing);
    EXPECT_EQ(fs::readFile(path), old);
    EXPECT_EQ(filesIn(), 1);
  }
  EXPECT_FALSE(PendingBackup::write(dir.path() / "no" / "backup.stb", record, backups, "x"));
  // Nothing to save from, or a text that cannot be stored: nothing is written, not a truncated
  // script.
  EXPECT_FALSE(save(nullptr, backups));
  EXPECT_FALSE(save(record, nullptr));
  record->Script[0]->Filename = std::string(40000, 'n');
  EXPECT_FALSE(save(record, backups));
  EXPECT_EQ(fs::readFile(path), old);
  EXPECT_EQ(filesIn(), 1);
}

TEST(SaveBackupPackage, WrittenButNotCommittedChangesNothing) {
  TempDir dir;
  auto record = packageB();
  auto backups = std::make_shared<DataCollection>(
      DataCollection{std::make_shared<CBinaryData>(pattern(300, 3)),
                     std::make_shared<CBinaryData>(), std::make_shared<CBinaryData>()});
  const auto path = dir.path() / "backup.stb";
  const Bytes old(4000, 0xEE);
  ASSERT_TRUE(fs::writeFileAtomic(path, old));
  {
    auto pending = PendingBackup::write(path, record, backups, "15.12.2026 09:30:00");
    ASSERT_TRUE(pending);
    EXPECT_EQ(*fs::readFile(path), old);  // beside it, not over it
  }
  EXPECT_EQ(*fs::readFile(path), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
  // Committed: the same bytes as writing and committing it again.
  std::optional<PendingBackup> kept = PendingBackup::write(path, record, backups, "x");
  ASSERT_TRUE(kept);
  ASSERT_TRUE(kept->commit());
  EXPECT_FALSE(kept->commit());  // once only
  const Bytes committed = *fs::readFile(path);
  kept = PendingBackup::write(path, record, backups, "x");
  ASSERT_TRUE(kept && kept->commit());
  EXPECT_EQ(*fs::readFile(path), committed);
}

}  // namespace
}  // namespace tw::test
