// A recovery with a way out, whatever state the cut left and whatever input caused it: a switch
// A -> X is cut at sampled file operations (or runs to its own failure), the game may be damaged
// after the cut, and then the recovery runs as a user would, both ways: "restore", and "finish"
// followed by "restore" when finishing cannot. The game must end whole, in A or in its own
// content, unless the machine itself refuses (and says what to free). Stuck, the state where
// both ways out fail, must never happen.
//
// The stadiums X are hostile packages that the check before an installation refuses (installed
// here through the installation itself, past that check) and an ordinary one; the damages are
// files of the game broken between the cut and the recovery.
//
// "Refused" counts a damaged file named by the recovery, which then keeps the record and the
// backup: with the file put back, the restore ends whole.
//
// Budget: TW_CRASH_BUDGET (seconds, default 240): the sweep takes the share of one crash sweep,
// split over its cases by weight; a case that reaches twice its part leaves out its remaining runs,
// saying how many. The cuts are spread evenly over each switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "core/operations/install.h"
#include "core/state/operation_record.h"
#include "core/use_cases/recover_operation.h"
#include "platform/fault_seam.h"
#include "sandbox/game_snapshot.h"
#include "support/crash_budget.h"
#include "support/game_fixture.h"
#include "support/mirror_folder.h"
#include "support/package_records.h"

namespace tw::test {
namespace {

namespace stdfs = std::filesystem;

StadiumEntryRef arenaA() {
  return makePackage("Arena A", 100, 1,
                     {{"data\\sceneassets\\stadium.big", "stad_1.rx2", pattern(5000, 20)},
                      {"data\\sceneassets\\stadium.big", "last.dat", pattern(300, 27)},
                      {"data\\fe\\art.big", "logo.fsh", pattern(3000, 21)},
                      {"data\\whole.big", "w1.dat", pattern(2600, 22)},
                      {"", "data\\loose\\net.fsh", pattern(900, 23)}});
}

// B's ordinary places, and what a hostile package adds to them.
std::vector<PackageFile> placesOfB() {
  return {{"data\\sceneassets\\stadium.big", "stad_2.rx2", pattern(700, 30)},
          {"data\\sceneassets\\stadium.big", "last.dat", pattern(100, 31)},
          {"data\\whole.big", "w2.dat", pattern(1200, 34)},
          {"", "data\\loose\\keep.txt", pattern(400, 32)},
          {"", "data\\new\\flag.txt", pattern(50, 35)}};
}

StadiumEntryRef stadiumB(const std::vector<PackageFile>& extra = {}) {
  std::vector<PackageFile> files = placesOfB();
  files.insert(files.end(), extra.begin(), extra.end());
  return makePackage("Bowl B", 200, 2, files);
}

std::string deepLoosePath(size_t depth) {
  std::string path = "data\\";
  for (size_t i = 0; i < depth; ++i) path += "d\\";
  return path + "deep.txt";
}

void overwrite(const stdfs::path& file, const Bytes& bytes) {
  ASSERT_TRUE(fs::writeFileAtomic(file, bytes)) << file;
}

void cutShort(const stdfs::path& file, size_t size) {
  Bytes bytes = *fs::readFile(file);
  bytes.resize(std::min(bytes.size(), size));
  overwrite(file, bytes);
}

struct WayOutCase {
  const char* what;
  std::function<StadiumEntryRef()> to;
  // Damages one file of the game after the cut; may be empty.
  const char* damaged = nullptr;  // that file, relative to the game folder
  std::function<void(const stdfs::path& file)> damage = {};
  uint64_t cuts = 4;  // spread over the switch, besides the switch run to its own end
  double weight = 1;  // its part of the time budget, against the other cases
};

const WayOutCase kCases[] = {
    {"B, nothing damaged", [] { return stadiumB(); }},
    {"a package writing data\\fifa.fat",
     [] {
       return stadiumB({{"", "data\\fifa.fat", pattern(64, 50)}});
     }},
    {"a package writing into a folder as an archive",
     [] {
       return stadiumB({{"data\\sceneassets", "stad_1.rx2", pattern(90, 52)}});
     }},
    {"a package writing a loose file over an archive it writes into",
     [] {
       return stadiumB({{"", "data\\whole.big", pattern(80, 53)}});
     }},
    {"stadium.big cut to 16 bytes after the cut", [] { return stadiumB(); },
     "data/sceneassets/stadium.big", [](const stdfs::path& f) { cutShort(f, 16); }},
    {"stadium.big with a bad header after the cut", [] { return stadiumB(); },
     "data/sceneassets/stadium.big",
     [](const stdfs::path& f) {
       Bytes bytes = *fs::readFile(f);
       std::fill(bytes.begin(), bytes.begin() + 4, uint8_t('X'));
       overwrite(f, bytes);
     }},
    {"the FAT index garbage after the cut", [] { return stadiumB(); }, "data/fifa.fat",
     [](const stdfs::path& f) { overwrite(f, pattern(300, 60)); }},
    {"eng.db cut short after the cut", [] { return stadiumB(); }, "data/cmn/fe/eng.db",
     [](const stdfs::path& f) { cutShort(f, 100); }},
    {"fifa.db garbage after the cut", [] { return stadiumB(); }, "data/cmn/fifa.db",
     [](const stdfs::path& f) { overwrite(f, pattern(500, 61)); }},
    {"a folder where whole.big stood after the cut", [] { return stadiumB(); }, "data/whole.big",
     [](const stdfs::path& f) {
       stdfs::remove(f);
       stdfs::create_directories(f);
     }},
    // Last, and cut once: its runs are the slowest (3,000 folders made and removed each time).
    {"a package with a 3,000-deep loose path",
     [] {
       return stadiumB({{"", deepLoosePath(3000), pattern(20, 51)}});
     },
     nullptr,
     {},
     1},
};

enum class Ending { Whole, Refused, Stuck };

struct Tally {
  uint64_t runs = 0, whole = 0, refused = 0, stuck = 0;
  std::vector<std::string> stuckRuns;
};

class RecoveryWayOut : public ::testing::Test {
 protected:
  void SetUp() override {
    auto base = makePackage(kBaseName, 0, 7, {});
    base->Capacity = kBaseProperties.capacity;
    base->HomeTeamId = kBaseProperties.homeTeamId;
    base->yearbuilt = kBaseProperties.yearBuilt;
    base->Filename = g_.appDir / "packages" / "base.sti";
    a_->Filename = g_.appDir / "packages" / "a.sti";
    savePackageOrFail(base->Filename, *base);
    savePackageOrFail(a_->Filename, *a_);
    own_ = snapshotGame(g_.game);
    ASSERT_EQ(InstallStadium(*g_.app, *a_), InstallResult::Done);
    afterA_ = snapshotGame(g_.game);
    stdfs::create_directories(kept_.path() / "game");
    stdfs::create_directories(kept_.path() / "app");
    mirrorFolder(g_.game, kept_.path() / "game");
    mirrorFolder(g_.appDir, kept_.path() / "app");
    // The settings file is there only when something was stored in it.
    if (stdfs::exists(g_.dir.path() / "settings.ini"))
      stdfs::copy_file(g_.dir.path() / "settings.ini", kept_.path() / "settings.ini");
  }

