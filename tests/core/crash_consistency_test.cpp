// Crash consistency on the sandbox game (archives of all three kinds, loose files, the FAT index,
// the language and main databases). Four operations:
//   install    Arena Alpha over the base package (the first start's state);
//   switch     Dockside Arena while Arena Alpha is installed: places both write and places only
//              one writes, in plain, compressed and whole-compressed archives, loose files, and
//              loose files new to the game, one in folders that do not exist yet;
//   uninstall  with Arena Alpha installed;
//   recovery   the recovery of a switch that was killed at a sampled operation, itself cut.
// Each is cut at its file operations in four ways: the operation fails once, it and every later
// one fail (a full disk), the program stops there with its unflushed changes lost (a power cut),
// or it is killed there (everything written so far stays). After each cut the program is started
// again as a user would: start-up finds the record of the operation under way and finishes it
// (Yes) or goes back (No: to the stadium current before an installation, else to the game's own
// content). Then the game must hold, byte for byte, what it held before the operation or what it
// holds after it (every archive entry, loose file, folder, the FAT index and the databases), with
// no record left; after the "go back" answer, the game's own content is whole too.
//
// Budget: TW_CRASH_BUDGET (seconds, default 240) bounds the four sweeps together; when running
// every operation index would take longer, each sweep samples its indexes evenly (every s-th,
// each fault kind from another offset, the last one always), and a sweep that reaches twice its
// share (a machine slower than its timed first run said) leaves out the rest, saying how many.
// TW_CRASH_FULL=1 runs every index.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/library/library.h"
#include "core/operations/base_install.h"
#include "core/operations/install.h"
#include "core/operations/uninstall.h"
#include "core/program/game_session.h"
#include "core/startup/main_steps.h"
#include "core/startup/startup.h"
#include "core/state/game_state.h"
#include "core/state/operation_record.h"
#include "core/use_cases/recover_operation.h"
#include "platform/fault_seam.h"
#include "platform/file_io.h"
#include "platform/settings_store.h"
#include "sandbox/game_snapshot.h"
#include "sandbox/sandbox_game.h"
#include "support/crash_budget.h"
#include "support/mirror_folder.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tw::test {
namespace {

namespace stdfs = std::filesystem;

// Records every message; answers Yes/No questions with the answer given, everything else with OK.
class AnsweringHost : public Host {
 public:
  explicit AnsweringHost(Answer yesNo = Answer::No) : yesNo_(yesNo) {}
  Answer message(Icon, Buttons buttons, std::string_view, std::string_view text) override {
    texts.emplace_back(text);
    if (asksYesOrNo(buttons)) {
      ++questions;
      return yesNo_;
    }
    return buttons == Buttons::OkCancel ? Answer::Ok : Answer::Ok;
  }
  void pumpEvents() override {}
  std::vector<std::string> texts;
  int questions = 0;

 private:
  Answer yesNo_;
};

// The folder the runs work in. On a memory file system when there is one: the seam models what
// a flush makes durable, so the disk's own flushes would only make the many runs slow.
class ScratchDir {
 public:
  ScratchDir() {
#ifndef _WIN32
    std::error_code ec;
    const stdfs::path shm = "/dev/shm";
    if (stdfs::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0) {
      path_ = shm / ("tw-crash-" + std::to_string(::getpid()));
      stdfs::remove_all(path_, ec);
      if (stdfs::create_directories(path_, ec) && !ec) return;
    }
#endif
    fallback_ = std::make_unique<TempDir>();
    path_ = fallback_->path();
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!fallback_) stdfs::remove_all(path_, ec);
  }
  const stdfs::path& path() const {
    return path_;
  }

 private:
  stdfs::path path_;
  std::unique_ptr<TempDir> fallback_;
};

struct Folders {
  stdfs::path root, game, app, settings;
  explicit Folders(stdfs::path r)
      : root(std::move(r)),
        game(root / "game"),
        app(root / "app"),
        settings(root / "settings.ini") {}
};

