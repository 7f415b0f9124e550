// Replacing one installed stadium with another, cut at every file operation: the program is
// killed (everything written so far stays), stopped (unflushed changes lost) or meets a disk that
// has become full, and the next start finishes or undoes the work. The game must then hold A, B,
// or its own content: every archive entry, FAT record, database and loose file, never a mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "core/library/library.h"
#include "core/operations/base_install.h"
#include "core/operations/install.h"
#include "core/operations/recovery.h"
#include "core/operations/uninstall.h"
#include "core/program/settings.h"
#include "core/state/operation_record.h"
#include "platform/fault_seam.h"
#include "sandbox/game_snapshot.h"
#include "support/game_fixture.h"
#include "support/mirror_folder.h"
#include "support/package_records.h"

namespace tw::test {
namespace {

namespace stdfs = std::filesystem;

StadiumEntryRef switchBase() {
  auto base = makePackage(kBaseName, 0, 7, {});
  base->Capacity = kBaseProperties.capacity;
  base->HomeTeamId = kBaseProperties.homeTeamId;
  base->yearbuilt = kBaseProperties.yearBuilt;
  return base;
}

// A and B share some places and each has places of its own, in archives of every kind.
StadiumEntryRef switchA() {
  return makePackage(
      "Arena A", 100, 1,
      {{"data\\sceneassets\\stadium.big", "stad_1.rx2", pattern(5000, 20)},  // A only
       {"data\\sceneassets\\stadium.big", "last.dat", pattern(300, 27)},     // both
       {"data\\fe\\art.big", "logo.fsh", pattern(3000, 21)},                 // A only, compressed
       {"data\\whole.big", "w1.dat", pattern(2600, 22)},                     // A only, whole
       {"", "data\\loose\\net.fsh", pattern(900, 23)}});                     // A only, loose
}

StadiumEntryRef switchB() {
  return makePackage("Bowl B", 200, 2,
                     {{"data\\sceneassets\\stadium.big", "stad_2.rx2", pattern(700, 30)},
                      {"data\\sceneassets\\stadium.big", "last.dat", pattern(100, 31)},
                      {"data\\whole.big", "w2.dat", pattern(1200, 34)},
                      {"", "data\\loose\\keep.txt", pattern(400, 32)}});
}

// Another stadium made for A's places: the same script over other data. Its backup holds what
// A's holds, so the switch keeps A's backup file instead of writing it again.
StadiumEntryRef switchSamePlaces() {
  return makePackage("Arena A2", 300, 3,
                     {{"data\\sceneassets\\stadium.big", "stad_1.rx2", pattern(4100, 40)},
                      {"data\\sceneassets\\stadium.big", "last.dat", pattern(350, 47)},
                      {"data\\fe\\art.big", "logo.fsh", pattern(2000, 41)},
                      {"data\\whole.big", "w1.dat", pattern(3100, 42)},
                      {"", "data\\loose\\net.fsh", pattern(950, 43)}});
}

// Which operations a sweep cuts with its kind number `kind` (0: the kill): a kill at every one;
// each other kind at every `otherStride`-th from its own offset, so that together they also cut
// at every operation; all of them at every operation with TW_CRASH_FULL=1. TW_CRASH_STRIDE=n
// takes every n-th of those only, where each run is slow (under Wine). Every cut runs a switch
// and a recovery that flush what they write, so four kinds at every operation took minutes (over
// six under Wine); the kill, which keeps everything written so far, still meets every operation,
// and the crash-consistency tests sweep every kind at every operation on a larger game.
struct CutSampling {
  uint64_t first;
  uint64_t stride;
};
CutSampling cutSampling(size_t kind, uint64_t otherStride) {
  const char* full = std::getenv("TW_CRASH_FULL");
  const bool everyOperation = full && std::string(full) == "1";
  uint64_t sample = 1;
  if (const char* text = std::getenv("TW_CRASH_STRIDE"); text && !everyOperation)
    sample = std::max<uint64_t>(1, std::strtoull(text, nullptr, 10));
  const uint64_t stride = (kind == 0 || everyOperation ? 1 : otherStride) * sample;
  return {1 + kind % stride, stride};
}

struct SwitchCut {
  fs::FaultKind kind;
  RecoverChoice choice;
};

class SwitchStadium : public ::testing::Test {
 protected:
  void SetUp() override {
    base_->Filename = g_.appDir / "packages" / "base.sti";
    a_->Filename = g_.appDir / "packages" / "a.sti";
    b_->Filename = g_.appDir / "packages" / "b.sti";
    savePackageOrFail(base_->Filename, *base_);
    savePackageOrFail(a_->Filename, *a_);
    savePackageOrFail(b_->Filename, *b_);
    own_ = snapshotGame(g_.game);
    ASSERT_EQ(InstallStadium(*g_.app, *a_), InstallResult::Done);
    afterA_ = snapshotGame(g_.game);
    keep("a");
    ASSERT_EQ(InstallStadium(*g_.app, *b_), InstallResult::Done);
    afterB_ = snapshotGame(g_.game);
    putBack("a");
    ASSERT_TRUE(diffSnapshots(afterA_, snapshotGame(g_.game)).empty());
  }

