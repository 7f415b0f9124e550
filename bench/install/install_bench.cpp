// Installing a stadium that writes 200 MB into plain archive entries and 20 MB into loose files
// (the sandbox game's "Arena Alpha" at benchmark size), against copying the same number of bytes
// with the operating system's copy (std::filesystem::copy_file, then fsync) in the same run.
//
// The first installation also runs its floor: the device work it cannot avoid, done with plain
// system calls on files of the same sizes (floor_ratio: that against the copy; over_floor: the
// installation against it). The old content of the places is copied into a new file, which is
// flushed; then the new data goes into an archive-sized file where the placement puts it (the
// larger entry behind the others, the smaller one where the larger lay), the old ranges are
// cleared with the same fallocate, the loose files are written beside, flushed and renamed, and
// the archive is flushed.
//
// The sandbox is built by a child process, so the peak memory reported is the installation's
// own: the high-water mark is reset before each installation and read with getrusage afterwards.
//
//   ./install_bench [--benchmark_repetitions=N]   (TW_BENCH_DIR: where to build, default /tmp)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "core/library/library.h"
#include "core/operations/install.h"
#include "core/operations/uninstall.h"
#include "core/program/game_session.h"
#include "platform/file_io.h"
#include "platform/settings_store.h"
#include "sandbox/sandbox_game.h"