std::unique_ptr<App> startApp(Host& host, const Folders& f) {
  auto app =
      std::make_unique<App>(host, kFifaEdition, std::make_unique<IniSettingsStore>(f.settings));
  StartupOptions options;
  options.appDir = f.app;
  options.gameDir = f.game;
  if (runStartup(*app, options, gameFileHooks()) != StartupResult::Ready) return nullptr;
  return app;
}

// A tree copied or mirrored holds a new game folder: its state folder, copied with the app
// folder, is named after the new one (the state goes with the copy, as a restored backup of
// both would have it).
void rekeyState(const stdfs::path& root) {
  const stdfs::path want = gameStateFolder(root / "app", root / "game");
  std::error_code ec;
  for (stdfs::directory_iterator it(root / "app" / "games", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path() == want) continue;
    stdfs::remove_all(want);
    stdfs::rename(it->path(), want);
    return;
  }
}

void copyTree(const stdfs::path& from, const stdfs::path& to) {
  std::error_code ec;
  stdfs::remove_all(to, ec);
  stdfs::copy(from, to, stdfs::copy_options::recursive);
  rekeyState(to);
}

enum class Operation { Install, Switch, Uninstall, Recovery };
const char* operationName(Operation op) {
  switch (op) {
    case Operation::Install:
      return "install";
    case Operation::Switch:
      return "switch";
    case Operation::Uninstall:
      return "uninstall";
    case Operation::Recovery:
      return "recovery";
  }
  return "?";
}
constexpr std::string_view kStadium = "Arena Alpha";

// The reference states of each operation (names in the snapshot table) and the folder its runs
// start from.
struct Scenario {
  const char* before;
  const char* after;
  const char* start;
};
Scenario scenarioOf(Operation op) {
  switch (op) {
    case Operation::Install:
      return {"before install", "after install", "t0"};
    case Operation::Switch:
    case Operation::Recovery:
      return {"before switch", "after switch", "t1"};
    case Operation::Uninstall:
      return {"before uninstall", "after uninstall", "t1"};
  }
  return {};
}

StadiumEntryRef libraryEntry(const App& app, std::string_view name) {
  for (const auto& e : app.library.Stadiums)
    if (e->Name == name) return e;
  return nullptr;
}

// The operation on a started program. Throws ProgramStopped when the seam stops the program.
void runOperation(App& app, Operation op) {
  if (op == Operation::Uninstall) {
    (void)Uninstall(app);
    return;
  }
  StadiumEntryRef target =
      libraryEntry(app, op == Operation::Install ? kStadium : kSwitchStadiumName);
  ASSERT_TRUE(target);
  (void)InstallStadium(app, *target);
}

std::string joinLines(const std::vector<std::string>& lines, size_t max = 6) {
  std::string out;
  for (size_t i = 0; i < lines.size() && i < max; ++i) out += "  " + lines[i] + "\n";
  if (lines.size() > max) out += "  ... (" + std::to_string(lines.size() - max) + " more)\n";
  return out;
}

// Leftover bytes of an entry's old place that could not be zeroed: unreferenced, harmless to
// the game and to later replacements, and not part of any entry's content.
bool isStrayFreeSpaceByte(const std::string& line) {
  return line.find(": non-zero byte at ") != std::string::npos;
}

struct Outcome {
  std::string wrong;  // empty: whole
  bool strayBytes = false;
  bool asked = false;
};

struct Tally {
  uint64_t runs = 0, whole = 0, stray = 0;
  uint64_t asked = 0;  // runs after which start-up found a record
  std::vector<std::string> broken;
};

const fs::FaultKind kKinds[] = {fs::FaultKind::FailOnce, fs::FaultKind::FailFrom,
                                fs::FaultKind::Stop, fs::FaultKind::Kill};

// Seconds each sweep may take, from TW_CRASH_BUDGET (all four together); 0: every index.
double sweepBudgetSeconds() {
  if (const char* full = std::getenv("TW_CRASH_FULL"); full && std::string(full) == "1") return 0;
  return crashBudgetSeconds() / 4;
}

