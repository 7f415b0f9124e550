// Crash consistency: one installation and one uninstall on the sandbox game (archives of all three
// kinds, loose files, the FAT index, the language and main databases), cut at every one of their
// file operations in three ways: the operation fails once, it and every later one fail (a full
// disk), the program stops there with its unflushed changes lost (a power cut), or it is killed
// there (everything written so far stays). After each cut the program
// is started again as a user would: start-up finds the record of the operation under way and
// finishes it (Yes) or puts the game's own content back (No). Then the game must hold, byte for
// byte, what it held before the operation or what it holds after it (every archive entry, loose
// file, the FAT index and the databases), with no record left.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/game_session.h"
#include "core/install.h"
#include "core/library.h"
#include "core/main_steps.h"
#include "core/operation_record.h"
#include "core/startup.h"
#include "core/uninstall.h"
#include "platform/fault_seam.h"
#include "platform/file_io.h"
#include "platform/settings_store.h"
#include "sandbox/game_snapshot.h"
#include "sandbox/sandbox_game.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

namespace stdfs = std::filesystem;

// Records every message; answers Yes/No questions with the answer given, everything else with OK.
class AnsweringHost : public Host {
 public:
  explicit AnsweringHost(Answer yesNo = Answer::No) : yesNo_(yesNo) {}
  Answer message(Icon, Buttons buttons, std::string_view, std::string_view text) override {
    texts.emplace_back(text);
    if (buttons == Buttons::YesNo) {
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
  const stdfs::path& path() const { return path_; }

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
  if (RunStartup(*app, options, GameFileHooks()) != StartupResult::Ready) return nullptr;
  return app;
}

void copyTree(const stdfs::path& from, const stdfs::path& to) {
  std::error_code ec;
  stdfs::remove_all(to, ec);
  stdfs::copy(from, to, stdfs::copy_options::recursive);
}

enum class Operation { Install, Uninstall };
const char* operationName(Operation op) {
  return op == Operation::Install ? "install" : "uninstall";
}
constexpr std::string_view kStadium = "Arena Alpha";

// The operation on a started program. Throws ProgramStopped when the seam stops the program.
void runOperation(App& app, Operation op) {
  if (op == Operation::Install) {
    StadiumEntryRef target;
    for (const auto& e : app.Stadiums)
      if (e->Name == kStadium) target = e;
    ASSERT_TRUE(target);
    InstallStadium(app, *target);
  } else {
    Uninstall(app);
  }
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

class CrashConsistency : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir();
    const stdfs::path root = dir_->path();
    SandboxOptions options;
    options.localeSource = TW_LOCALE_SOURCE;
    BuildSandboxGame(root / "built", kFifaEdition, options);

    // T0: the game as the first start leaves it (the base package installed).
    Folders t0(root / "t0");
    copyTree(root / "built", t0.root);
    {
      AnsweringHost host;
      auto app = startApp(host, t0);
      ASSERT_TRUE(app);
      ASSERT_EQ(ScanLibrary(*app, false), ScanResult::Ready);
    }
    // T1: Arena Alpha installed over T0; T2: uninstalled from T1; Own: T0 with its own content
    // put back (the "restore" way out of an interrupted installation).
    Folders t1(root / "t1"), t2(root / "t2"), own(root / "own");
    copyTree(t0.root, t1.root);
    kInstall_ = countOperations(t1, Operation::Install);
    copyTree(t1.root, t2.root);
    kUninstall_ = countOperations(t2, Operation::Uninstall);
    copyTree(t0.root, own.root);
    {
      AnsweringHost host;
      auto app = startApp(host, own);
      ASSERT_TRUE(app);
      ScanLibrary(*app, true);
      ASSERT_EQ(RestoreOwnContent(*app, PendingUninstallOf(*app, PendingKind::Restore)),
                UninstallResult::Done);
    }
    snapshots_ = new std::map<std::string, GameSnapshot>{{"before install", SnapshotGame(t0.game)},
                                                         {"after install", SnapshotGame(t1.game)},
                                                         {"after uninstall", SnapshotGame(t2.game)},
                                                         {"own content", SnapshotGame(own.game)}};
  }
  static void TearDownTestSuite() {
    delete snapshots_;
    delete dir_;
  }

  // Runs op without a fault on f (already holding the state before it) and gives K.
  static uint64_t countOperations(const Folders& f, Operation op) {
    AnsweringHost host;
    std::optional<fs::FaultSeam> seam;
    auto app = startApp(host, f);
    if (!app) return 0;
    ScanLibrary(*app, false);
    seam.emplace(fs::FaultKind::CountOnly);
    runOperation(*app, op);
    app.reset();
    return seam->operations();
  }

  // One cut run on a fresh copy of the state before op. Gives a description of what is wrong
  // (empty when the game is whole).
  Outcome cutAndRecover(Operation op, fs::FaultKind kind, uint64_t k, RecoverChoice choice) {
    Outcome outcome;
    const stdfs::path root = dir_->path();
    Folders run(root / "run");
    copyTree(root / (op == Operation::Install ? "t0" : "t1"), run.root);
    std::vector<std::string> trace;
    {
      AnsweringHost host;
      std::optional<fs::FaultSeam> seam;  // outlives the program: a stopped one writes nothing more
      auto app = startApp(host, run);
      if (!app) return {"the program did not start"};
      ScanLibrary(*app, false);
      seam.emplace(kind, k);
      try {
        runOperation(*app, op);
      } catch (const fs::ProgramStopped&) {
      }
      app.reset();
      trace = seam->trace();
    }
    // The user starts the program again; start-up asks and recovers.
    {
      AnsweringHost host(choice == RecoverChoice::Finish ? Answer::Yes : Answer::No);
      auto app = startApp(host, run);
      if (!app) return {"the program did not start again"};
      auto result = RecoverAtStartup(*app);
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
      if (CheckInterruptedOperation(*app)) problems += "a record is still there\n";
    }
    const GameSnapshot actual = SnapshotGame(run.game);
    const std::vector<std::string> acceptable =
        op == Operation::Install
            ? std::vector<std::string>{"before install", "after install", "own content"}
            : std::vector<std::string>{"after install", "after uninstall"};
    std::vector<std::string> closest;
    for (const auto& name : acceptable) {
      auto diff = DiffSnapshots(snapshots_->at(name), actual);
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
    std::string last = trace.empty() ? "" : trace.back();
    if (k > 0 && k <= trace.size()) last = trace[k - 1];
    outcome.wrong = problems + "operation " + last + "\n" + joinLines(closest);
    return outcome;
  }

  // Every k by default. TW_CRASH_STRIDE=n cuts at every n-th operation only: under Wine each
  // file operation costs a trip to the Wine server, and the Windows stage sets it to keep CI's
  // time (the cuts still cover every kind of operation and both recovery choices).
  static uint64_t stride() {
    const char* v = std::getenv("TW_CRASH_STRIDE");
    const long n = v ? std::strtol(v, nullptr, 10) : 1;
    return n > 1 ? uint64_t(n) : 1;
  }

  void sweep(Operation op, uint64_t K) {
    ASSERT_GT(K, 0u);
    const fs::FaultKind kinds[] = {fs::FaultKind::FailOnce, fs::FaultKind::FailFrom,
                                   fs::FaultKind::Stop, fs::FaultKind::Kill};
    std::map<fs::FaultKind, Tally> tallies;
    for (fs::FaultKind kind : kinds) {
      Tally& t = tallies[kind];
      for (uint64_t k = 1; k <= K; k += stride()) {
        // Every cut is recovered both ways: odd runs finish, even ones restore, and the other
        // way round for the next kind, so each k sees each choice over the three kinds.
        const RecoverChoice choice = ((k + static_cast<uint64_t>(kind)) % 2)
                                         ? RecoverChoice::Finish
                                         : RecoverChoice::Restore;
        const Outcome o = cutAndRecover(op, kind, k, choice);
        const std::string& wrong = o.wrong;
        ++t.runs;
        if (o.asked) ++t.asked;
        if (wrong.empty()) {
          ++t.whole;
          if (o.strayBytes) ++t.stray;
        } else {
          t.broken.push_back(std::string(fs::faultKindName(kind)) + " at " + std::to_string(k) +
                             " (" + (choice == RecoverChoice::Finish ? "finish" : "restore") +
                             "): " + wrong);
        }
      }
    }
    std::ostringstream table;
    table << "\ncrash consistency, " << operationName(op) << " of " << kStadium << ": K = " << K
          << "\n"
          << std::left << std::setw(16) << "fault" << std::right << std::setw(6) << "runs"
          << std::setw(8) << "whole" << std::setw(12) << "recovered" << std::setw(14)
          << "stray bytes"
          << "\n";
    for (fs::FaultKind kind : kinds) {
      const Tally& t = tallies[kind];
      table << std::left << std::setw(16) << fs::faultKindName(kind) << std::right << std::setw(6)
            << t.runs << std::setw(8) << t.whole << std::setw(12) << t.asked << std::setw(14)
            << t.stray << "\n";
    }
    std::cout << table.str() << std::flush;
    for (fs::FaultKind kind : kinds) {
      const Tally& t = tallies[kind];
      EXPECT_EQ(t.whole, t.runs) << fs::faultKindName(kind) << ": " << t.broken.size()
                                 << " broken runs, first:\n"
                                 << (t.broken.empty() ? "" : t.broken.front())
                                 << (t.broken.size() > 1 ? "\n" + t.broken[1] : "");
    }
  }

  static ScratchDir* dir_;
  static std::map<std::string, GameSnapshot>* snapshots_;
  static uint64_t kInstall_, kUninstall_;
};

ScratchDir* CrashConsistency::dir_ = nullptr;
std::map<std::string, GameSnapshot>* CrashConsistency::snapshots_ = nullptr;
uint64_t CrashConsistency::kInstall_ = 0;
uint64_t CrashConsistency::kUninstall_ = 0;

TEST_F(CrashConsistency, ReferenceStatesDiffer) {
  // The sweep means something only when the operation changes what the comparison looks at.
  EXPECT_FALSE(
      DiffSnapshots(snapshots_->at("before install"), snapshots_->at("after install")).empty());
  EXPECT_FALSE(
      DiffSnapshots(snapshots_->at("after install"), snapshots_->at("after uninstall")).empty());
}

TEST_F(CrashConsistency, InstallCutAtEveryOperation) {
  sweep(Operation::Install, kInstall_);
}

TEST_F(CrashConsistency, UninstallCutAtEveryOperation) {
  sweep(Operation::Uninstall, kUninstall_);
}

}  // namespace
}  // namespace tw::test