  void keep(const std::string& name) {
    stdfs::create_directories(kept_.path() / name);
    mirrorFolder(g_.game, kept_.path() / name / "game");
    mirrorFolder(g_.appDir, kept_.path() / name / "app");
    stdfs::remove(kept_.path() / name / "settings.ini");  // mingw's copy_file does not overwrite
    if (stdfs::exists(g_.dir.path() / "settings.ini"))
      stdfs::copy_file(g_.dir.path() / "settings.ini", kept_.path() / name / "settings.ini",
                       stdfs::copy_options::overwrite_existing);
  }
  void putBack(const std::string& name) {
    g_.app.reset();
    mirrorFolder(kept_.path() / name / "game", g_.game);
    mirrorFolder(kept_.path() / name / "app", g_.appDir);
    stdfs::remove(g_.dir.path() / "settings.ini");  // mingw's copy_file does not overwrite
    if (stdfs::exists(kept_.path() / name / "settings.ini"))
      stdfs::copy_file(kept_.path() / name / "settings.ini", g_.dir.path() / "settings.ini",
                       stdfs::copy_options::overwrite_existing);
    g_.newApp();
  }

  uint64_t countSwitch(CStadiumEntry& to) {
    putBack("a");
    fs::FaultSeam seam(fs::FaultKind::CountOnly);
    EXPECT_EQ(InstallStadium(*g_.app, to), InstallResult::Done);
    return seam.operations();
  }
  uint64_t countSwitch() { return countSwitch(*b_); }

  // One cut of the switch A -> to at operation k, then a new start that recovers. Empty when the
  // game ends whole: in one of the states given, and back in A when the start found the record
  // and was told to put it back.
  std::string cutAndRecover(const SwitchCut& cut, uint64_t k, CStadiumEntry& to,
                            std::span<const GameSnapshot* const> states) {
    putBack("a");
    {
      std::optional<fs::FaultSeam> seam;
      seam.emplace(cut.kind, k);
      try {
        (void)InstallStadium(*g_.app, to);
      } catch (const fs::ProgramStopped&) {
      }
      g_.app.reset();
    }
    g_.newApp();
    std::string wrong;
    bool putBack = false;
    if (auto op = checkInterruptedOperation(*g_.app)) {
      if (finishInterrupted(*g_.app, *op, cut.choice) != RecoverResult::Done)
        wrong += "recovery failed; ";
      putBack = cut.choice == RecoverChoice::Restore;
      g_.newApp();
      if (checkInterruptedOperation(*g_.app)) wrong += "the record stays; ";
    }
    const GameSnapshot now = snapshotGame(g_.game);
    const GameSnapshot* before[] = {&afterA_};
    if (putBack) states = before;
    size_t fewest = SIZE_MAX;
    std::string closest;
    for (const GameSnapshot* state : states) {
      auto diff = diffSnapshots(*state, now);
      std::erase_if(diff, [](const std::string& line) {
        return line.find(": non-zero byte at ") != std::string::npos;
      });
      if (diff.empty()) return wrong;
      if (diff.size() < fewest) {
        fewest = diff.size();
        closest = diff.front();
      }
    }
    return wrong + "none of the states allowed: " + closest;
  }