// The indexes 1..K one fault kind runs at with stride s: every s-th from an offset that differs
// per kind (so the kinds together reach more of them), and K itself.
std::vector<uint64_t> sampledIndexes(uint64_t K, uint64_t stride, size_t kindIndex) {
  std::vector<uint64_t> out;
  const uint64_t offset = stride > 1 ? (kindIndex * stride / 4) % stride : 0;
  for (uint64_t k = 1 + offset; k <= K; k += stride) out.push_back(k);
  if (out.empty() || out.back() != K) out.push_back(K);
  return out;
}

class CrashConsistency : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir();
    const stdfs::path root = dir_->path();
    SandboxOptions options;
    options.localeSource = tw::test::localeSourceDir();
    options.switchStadium = true;
    buildSandboxGame(root / "built", kFifaEdition, options);

    // T0: the game as the first start leaves it (the base package installed).
    Folders t0(root / "t0");
    copyTree(root / "built", t0.root);
    {
      AnsweringHost host;
      auto app = startApp(host, t0);
      ASSERT_TRUE(app);
      ScanLibrary(*app);
      ASSERT_EQ(prepareBasePackage(*app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    }
    // T1: Arena Alpha installed over T0; T2: uninstalled from T1; T3: Dockside Arena installed
    // over T1; Own: T0 with its own content put back (the "restore" way out of an interrupted
    // installation).
    Folders t1(root / "t1"), t2(root / "t2"), t3(root / "t3"), own(root / "own");
    copyTree(t0.root, t1.root);
    (*k_)[Operation::Install] = countOperations(t1, Operation::Install);
    copyTree(t1.root, t2.root);
    (*k_)[Operation::Uninstall] = countOperations(t2, Operation::Uninstall);
    copyTree(t1.root, t3.root);
    (*k_)[Operation::Switch] = countOperations(t3, Operation::Switch);
    copyTree(t0.root, own.root);
    {
      AnsweringHost host;
      auto app = startApp(host, own);
      ASSERT_TRUE(app);
      ScanLibrary(*app);
      ASSERT_EQ(restoreOwnContent(*app, pendingUninstallOf(*app, PendingKind::Restore)),
                UninstallResult::Done);
    }
    *snapshots_ = {
        {"before install", snapshotGame(t0.game)},   {"after install", snapshotGame(t1.game)},
        {"before uninstall", snapshotGame(t1.game)}, {"after uninstall", snapshotGame(t2.game)},
        {"before switch", snapshotGame(t1.game)},    {"after switch", snapshotGame(t3.game)},
        {"own content", snapshotGame(own.game)}};
  }
  static void TearDownTestSuite() { delete dir_; }

  // Runs op without a fault on f (already holding the state before it) and gives K.
  static uint64_t countOperations(const Folders& f, Operation op) {
    AnsweringHost host;
    std::optional<fs::FaultSeam> seam;
    auto app = startApp(host, f);
    if (!app) return 0;
    ScanLibrary(*app);
    (void)prepareBasePackage(*app, BaseInstall::WhenNothingCurrent);
    seam.emplace(fs::FaultKind::CountOnly);
    runOperation(*app, op);
    app.reset();
    return seam->operations();
  }

  // The program on f, cut by (kind, k) while it runs op; nothing is recovered.
  static std::vector<std::string> cutOperation(const Folders& f, Operation op, fs::FaultKind kind,
                                               uint64_t k) {
    AnsweringHost host;
    std::optional<fs::FaultSeam> seam;  // outlives the program: a stopped one writes nothing more
    auto app = startApp(host, f);
    if (!app) return {"the program did not start"};
    ScanLibrary(*app);
    (void)prepareBasePackage(*app, BaseInstall::WhenNothingCurrent);
    seam.emplace(kind, k);
    try {
      runOperation(*app, op);
    } catch (const fs::ProgramStopped&) {
    }
    app.reset();
    return seam->trace();
  }

  // The start-up recovery on f with the given answer, cut by (kind, k) when kind is not
  // CountOnly. Gives the number of file operations it made.
  static uint64_t cutRecovery(const Folders& f, RecoverChoice choice, fs::FaultKind kind,
                              uint64_t k) {
    AnsweringHost host(choice == RecoverChoice::Finish ? Answer::Yes : Answer::No);
    std::optional<fs::FaultSeam> seam;
    auto app = startApp(host, f);
    if (!app) return 0;
    seam.emplace(kind, k);
    try {
      (void)recoverAtStartup(*app);
    } catch (const fs::ProgramStopped&) {
    }
    app.reset();
    return seam->operations();
  }

  // The user starts the program again: start-up asks and recovers. Then the game must be whole.
  static Outcome recoverAndCompare(const Folders& run, Operation op, RecoverChoice choice,
                                   const std::string& where) {
    Outcome outcome;
    {
      AnsweringHost host(choice == RecoverChoice::Finish ? Answer::Yes : Answer::No);
      auto app = startApp(host, run);
      if (!app) return {"the program did not start again"};
      auto result = recoverAtStartup(*app);
      outcome.asked = result.has_value();
      if (result && *result != RecoverResult::Done) {
        outcome.wrong = "recovery failed:\n" + joinLines(host.texts);
        return outcome;
      }
    }
    std::string problems;
    {
      AnsweringHost host;
      auto app = startApp(host, run);
      if (!app) return {"the program did not start after the recovery"};
      if (checkInterruptedOperation(*app)) problems += "a record is still there\n";
    }
    const GameSnapshot actual = snapshotGame(run.game);
    const Scenario scenario = scenarioOf(op);
    std::vector<std::string> acceptable{scenario.before, scenario.after};
    // "Put back the game's own content" is the other answer the user may give.
    if (choice == RecoverChoice::Restore) acceptable.push_back("own content");
    std::vector<std::string> closest;
    for (const auto& name : acceptable) {
      auto diff = diffSnapshots(snapshots_->at(name), actual);
      const size_t all = diff.size();
      std::erase_if(diff, isStrayFreeSpaceByte);
      if (diff.empty()) {
        outcome.wrong = problems;
        outcome.strayBytes = all > 0;
        return outcome;
      }
      if (closest.empty() || diff.size() < closest.size()) {
        closest = diff;
        closest.insert(closest.begin(), "closest to \"" + name + "\":");
      }
    }
    outcome.wrong = problems + where + "\n" + joinLines(closest);
    return outcome;
  }

  // One cut run on a fresh copy of the state before op.
  Outcome cutAndRecover(Operation op, fs::FaultKind kind, uint64_t k, RecoverChoice choice) {
    const stdfs::path root = dir_->path();
    Folders run(root / "run");
    mirrorFolder(root / scenarioOf(op).start, run.root);
    rekeyState(run.root);
    const std::vector<std::string> trace = cutOperation(run, op, kind, k);
    std::string last = trace.empty() ? "" : trace.back();
    if (k > 0 && k <= trace.size()) last = trace[k - 1];
    return recoverAndCompare(run, op, choice, "operation " + last);
  }

  // Every cut is recovered both ways: odd runs finish, even ones restore, and the other way
  // round for the next kind, so each k sees each choice over the kinds.
  static RecoverChoice choiceFor(uint64_t k, fs::FaultKind kind) {
    return ((k + static_cast<uint64_t>(kind)) % 2) ? RecoverChoice::Finish : RecoverChoice::Restore;
  }

  // The stride that keeps runs of about perRun seconds over the kinds within the budget.
  static uint64_t strideFor(uint64_t K, double perRun) {
    const double budget = sweepBudgetSeconds();
    if (budget <= 0 || K == 0) return 1;
    const double allowed = std::max(1.0, budget / std::max(perRun, 0.001));
    return std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(double(K) * 4 / allowed)));
  }

  template <typename RunOne>
  void tally(Operation op, uint64_t K, const std::string& what, RunOne runOne) {
    ASSERT_GT(K, 0u);
    // One timed run sizes the sample: a fault at the last operation, so the whole operation runs.
    const auto t0 = std::chrono::steady_clock::now();
    const Outcome first = runOne(fs::FaultKind::FailOnce, K, choiceFor(K, fs::FaultKind::FailOnce));
    const double perRun =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const uint64_t stride = strideFor(K, perRun);

    std::map<fs::FaultKind, Tally> tallies;
    std::vector<std::vector<uint64_t>> plan;
    for (size_t i = 0; i < std::size(kKinds); ++i) plan.push_back(sampledIndexes(K, stride, i));
    // The kinds take turns, so a sweep that runs out of time (twice its budget, when the
    // machine is slower than the timed run said) has reached every kind alike.
    const double budget = sweepBudgetSeconds();
    uint64_t skipped = 0;
    for (size_t turn = 0;; ++turn) {
      bool any = false;
      for (size_t i = 0; i < std::size(kKinds); ++i) {
        if (turn >= plan[i].size()) continue;
        any = true;
        const fs::FaultKind kind = kKinds[i];
        const uint64_t k = plan[i][turn];
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (budget > 0 && elapsed > 2 * budget) {
          ++skipped;
          continue;
        }
        Tally& t = tallies[kind];
        const RecoverChoice choice = choiceFor(k, kind);
        const Outcome o =
            (kind == fs::FaultKind::FailOnce && k == K) ? first : runOne(kind, k, choice);
        ++t.runs;
        if (o.asked) ++t.asked;
        if (o.wrong.empty()) {
          ++t.whole;
          if (o.strayBytes) ++t.stray;
        } else {
          t.broken.push_back(std::string(fs::faultKindName(kind)) + " at " + std::to_string(k) +
                             " (" + (choice == RecoverChoice::Finish ? "finish" : "restore") +
                             "): " + o.wrong);
        }
      }
      if (!any) break;
    }
    std::ostringstream table;
    table << "\ncrash table, " << what << ": K = " << K;
    if (stride > 1) table << " (every " << stride << "th operation; TW_CRASH_FULL=1 for all)";
    if (skipped > 0) table << " (" << skipped << " planned runs left out: out of time)";
    table << "\n"
          << std::left << std::setw(12) << "operation" << std::setw(12) << "fault" << std::right
          << std::setw(6) << "K" << std::setw(6) << "runs" << std::setw(7) << "whole"
          << std::setw(11) << "recovered" << std::setw(7) << "stray"
          << "\n";
    for (fs::FaultKind kind : kKinds) {
      const Tally& t = tallies[kind];
      table << std::left << std::setw(12) << operationName(op) << std::setw(12)
            << fs::faultKindName(kind) << std::right << std::setw(6) << K << std::setw(6) << t.runs
            << std::setw(7) << t.whole << std::setw(11) << t.asked << std::setw(7) << t.stray
            << "\n";
    }
    std::cout << table.str() << std::flush;
    for (fs::FaultKind kind : kKinds) {
      const Tally& t = tallies[kind];
      EXPECT_EQ(t.whole, t.runs) << operationName(op) << ", " << fs::faultKindName(kind) << ": "
                                 << t.broken.size() << " broken runs, first:\n"
                                 << (t.broken.empty() ? "" : t.broken.front())
                                 << (t.broken.size() > 1 ? "\n" + t.broken[1] : "");
    }
  }

  void sweep(Operation op) {
    const uint64_t K = k_->at(op);
    const std::string what =
        std::string(operationName(op)) + " (" +
        (op == Operation::Install ? std::string(kStadium) + " over the base package"
         : op == Operation::Switch
             ? std::string(kStadium) + " -> " + std::string(kSwitchStadiumName)
             : std::string("of ") + std::string(kStadium)) +
        ")";
    tally(op, K, what, [&](fs::FaultKind kind, uint64_t k, RecoverChoice choice) {
      return cutAndRecover(op, kind, k, choice);
    });
  }

  static ScratchDir* dir_;
  static std::map<std::string, GameSnapshot>* snapshots_;
  static std::map<Operation, uint64_t>* k_;
};