namespace {

namespace stdfs = std::filesystem;
constexpr uint64_t kArchiveBytes = 200ull << 20;
constexpr uint64_t kLooseBytes = 20ull << 20;

class SilentHost : public tw::Host {
 public:
  tw::Answer message(tw::Icon, tw::Buttons, std::string_view, std::string_view text) override {
    std::cerr << "message: " << text << '\n';
    return tw::Answer::Ok;
  }
  void pumpEvents() override {}
};

stdfs::path benchRoot() {
  const char* base = std::getenv("TW_BENCH_DIR");
  return stdfs::path(base && *base ? base : "/tmp") /
         ("tw-install-bench-" + std::to_string(::getpid()));
}

// Builds the sandbox in a child process; the parent never holds its contents.
bool buildSandbox(const stdfs::path& root) {
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    try {
      tw::SandboxOptions options;
      options.archiveBytes = kArchiveBytes;
      options.looseBytes = kLooseBytes;
      options.benchSwitchStadiums = true;
      tw::buildSandboxGame(root, tw::kFifaEdition, options);
    } catch (const std::exception& e) {
      std::cerr << e.what() << '\n';
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void resetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

double peakMemoryMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

bool fsyncFile(const stdfs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

struct Fixture {
  stdfs::path root = benchRoot();
  SilentHost host;
  std::unique_ptr<tw::App> app;
  stdfs::path copySource[2];
  bool ready = false;

  Fixture() {
    stdfs::remove_all(root);
    if (!buildSandbox(root)) return;
    newApp();
    // The sources of the plain copy: files of the sizes the stadium writes.
    for (int i = 0; i < 2; ++i) {
      copySource[i] = root / (i == 0 ? "copy_archive.bin" : "copy_loose.bin");
      tw::Bytes bytes(i == 0 ? kArchiveBytes : kLooseBytes, static_cast<uint8_t>(0x5A + i));
      for (size_t k = 0; k < bytes.size(); k += 4096) bytes[k] = static_cast<uint8_t>(k >> 12);
      if (!tw::fs::writeFileAtomic(copySource[i], bytes)) return;
    }
    ready = true;
  }
  ~Fixture() {
    app.reset();
    std::error_code ec;
    stdfs::remove_all(root, ec);
  }
  void newApp() {
    app = std::make_unique<tw::App>(host, tw::kFifaEdition,
                                    std::make_unique<tw::IniSettingsStore>(root / "settings.ini"));
    app->paths.AppPath = root / "app";
    app->paths.BackupPath = app->paths.AppPath / std::string(tw::kFifaEdition.BackupFileName);
    app->paths.GamePath = root / "game";
    tw::openGameFiles(*app);
    tw::ScanLibrary(*app);
  }
  tw::StadiumEntryRef find(const std::string& name) {
    for (const auto& s : app->library.Stadiums)
      if (s->Name == name) return s;
    return nullptr;
  }
  // The floor's files: the archive as the game holds it (the two original entries, each half of
  // kArchiveBytes) and the two loose files (each half of kLooseBytes), written afresh before each
  // run and not timed.
  bool prepareFloor() {
    const stdfs::path dir = root / "floor";
    std::error_code ec;
    stdfs::remove_all(dir, ec);
    stdfs::create_directories(dir);
    stdfs::copy_file(copySource[0], dir / "archive.big");
    const uint64_t half = kLooseBytes / 2;
    for (const char* name : {"net.fsh", "crowd.dat"}) {
      const int from = ::open(copySource[1].c_str(), O_RDONLY | O_CLOEXEC);
      const int to = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      const bool ok = from >= 0 && to >= 0 && copyAll(from, 0, to, 0, half) && ::fsync(to) == 0;
      ::close(from);
      ::close(to);
      if (!ok) return false;
    }
    if (!fsyncFile(dir / "archive.big")) return false;
    // The blocks of the last run's files, freed above, are let go (and discarded) by the journal
    // now, not during the timed part.
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folder >= 0 && ::syncfs(folder) == 0;
    if (folder >= 0) ::close(folder);
    return synced;
  }
  static bool copyAll(int from, off_t fromAt, int to, off_t toAt, uint64_t length) {
    while (length > 0) {
      const ssize_t n = ::copy_file_range(from, &fromAt, to, &toAt, length, 0);
      if (n <= 0) return false;
      length -= uint64_t(n);
    }
    return true;
  }
  // The timed floor; a negative value when a call failed.
  double floorSeconds() {
    const stdfs::path dir = root / "floor";
    const uint64_t oldEntry = kArchiveBytes / 2;
    const uint64_t newLarge = kArchiveBytes * 3 / 5, newSmall = kArchiveBytes - newLarge;
    const uint64_t oldLoose = kLooseBytes / 2;
    const uint64_t newLoose[2] = {kLooseBytes * 7 / 10, kLooseBytes - kLooseBytes * 7 / 10};
    const char* looseNames[2] = {"net.fsh", "crowd.dat"};
    auto start = std::chrono::steady_clock::now();
    const int archive = ::open((dir / "archive.big").c_str(), O_RDWR | O_CLOEXEC);
    const int package = ::open(copySource[0].c_str(), O_RDONLY | O_CLOEXEC);
    const int packageLoose = ::open(copySource[1].c_str(), O_RDONLY | O_CLOEXEC);
    const int backup =
        ::open((dir / "backup.tmp").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool ok = archive >= 0 && package >= 0 && packageLoose >= 0 && backup >= 0;
    // The backup: the old content of every place, flushed, then renamed into its place.
    ok = ok && copyAll(archive, 0, backup, 0, 2 * oldEntry);
    for (int k = 0; ok && k < 2; ++k) {
      const int loose = ::open((dir / looseNames[k]).c_str(), O_RDONLY | O_CLOEXEC);
      ok = loose >= 0 && copyAll(loose, 0, backup, off_t(2 * oldEntry + k * oldLoose), oldLoose);
      if (loose >= 0) ::close(loose);
    }
    ok = ok && ::fsync(backup) == 0 &&
         ::rename((dir / "backup.tmp").c_str(), (dir / "backup.pkg").c_str()) == 0;
    // The archive: the larger entry behind the others, its old range cleared, the smaller entry
    // where the larger lay, its own old range cleared.
    const int zero = FALLOC_FL_ZERO_RANGE | FALLOC_FL_KEEP_SIZE;
    ok = ok && copyAll(package, 0, archive, off_t(2 * oldEntry), newLarge) &&
         ::fallocate(archive, zero, 0, off_t(oldEntry)) == 0 &&
         copyAll(package, off_t(newLarge), archive, 0, newSmall) &&
         ::fallocate(archive, zero, off_t(oldEntry), off_t(oldEntry)) == 0;
    // The loose files, each written beside, flushed and renamed over the old one.
    for (int k = 0; ok && k < 2; ++k) {
      const stdfs::path temp = dir / (std::string(looseNames[k]) + ".tmp");
      const int loose = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      ok = loose >= 0 &&
           copyAll(packageLoose, k == 0 ? 0 : off_t(newLoose[0]), loose, 0, newLoose[k]) &&
           ::fsync(loose) == 0 && ::rename(temp.c_str(), (dir / looseNames[k]).c_str()) == 0;
      if (loose >= 0) ::close(loose);
    }
    ok = ok && ::fsync(archive) == 0;
    for (int fd : {archive, package, packageLoose, backup})
      if (fd >= 0) ::close(fd);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? seconds : -1.0;
  }
  double copySeconds() {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 2; ++i) {
      stdfs::path target = root / ("copied_" + std::to_string(i) + ".bin");
      stdfs::copy_file(copySource[i], target, stdfs::copy_options::overwrite_existing);
      fsyncFile(target);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// One installation, timed alone; peak rises to its memory high-water mark. Negative when the
// installation did not complete.
double timedInstall(Fixture& f, tw::CStadiumEntry& stadium, double& peak) {
  resetPeakMemory();
  auto start = std::chrono::steady_clock::now();
  const tw::InstallResult result = tw::InstallStadium(*f.app, stadium);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  peak = std::max(peak, peakMemoryMiB());
  return result == tw::InstallResult::Done ? seconds : -1.0;
}

// One installation per iteration. first: the first installation (the game as it was, no backup;
// an uninstall, not timed, gets it there); otherwise the stadium is installed over itself, which
// also restores the previous backup first.
void runInstall(benchmark::State& state, bool first) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("the sandbox could not be built");
    return;
  }
  double installTotal = 0, copyTotal = 0, floorTotal = 0, peak = 0;
  for (auto _ : state) {
    if (first) {
      f.newApp();
      if (f.find("Estadio Base") && stdfs::exists(f.app->paths.BackupPath)) tw::Uninstall(*f.app);
      f.newApp();
    } else if (!stdfs::exists(f.app->paths.BackupPath)) {
      tw::InstallStadium(*f.app, *f.find("Arena Alpha"));
    }
    const double seconds = timedInstall(f, *f.find("Arena Alpha"), peak);
    if (seconds < 0) {
      state.SkipWithError("the installation did not complete");
      return;
    }
    state.SetIterationTime(seconds);
    installTotal += seconds;
    copyTotal += f.copySeconds();
    if (first) {
      const double floor = f.prepareFloor() ? f.floorSeconds() : -1.0;
      if (floor < 0) {
        state.SkipWithError("the floor's system calls failed");
        return;
      }
      floorTotal += floor;
    }
  }
  state.counters["copy_s"] = copyTotal / double(state.iterations());
  state.counters["ratio"] = installTotal / copyTotal;
  if (first) {
    state.counters["floor_s"] = floorTotal / double(state.iterations());
    state.counters["floor_ratio"] = floorTotal / copyTotal;
    state.counters["over_floor"] = installTotal / floorTotal;
  }
  state.counters["peak_MiB"] = peak;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArchiveBytes + kLooseBytes));
}

// The backup file's identity: a file kept has the same inode and modification time; a new backup
// is written beside and renamed over the old one, which is still there then, so its inode differs.
struct FileIdentity {
  ino_t inode = 0;
  int64_t modifiedNs = -1;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const stdfs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {info.st_ino, int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// A switch between two different stadiums of the same size, alternating Arena Alpha -> other ->
// Arena Alpha ... and timing each switch (the restore of the old stadium's backup, the new backup
// or the check that the old one holds it, the new data). samePlaces: the other stadium is Arena
// Beta (Alpha's places and script, other bytes), so the old backup can be kept; otherwise Arena
// Gamma (one place more), which needs a new backup. backup_kept: the share of switches after
// which the backup file was the one before, checked outside the timing, so the figure says which
// path it measured.
void runSwitch(benchmark::State& state, bool samePlaces) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("the sandbox could not be built");
    return;
  }
  tw::StadiumEntryRef alpha = f.find("Arena Alpha");
  tw::StadiumEntryRef other =
      f.find(std::string(samePlaces ? tw::kBenchBetaName : tw::kBenchGammaName));
  if (!alpha || !other) {
    state.SkipWithError("the library lacks the stadiums to switch between");
    return;
  }
  // Arena Alpha installed, not timed: every timed installation below is a switch.
  if (tw::InstallStadium(*f.app, *alpha) != tw::InstallResult::Done) {
    state.SkipWithError("the installation did not complete");
    return;
  }
  bool toOther = true;
  double installTotal = 0, copyTotal = 0, peak = 0;
  int64_t kept = 0;
  for (auto _ : state) {
    const FileIdentity before = identityOf(f.app->paths.BackupPath);
    const double seconds = timedInstall(f, toOther ? *other : *alpha, peak);
    if (seconds < 0) {
      state.SkipWithError("the switch did not complete");
      return;
    }
    const FileIdentity after = identityOf(f.app->paths.BackupPath);
    if (after.modifiedNs < 0) {
      state.SkipWithError("no backup file after the switch");
      return;
    }
    if (before == after) ++kept;
    toOther = !toOther;
    state.SetIterationTime(seconds);
    installTotal += seconds;
    copyTotal += f.copySeconds();
  }
  state.counters["copy_s"] = copyTotal / double(state.iterations());
  state.counters["ratio"] = installTotal / copyTotal;
  state.counters["backup_kept"] = double(kept) / double(state.iterations());
  state.counters["peak_MiB"] = peak;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArchiveBytes + kLooseBytes));
}

void BM_FirstInstall(benchmark::State& state) {
  runInstall(state, true);
}
void BM_ReinstallOverBackup(benchmark::State& state) {
  runInstall(state, false);
}
void BM_SwitchToAnotherStadium(benchmark::State& state) {
  runSwitch(state, state.range(0) != 0);
}

BENCHMARK(BM_FirstInstall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReinstallOverBackup)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchToAnotherStadium)
    ->ArgName("same_places")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