  // The switch A -> to cut with each kind at the operations cutSampling picks. Each cut is
  // recovered by finishing or by restoring, in turn (the other way round for the next kind), so
  // the operations see both ways out.
  void sweep(const std::string& what, std::span<const fs::FaultKind> kinds, uint64_t otherStride,
             uint64_t K, CStadiumEntry& to, std::span<const GameSnapshot* const> states) {
    for (size_t kind = 0; kind < kinds.size(); ++kind) {
      int broken = 0;
      uint64_t runs = 0;
      std::string first;
      const CutSampling sampling = cutSampling(kind, otherStride);
      for (uint64_t k = sampling.first; k <= K; k += sampling.stride) {
        ++runs;
        const SwitchCut cut{kinds[kind],
                            (runs + kind) % 2 ? RecoverChoice::Finish : RecoverChoice::Restore};
        std::string wrong = cutAndRecover(cut, k, to, states);
        if (!wrong.empty() && broken++ == 0)
          first = "at " + std::to_string(k) +
                  (cut.choice == RecoverChoice::Finish ? " (finish): " : " (restore): ") + wrong;
      }
      EXPECT_EQ(broken, 0) << what << ", " << fs::faultKindName(kinds[kind]) << ", K = " << K
                           << ", first: " << first;
      std::cout << what << ", " << fs::faultKindName(kinds[kind]) << ": K " << K << ", runs "
                << runs << ", whole " << runs - static_cast<uint64_t>(broken) << "\n";
    }
  }

  GameFixture g_;
  TempDir kept_;
  StadiumEntryRef base_ = switchBase();
  StadiumEntryRef a_ = switchA();
  StadiumEntryRef b_ = switchB();
  GameSnapshot own_, afterA_, afterB_;
};

// Putting back after a cut switch A -> B goes back to where the player was: A, installed again
// from its package in the library; the game's own content only when that package is gone, and
// then the recovery says so.
TEST_F(SwitchStadium, RestoreAfterACutSwitchGoesBackToTheStadiumBefore) {
  const uint64_t K = countSwitch();
  ASSERT_GT(K, 0u);
  struct Case {
    const char* what;
    bool packageGone;
    const GameSnapshot* expected;
    CurrentStadiumIds current;
  };
  const Case cases[] = {{"A's package in the library", false, &afterA_, {100, 1}},
                        {"A's package gone", true, &own_, {0, 0}}};
  for (const Case& c : cases) {
    int recovered = 0;
    for (uint64_t k = 1; k <= K; k += std::max<uint64_t>(1, K / 9)) {
      SCOPED_TRACE(std::string(c.what) + ", killed at " + std::to_string(k));
      putBack("a");
      if (c.packageGone) stdfs::remove(a_->Filename);
      {
        fs::FaultSeam seam(fs::FaultKind::Kill, k);
        try {
          (void)InstallStadium(*g_.app, *b_);
        } catch (const fs::ProgramStopped&) {
        }
        g_.app.reset();
      }
      g_.newApp();
      g_.host.messages.clear();
      auto op = checkInterruptedOperation(*g_.app);
      if (!op) continue;  // cut before the record was written
      ++recovered;
      EXPECT_EQ(finishInterrupted(*g_.app, *op, RecoverChoice::Restore), RecoverResult::Done);
      auto diff = diffSnapshots(*c.expected, snapshotGame(g_.game));
      std::erase_if(diff, [](const std::string& line) {  // what a killed write left in free space
        return line.find(": non-zero byte at ") != std::string::npos;
      });
      EXPECT_TRUE(diff.empty()) << diff.front();
      const CurrentStadiumIds ids = loadCurrentStadiumIds(*g_.app);
      EXPECT_EQ(ids.h1, c.current.h1);
      EXPECT_EQ(ids.h2, c.current.h2);
      const auto texts = g_.host.texts();
      const bool said = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("RECOVER_PREVIOUSGONE") != std::string::npos;
      });
      EXPECT_EQ(said, c.packageGone);
    }
    EXPECT_GT(recovered, 3) << c.what;
  }
}