  // The game with A installed, as after SetUp; X's package saved into the library.
  void startFromA(CStadiumEntry& to) {
    g_.app.reset();
    mirrorFolder(kept_.path() / "game", g_.game);
    mirrorFolder(kept_.path() / "app", g_.appDir);
    stdfs::remove(g_.dir.path() / "settings.ini");  // mingw's copy_file does not overwrite
    if (stdfs::exists(kept_.path() / "settings.ini"))
      stdfs::copy_file(kept_.path() / "settings.ini", g_.dir.path() / "settings.ini");
    to.Filename = g_.appDir / "packages" / "x.sti";
    savePackageOrFail(to.Filename, to);
    g_.newApp();
  }

  // Runs the switch A -> to, cut by a kill at k (0: not cut, it runs to its own end).
  uint64_t cutSwitch(CStadiumEntry& to, uint64_t k) {
    startFromA(to);
    fs::FaultSeam seam(k == 0 ? fs::FaultKind::CountOnly : fs::FaultKind::Kill, k);
    try {
      (void)InstallStadium(*g_.app, to);
    } catch (const fs::ProgramStopped&) {
    }
    g_.app.reset();
    return seam.operations();
  }

  // The game is in a known state: A, its own content, or X when X installs whole.
  bool isKnownState(std::string& closest) {
    const GameSnapshot now = snapshotGame(g_.game);
    for (const GameSnapshot* state : {&afterA_, &own_, &afterX_}) {
      auto diff = diffSnapshots(*state, now);
      std::erase_if(diff, [](const std::string& line) {
        return line.find(": non-zero byte at ") != std::string::npos;
      });
      if (diff.empty()) return true;
      if (closest.empty()) closest = diff.front();
    }
    return false;
  }

  // One way out: each choice in turn, as a new start of the program, until one ends whole.
  Ending recover(const std::vector<RecoverChoice>& choices, std::string& why) {
    bool refused = false;
    g_.host.messages.clear();
    for (RecoverChoice choice : choices) {
      g_.newApp();
      const auto result = recoverOperation(*g_.app, choice);
      refused = result.detail == RecoverResult::NoSpace;
      if (result.ok()) break;
    }
    g_.newApp();
    if (checkInterruptedOperation(*g_.app)) {
      why = "the record stays";
      for (const auto& text : g_.host.texts()) why += "\n    " + text;
      return refused ? Ending::Refused : Ending::Stuck;
    }
    std::string closest;
    if (isKnownState(closest)) return Ending::Whole;
    why = "not a known state: " + closest;
    return Ending::Stuck;
  }