ScratchDir* CrashConsistency::dir_ = nullptr;
std::map<std::string, GameSnapshot>* CrashConsistency::snapshots_ =
    new std::map<std::string, GameSnapshot>;
std::map<Operation, uint64_t>* CrashConsistency::k_ = new std::map<Operation, uint64_t>;

TEST_F(CrashConsistency, ReferenceStatesDiffer) {
  // The sweep means something only when the operation changes what the comparison looks at.
  for (Operation op : {Operation::Install, Operation::Switch, Operation::Uninstall}) {
    const Scenario s = scenarioOf(op);
    EXPECT_FALSE(diffSnapshots(snapshots_->at(s.before), snapshots_->at(s.after)).empty())
        << operationName(op);
  }
  // The switch writes into a folder the game did not have, and leaves places Arena Alpha wrote.
  const auto diff = diffSnapshots(snapshots_->at("before switch"), snapshots_->at("after switch"));
  EXPECT_TRUE(std::any_of(diff.begin(), diff.end(), [](const std::string& line) {
    return line.find("unexpected file data/dockside/banners/flag.txt") != std::string::npos;
  })) << joinLines(diff, 40);
}

TEST_F(CrashConsistency, InstallCutAtEveryOperation) {
  sweep(Operation::Install);
}

TEST_F(CrashConsistency, SwitchCutAtEveryOperation) {
  sweep(Operation::Switch);
}