TEST_F(SwitchStadium, CutAtEveryOperationEndsWholeAfterRecovery) {
  const uint64_t K = countSwitch();
  ASSERT_GT(K, 0u);
  const fs::FaultKind kinds[] = {fs::FaultKind::Kill, fs::FaultKind::Stop, fs::FaultKind::FailFrom};
  // A kill at every operation, the other two kinds at every fourth (cutSampling).
  const GameSnapshot* states[] = {&afterA_, &afterB_, &own_};
  sweep("switch A -> B", kinds, 4, K, *b_, states);
}

}  // namespace
}  // namespace tw::test

namespace tw::test {
namespace {

// A stadium made for the places A wrote: the backup file on the disk already holds, byte for
// byte, the backup the switch needs, so it stays the same file; a stadium that writes other
// places gets a new one. Either way an uninstall afterwards gives the game's own content back.
TEST_F(SwitchStadium, TheBackupStaysOnlyWhenItHoldsWhatTheNewStadiumNeeds) {
  struct Case {
    const char* what;
    const char* file;
    StadiumEntryRef to;
    bool kept;
  };
  const Case cases[] = {{"A2, A's places", "a2.sti", switchSamePlaces(), true},
                        {"A itself again", "a.sti", switchA(), true},
                        {"B, other places", "b.sti", switchB(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putBack("a");
    c.to->Filename = g_.appDir / "packages" / c.file;
    savePackageOrFail(c.to->Filename, *c.to);
    const stdfs::path backup = g_.app->paths.BackupPath;
    const stdfs::path link = kept_.path() / "backup-before";
    stdfs::remove(link);
    stdfs::create_hard_link(backup, link);
    const Bytes before = *fs::readFile(backup);
    ASSERT_EQ(InstallStadium(*g_.app, *c.to), InstallResult::Done);
    EXPECT_EQ(stdfs::equivalent(link, backup), c.kept);
    if (c.kept) {
      EXPECT_EQ(*fs::readFile(backup), before);
    }
    EXPECT_FALSE(checkInterruptedOperation(*g_.app));
    g_.newApp();
    ScanLibrary(*g_.app);
    ASSERT_EQ(prepareBasePackage(*g_.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    EXPECT_EQ(Uninstall(*g_.app), UninstallResult::Done);
    EXPECT_TRUE(diffSnapshots(own_, snapshotGame(g_.game)).empty());
  }
}

// The switch that keeps A's backup, cut at every file operation: the next start ends it in A, in
// A2 or in the game's own content, and in the game's own content when told to put it back.
TEST_F(SwitchStadium, CutWhileKeepingTheBackupEndsWholeAfterRecovery) {
  StadiumEntryRef a2 = switchSamePlaces();
  a2->Filename = g_.appDir / "packages" / "a2.sti";
  savePackageOrFail(a2->Filename, *a2);
  keep("a");
  ASSERT_EQ(InstallStadium(*g_.app, *a2), InstallResult::Done);
  const GameSnapshot afterA2 = snapshotGame(g_.game);
  const uint64_t K = countSwitch(*a2);
  ASSERT_GT(K, 0u);
  const GameSnapshot* states[] = {&afterA_, &afterA2, &own_};
  const fs::FaultKind kinds[] = {fs::FaultKind::Kill, fs::FaultKind::Stop, fs::FaultKind::FailFrom,
                                 fs::FaultKind::FailOnce};
  // A kill at every operation; the three other kinds each at every third, from offsets that
  // together reach every operation (cutSampling).
  sweep("switch A -> A2", kinds, std::size(kinds) - 1, K, *a2, states);
}

}  // namespace
}  // namespace tw::test