  // A file of the game damaged after the cut. No backup holds all of it, so no way out can make
  // it whole: the recovery must refuse, name it, and keep everything a later restore needs. Once
  // the file is back (the game repaired), restoring ends whole.
  Ending recoverDamaged(const WayOutCase& c, const std::vector<RecoverChoice>& choices,
                        std::string& why) {
    const stdfs::path file = g_.path(c.damaged);
    const Bytes before = *fs::readFile(file);
    c.damage(file);
    const Ending first = recover(choices, why);
    if (first == Ending::Whole) return first;
    const auto texts = g_.host.texts();
    const bool named = std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
      return t.find(file.filename().string()) != std::string::npos;
    });
    if (!named) {
      why = "the damaged file is not named; " + why;
      return Ending::Stuck;
    }
    stdfs::remove_all(file);
    overwrite(file, before);
    std::string after;
    if (recover({RecoverChoice::Restore}, after) == Ending::Whole) return Ending::Refused;
    why = "after the file was put back: " + after;
    return Ending::Stuck;
  }

  GameFixture g_;
  TempDir kept_;
  StadiumEntryRef a_ = arenaA();
  GameSnapshot own_, afterA_, afterX_;
};

// One case of the table per test, so that the cases run side by side; each prints its line of
// the sweep's figures ("way-out sweep: ...": runs / whole / refused / stuck).
class RecoveryWayOutCase : public RecoveryWayOut, public ::testing::WithParamInterface<size_t> {};

TEST_P(RecoveryWayOutCase, EveryCutEndsWholeOrSaysWhatTheMachineRefuses) {
  const WayOutCase& c = kCases[GetParam()];
  // The share of one crash sweep, split over the cases by their weights.
  double weights = 0;
  for (const WayOutCase& each : kCases) weights += each.weight;
  const double budget = crashBudgetSeconds() / 4 * c.weight / weights;
  const std::vector<std::vector<RecoverChoice>> waysOut = {
      {RecoverChoice::Restore}, {RecoverChoice::Finish, RecoverChoice::Restore}};
  uint64_t leftOut = 0;
  StadiumEntryRef to = c.to();
  const uint64_t K = cutSwitch(*to, 0);
  g_.newApp();
  afterX_ = checkInterruptedOperation(*g_.app) ? GameSnapshot{} : snapshotGame(g_.game);
  const auto start = std::chrono::steady_clock::now();
  // Cuts spread over the switch, and the switch run to its own end.
  std::vector<uint64_t> cuts{0};
  for (uint64_t q = 1; q <= c.cuts; ++q)
    cuts.push_back(std::max<uint64_t>(1, K * q / (c.cuts + 1)));
  Tally t;
  for (uint64_t k : cuts) {
    for (size_t way = 0; way < waysOut.size(); ++way) {
      // The first run always: a case must show something on the slowest machine too.
      if (t.runs > 0 &&
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >
              2 * budget) {
        ++leftOut;
        continue;
      }
      (void)cutSwitch(*to, k);
      std::string why;
      Ending ending;
      if (c.damage) {
        g_.newApp();
        if (!checkInterruptedOperation(*g_.app)) continue;  // nothing to recover from
        ending = recoverDamaged(c, waysOut[way], why);
      } else {
        ending = recover(waysOut[way], why);
      }
      ++t.runs;
      if (ending == Ending::Whole) ++t.whole;
      if (ending == Ending::Refused) ++t.refused;
      if (ending == Ending::Stuck) {
        ++t.stuck;
        t.stuckRuns.push_back("cut at " + std::to_string(k) + " of " + std::to_string(K) +
                              (way == 0 ? ", restore" : ", finish+restore") + ": " + why);
      }
    }
  }
  std::cout << "way-out sweep: " << c.what << ": K " << K << ", runs " << t.runs << " / whole "
            << t.whole << " / refused " << t.refused << " / stuck " << t.stuck;
  if (leftOut > 0) std::cout << " (" << leftOut << " planned runs left out: out of time)";
  std::cout << "\n";
  for (const auto& line : t.stuckRuns) ADD_FAILURE() << c.what << ", " << line;
  EXPECT_GT(t.runs, 0u);
  EXPECT_EQ(t.stuck, 0u);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RecoveryWayOutCase,
                         ::testing::Range(size_t(0), std::size(kCases)));

}  // namespace
}  // namespace tw::test
