// Replacing one installed stadium with another, cut at every file operation: the program is
// killed (everything written so far stays), stopped (unflushed changes lost) or meets a disk that
// has become full, and the next start finishes or undoes the work. The game must then hold A, B,
// or its own content: every archive entry, FAT record, database and loose file, never a mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/install.h"
#include "core/operation_record.h"
#include "core/recovery.h"
#include "core/settings.h"
#include "core/uninstall.h"
#include "platform/fault_seam.h"
#include "sandbox/game_snapshot.h"
#include "support/game_fixture.h"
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

// The whole program folder and game of a GameFixture, kept aside and put back for every run.
void copyFolder(const stdfs::path& from, const stdfs::path& to) {
  std::error_code ec;
  stdfs::permissions(to, stdfs::perms::owner_all, stdfs::perm_options::add, ec);
  stdfs::remove_all(to, ec);
  stdfs::copy(from, to, stdfs::copy_options::recursive);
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
    copyFolder(g_.game, kept_.path() / name / "game");
    copyFolder(g_.appDir, kept_.path() / name / "app");
    stdfs::remove(kept_.path() / name / "settings.ini");  // mingw's copy_file does not overwrite
    stdfs::copy_file(g_.dir.path() / "settings.ini", kept_.path() / name / "settings.ini",
                     stdfs::copy_options::overwrite_existing);
  }
  void putBack(const std::string& name) {
    g_.app.reset();
    copyFolder(kept_.path() / name / "game", g_.game);
    copyFolder(kept_.path() / name / "app", g_.appDir);
    stdfs::remove(g_.dir.path() / "settings.ini");  // mingw's copy_file does not overwrite
    stdfs::copy_file(kept_.path() / name / "settings.ini", g_.dir.path() / "settings.ini",
                     stdfs::copy_options::overwrite_existing);
    g_.newApp();
  }

  uint64_t countSwitch() {
    putBack("a");
    fs::FaultSeam seam(fs::FaultKind::CountOnly);
    EXPECT_EQ(InstallStadium(*g_.app, *b_), InstallResult::Done);
    return seam.operations();
  }

  // One cut of the switch A -> B at operation k, then a new start that recovers. Empty when the
  // game ends whole.
  std::string cutAndRecover(const SwitchCut& cut, uint64_t k) {
    putBack("a");
    {
      std::optional<fs::FaultSeam> seam;
      seam.emplace(cut.kind, k);
      try {
        (void)InstallStadium(*g_.app, *b_);
      } catch (const fs::ProgramStopped&) {
      }
      g_.app.reset();
    }
    g_.newApp();
    std::string wrong;
    if (auto op = checkInterruptedOperation(*g_.app)) {
      if (finishInterrupted(*g_.app, *op, cut.choice) != RecoverResult::Done)
        wrong += "recovery failed; ";
      g_.newApp();
      if (checkInterruptedOperation(*g_.app)) wrong += "the record stays; ";
    }
    const GameSnapshot now = snapshotGame(g_.game);
    const GameSnapshot* states[] = {&afterA_, &afterB_, &own_};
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
    return wrong + "neither A, B nor the game's own content: " + closest;
  }

  GameFixture g_;
  TempDir kept_;
  StadiumEntryRef base_ = switchBase();
  StadiumEntryRef a_ = switchA();
  StadiumEntryRef b_ = switchB();
  GameSnapshot own_, afterA_, afterB_;
};

TEST_F(SwitchStadium, CutAtEveryOperationEndsWholeAfterRecovery) {
  const uint64_t K = countSwitch();
  ASSERT_GT(K, 0u);
  // Each cut is recovered by finishing or by restoring, in turn (the other way round for the
  // next kind), so the operations see both ways out.
  const fs::FaultKind kinds[] = {fs::FaultKind::Kill, fs::FaultKind::Stop, fs::FaultKind::FailFrom};
  // A kill at every operation; the other kinds at every fourth, each from another offset (all of
  // them with TW_CRASH_FULL=1), which the crash-consistency test sweeps in full on a larger game.
  // TW_CRASH_STRIDE=n takes every n-th of those only, where each run is slow (under Wine).
  const char* full = std::getenv("TW_CRASH_FULL");
  const bool everyOperation = full && std::string(full) == "1";
  uint64_t sample = 1;
  if (const char* text = std::getenv("TW_CRASH_STRIDE"); text && !everyOperation)
    sample = std::max<uint64_t>(1, std::strtoull(text, nullptr, 10));
  for (size_t kind = 0; kind < std::size(kinds); ++kind) {
    int broken = 0;
    uint64_t runs = 0;
    std::string first;
    const uint64_t stride = (kind == 0 || everyOperation ? 1 : 4) * sample;
    for (uint64_t k = 1 + kind % stride; k <= K; k += stride) {
      ++runs;
      const SwitchCut cut{kinds[kind],
                          (runs + kind) % 2 ? RecoverChoice::Finish : RecoverChoice::Restore};
      std::string wrong = cutAndRecover(cut, k);
      if (!wrong.empty() && broken++ == 0)
        first = "at " + std::to_string(k) +
                (cut.choice == RecoverChoice::Finish ? " (finish): " : " (restore): ") + wrong;
    }
    EXPECT_EQ(broken, 0) << fs::faultKindName(kinds[kind]) << ", K = " << K << ", first: " << first;
    std::cout << "switch A -> B, " << fs::faultKindName(kinds[kind]) << ": K " << K << ", runs "
              << runs << ", whole " << runs - static_cast<uint64_t>(broken) << "\n";
  }
}

}  // namespace
}  // namespace tw::test