TEST_F(CrashConsistency, UninstallCutAtEveryOperation) {
  sweep(Operation::Uninstall);
}

// The recovery of an interrupted switch is itself cut. The switch is killed at a few operations
// spread over it (the program dies, everything written so far stays); the recovery at the next
// start is then cut at its own operations, and the start after that must end the work whole.
TEST_F(CrashConsistency, RecoveryOfASwitchCutAtEveryOperation) {
  const stdfs::path root = dir_->path();
  const uint64_t K = k_->at(Operation::Switch);
  ASSERT_GT(K, 0u);
  // Interrupted states to recover from: kills at quarter points of the switch.
  std::vector<uint64_t> firstCuts;
  for (uint64_t q = 1; q <= 4; ++q) firstCuts.push_back(std::max<uint64_t>(1, K * q / 5));
  struct Interrupted {
    stdfs::path saved;  // the game and app folders as the killed switch left them
    uint64_t at;
    RecoverChoice choice;
    uint64_t K;  // operations of its recovery
  };
  std::vector<Interrupted> states;
  for (size_t i = 0; i < firstCuts.size(); ++i) {
    const stdfs::path saved = root / ("cut" + std::to_string(i));
    Folders cut(saved);
    copyTree(root / "t1", cut.root);
    cutOperation(cut, Operation::Switch, fs::FaultKind::Kill, firstCuts[i]);
    Folders probe(root / "probe");
    copyTree(saved, probe.root);
    const RecoverChoice choice = i % 2 ? RecoverChoice::Restore : RecoverChoice::Finish;
    const uint64_t recoveryOps = cutRecovery(probe, choice, fs::FaultKind::CountOnly, 0);
    if (recoveryOps > 0) states.push_back({saved, firstCuts[i], choice, recoveryOps});
  }
  ASSERT_FALSE(states.empty()) << "no killed switch left anything to recover";
  std::cout << "\nrecovery sweep: the switch killed at";
  for (const auto& s : states)
    std::cout << " " << s.at
              << " (recovery: " << (s.choice == RecoverChoice::Finish ? "finish" : "restore")
              << ", K = " << s.K << ")";
  std::cout << "\n";
  // One sweep over (interrupted state, k) pairs, numbered 1..sum of K.
  uint64_t total = 0;
  for (const auto& s : states) total += s.K;
  tally(Operation::Recovery, total, "recovery of a killed switch, cut again",
        [&](fs::FaultKind kind, uint64_t n, RecoverChoice) {
          size_t i = 0;
          while (n > states[i].K) n -= states[i++].K;
          Folders run(root / "run");
          mirrorFolder(states[i].saved, run.root);
          rekeyState(run.root);
          cutRecovery(run, states[i].choice, kind, n);
          // The user starts again and gives the same answer.
          return recoverAndCompare(run, Operation::Recovery, states[i].choice,
                                   "switch killed at " + std::to_string(states[i].at) +
                                       ", recovery cut at " + std::to_string(n));
        });
}

// Cut recoveries that once ended in neither state: a recovery whose reading of the record fails
// (it must change nothing and leave the record, so the next start does what was asked), and
// restores cut late, after the loose files and folders the switch added were removed.
TEST_F(CrashConsistency, RecoveryCutAtKnownHardPoints) {
  const stdfs::path root = dir_->path();
  const uint64_t K = k_->at(Operation::Switch);
  ASSERT_GT(K, 0u);
  struct Case {
    uint64_t killedAt;  // the switch is killed before this operation
    RecoverChoice choice;
    fs::FaultKind kind;
    int64_t cutAt;  // > 0: from the recovery's start; <= 0: back from its last operation
  };
  // Early in the switch, past the check before its first change.
  const uint64_t killed = std::max<uint64_t>(1, K * 3 / 10);
  const Case cases[] = {
      {killed, RecoverChoice::Finish, fs::FaultKind::FailOnce, 1},
      {killed, RecoverChoice::Finish, fs::FaultKind::FailFrom, 1},
      {killed, RecoverChoice::Restore, fs::FaultKind::FailOnce, 1},
      {killed, RecoverChoice::Finish, fs::FaultKind::FailOnce, 3},
      {K * 2 / 5, RecoverChoice::Restore, fs::FaultKind::FailOnce, 42},
      {killed, RecoverChoice::Restore, fs::FaultKind::FailFrom, 1},
      {killed, RecoverChoice::Restore, fs::FaultKind::FailOnce, 2},
      {killed, RecoverChoice::Restore, fs::FaultKind::FailOnce, -2},
      {killed, RecoverChoice::Restore, fs::FaultKind::Stop, -2},
      {killed, RecoverChoice::Restore, fs::FaultKind::Kill, -4},
      {killed, RecoverChoice::Restore, fs::FaultKind::FailFrom, -8},
      {K * 4 / 5, RecoverChoice::Restore, fs::FaultKind::FailOnce, 1},
      {K * 4 / 5, RecoverChoice::Restore, fs::FaultKind::Stop, -1},
  };
  Folders cut(root / "hard-cut");
  uint64_t cutFor = 0;
  for (const Case& c : cases) {
    if (cutFor != c.killedAt) {
      copyTree(root / "t1", cut.root);
      cutOperation(cut, Operation::Switch, fs::FaultKind::Kill, c.killedAt);
      cutFor = c.killedAt;
    }
    Folders probe(root / "probe");
    copyTree(cut.root, probe.root);
    const uint64_t ops = cutRecovery(probe, c.choice, fs::FaultKind::CountOnly, 0);
    ASSERT_GT(ops, 8u);
    const uint64_t at = c.cutAt > 0 ? uint64_t(c.cutAt) : ops + uint64_t(c.cutAt);
    Folders run(root / "run");
    copyTree(cut.root, run.root);
    cutRecovery(run, c.choice, c.kind, at);
    const std::string where = std::string(fs::faultKindName(c.kind)) + " at " + std::to_string(at) +
                              " of " + std::to_string(ops) + ": switch killed at " +
                              std::to_string(c.killedAt);
    const Outcome o = recoverAndCompare(run, Operation::Recovery, c.choice, where);
    EXPECT_TRUE(o.wrong.empty()) << where << "\n" << o.wrong;
  }
}

}  // namespace
}  // namespace tw::test
