/*
 * Checks the game, its folders, the backup and the library, and gives the findings as a list of
 * lines with a level, a topic, a text and, for warnings and errors, a fix. runHealthCheck makes a
 * Checks object for one run; its private methods append to the shared lines_ through ok, warn and
 * error, and run() moves the list out. A bad finding does not end the run: the later methods still
 * add their lines, except that those which read the game's files are passed over when no game
 * folder is known.
 */
#include "core/inspection/doctor.h"

#include <algorithm>
#include <set>

#include "archives/big.h"
#include "archives/fat.h"
#include "core/game/script_ops.h"
#include "core/inspection/plan.h"
#include "core/program/settings.h"
#include "core/state/absent_places.h"
#include "core/state/game_location.h"
#include "core/state/operation_record.h"
#include "database/stadium_db.h"
#include "packages/pkg_reader.h"
#include "platform/game_discovery.h"
#include "platform/game_folder_lock.h"
#include "platform/game_install.h"
#include "platform/game_path.h"
#include "platform/instance_lock.h"
#include "platform/wine_host.h"

namespace tw {

namespace {

// Who holds a game folder's lock, for the report.
std::string gameLockHolderText(const std::filesystem::path& gameFolder) {
  const std::string game = "the game in " + gameFolder.string();
  const std::optional<GameLockHolder> holder = gameFolderLockHolder(gameFolder);
  // The lock was found held before this call, but its holder may not be known; the text then names
  // no process.
  if (!holder) return "another program is changing " + game;
  const std::string process = "(process " + std::to_string(holder->processId) + ")";
  switch (holder->kind()) {
    case GameLockHolder::Kind::CommandLine:
      return "the command line of Turfwright " + process + " is changing " + game;
    case GameLockHolder::Kind::WindowProgram:
      return "a window program of Turfwright " + process + " has " + game + " open";
    // Leaves the switch for the last return, which names the program since it is neither of the
    // two kinds above.
    case GameLockHolder::Kind::Other:
      break;
  }
  return "another program, " + holder->program + " " + process + ", holds " + game;
}

class Checks {
 public:
  explicit Checks(App& app) : app_(app) {}

  // The order of the calls is the order of the report. edition() and gameFiles() use GamePath
  // without testing it, so the test is made here; the other methods deal with an empty GamePath
  // themselves. lines_ is moved out at the end, so call this once per object.
  std::vector<CheckLine> run() {
    game();
    if (!app_.paths.GamePath.empty()) edition();
    writable();
    space();
    wine();
    locks();
    backup();
    if (!app_.paths.GamePath.empty()) gameFiles();
    library();
    return std::move(lines_);
  }

 private:
  void ok(std::string topic, std::string text) {
    lines_.push_back({CheckLevel::Ok, std::move(topic), std::move(text), {}});
  }
  void warn(std::string topic, std::string text, std::string fix) {
    lines_.push_back({CheckLevel::Warning, std::move(topic), std::move(text), std::move(fix)});
  }
  void error(std::string topic, std::string text, std::string fix) {
    lines_.push_back({CheckLevel::Error, std::move(topic), std::move(text), std::move(fix)});
  }

  // Adds exactly one line: the error when there is no game folder, otherwise the folder with the
  // way it was found.
  void game() {
    if (app_.paths.GamePath.empty()) {
      error("game",
            app_.language.GameTitle + " was not found (" +
                std::to_string(app_.paths.gameSearchSteps.size()) + " places looked at)",
            "give the game's folder with --game-dir DIR (see `turfwright status` for where it "
            "was looked for)");
      return;
    }
    // How the copy in use was found: the first place that led to it.
    std::string how = "given";
    // "given" stays when the folder in use is not among the found games or has no search step
    // recorded.
    const std::vector<FoundGame>& games = app_.paths.foundGames;
    const auto used = std::find_if(games.begin(), games.end(), [&](const FoundGame& game) {
      return game.gameDir == app_.paths.GamePath;
    });
    if (used != games.end() && !used->steps.empty()) {
      // steps holds indexes into gameSearchSteps, not the steps themselves: with steps {2, 5} the
      // text comes from gameSearchSteps[2]. The test for an empty list above must stay, as front()
      // needs an element.
      const SearchStep& step = app_.paths.gameSearchSteps[used->steps.front()];
      switch (step.source) {
        case SearchSource::Override:
          how = "given with --game-dir or TURFWRIGHT_GAME_DIR";
          break;
        case SearchSource::Remembered:
          how = "the folder chosen before";
          break;
        case SearchSource::Registry:
          how = "the registry";
          break;
        case SearchSource::Prefix:
          how = describeSearchPlace(step);
          break;
      }
    }
    if (games.size() > 1)
      how += "; " + std::to_string(games.size()) + " copies found, see `turfwright games`";
    ok("game", app_.paths.GamePath.string() + " (" + how + ")");
  }

  void edition() {
    const EditionProfile& mine = app_.edition();
    // The edition this program is not running as, so that a folder of the wrong edition can be
    // told from one that holds neither game.
    const EditionProfile& other = mine.Name == kFifaEdition.Name ? kTcmEdition : kFifaEdition;
    const std::string exe(mine.GameExeName);
    // The own executable is looked for first, so a folder that holds both passes. Only when it is
    // missing does the other edition's executable decide which fix is offered.
    if (checkGameFolder(app_.paths.GamePath, exe) == SearchOutcome::Found) {
      ok("edition", std::string(mine.Name) + ": " + exe + " is there");
    } else if (checkGameFolder(app_.paths.GamePath, std::string(other.GameExeName)) ==
               SearchOutcome::Found) {
      error("edition", "the folder holds " + std::string(other.GameExeName) + ", not " + exe,
            "use --edition " + std::string(other.Name));
    } else {
      error("edition", "the folder holds no " + exe,
            "give the folder that holds " + exe + " with --game-dir");
    }
  }

  // Tests one folder and adds one line. With mustExist false a missing folder is no error in
  // itself: the loop climbs until it meets a directory, the root or an empty path. If
  // /home/u/app/packages is missing and only /home/u exists, /home/u is tested; the line still
  // names the wanted folder, while the fix names /home/u.
  void folder(const std::string& what, const std::filesystem::path& path, bool mustExist) {
    // The error_code overload keeps a path that cannot be examined from throwing; it counts as no
    // directory.
    std::error_code ec;
    std::filesystem::path at = path;
    if (!std::filesystem::is_directory(at, ec)) {
      if (mustExist) {
        error("writable", what + " " + path.string() + " does not exist",
              "create it, or give another one");
        return;
      }
      // Made when first needed: its nearest existing parent must take it.
      while (!at.empty() && !std::filesystem::is_directory(at, ec) && at != at.parent_path())
        at = at.parent_path();
    }
    if (folderWritable(at))
      ok("writable", what + " " + path.string());
    else
      error("writable", what + " " + path.string() + " cannot be written to",
            "give your user write access to " + at.string());
  }

  void writable() {
    if (!app_.paths.GamePath.empty()) {
      folder("game folder", app_.paths.GamePath, true);
      // The data folder can have other rights than its parent, so it gets a line of its own. If it
      // does not resolve, no line is added here.
      if (auto data = resolveGamePath(app_.paths.GamePath, "data"))
        folder("game data folder", *data, true);
    }
    folder("library folder", app_.paths.AppPath, false);
    // BackupPath is the backup file itself, hence its parent folder.
    folder("backup folder", app_.paths.BackupPath.parent_path(), false);
  }

  void space() {
    constexpr uint64_t kLow = 64ull * 1024 * 1024;
    // The volumes reported so far. If game and backup share one, only the game folder's line
    // appears, as it is asked for first.
    std::vector<SpaceInfo> seen;
    auto one = [&](const std::string& what, const std::filesystem::path& path) {
      auto info = freeSpaceAt(app_, path);
      if (!info) {
        // Not added to seen, since there is no volume to compare the next folder with.
        warn("space", "the free space of the " + what + " is not known",
             "check the disk of " + path.string());
        return;
      }
      for (const SpaceInfo& other : seen)
        if (sameVolume(other, *info)) return;  // said already
      seen.push_back(*info);
      // The division rounds down, but the test below compares bytes. With 67108863 bytes free the
      // text says 63 MiB and the line is a warning; one byte more gives 64 MiB and passes.
      const std::string text = std::to_string(info->available / (uint64_t{1024} * 1024)) +
                               " MiB free for the " + what + " (" + path.string() + ")";
      if (info->available < kLow)
        warn("space", text, "free some space; `turfwright plan install NAME` tells what it needs");
      else
        ok("space", text);
    };
    if (!app_.paths.GamePath.empty()) one("game folder", app_.paths.GamePath);
    one("backup folder", app_.paths.BackupPath.parent_path());
  }

  void wine() {
#ifdef _WIN32
    if (auto version = runningUnderWineVersion())
      ok("wine", "this program runs under Wine " + *version);
    else
      ok("wine", "Windows: Wine is not needed");
#else
    // A missing wine program is a warning, not an error: it stops the game from being started
    // here, not its files from being changed.
    if (auto wine = findOnPath("wine"))
      ok("wine", "wine is " + wine->string());
    else
      warn("wine", "no `wine` program on the PATH: the game cannot be started from here",
           "install Wine (e.g. apt-get install wine), or start the game with the launcher "
           "that runs it (Lutris, Bottles, Steam)");
    // Set by a search step that found a game inside a prefix. The default prefix is then not
    // examined, so its absence brings no warning.
    bool viaPrefix = false;
    for (const SearchStep& step : app_.paths.gameSearchSteps)
      if (step.outcome == SearchOutcome::Found && step.source == SearchSource::Prefix)
        viaPrefix = true;
    std::error_code ec;
    const std::filesystem::path prefix = defaultWinePrefix();
    if (viaPrefix)
      ok("wine", "the game lives in a Wine prefix");
    else if (std::filesystem::is_directory(prefix, ec))
      ok("wine", "Wine prefix " + prefix.string());
    else
      warn("wine", "no Wine prefix at " + prefix.string(),
           "run the game's installer under Wine once, or set WINEPREFIX");
#endif
  }

  // The two locks are tested in a chain, app folder first, so at most one of them is reported as
  // held. The app folder's lock is acquired just to see whether that works; the result is a
  // temporary that is gone once the condition has been evaluated.
  void locks() {
    // Only a lock file that is there can be held; looking must not make one.
    const bool lockFileThere = fs::fileExists(app_.paths.AppPath / ".turfwright.lock");
    if (lockFileThere && !acquireOperationLock(app_.paths.AppPath))
      error("locks",
            "another program is installing, adding or uninstalling with " +
                app_.paths.AppPath.string(),
            "wait until it has finished, or close it");
    else if (!app_.paths.GamePath.empty() && GameFolderLock::tryAcquire(app_.paths.GamePath).held)
      error("locks", gameLockHolderText(app_.paths.GamePath),
            "wait until it has finished, or close it");
    else
      ok("locks", "no other program is changing the game or the library");
    // Stands outside the chain above, so an interrupted operation is reported next to whatever was
    // said about the locks.
    if (fs::fileExists(pendingRecordPath(app_)))
      error("locks",
            "an operation on the game was cut off (" + pendingRecordPath(app_).string() + ")",
            "run `turfwright recover` to finish or undo it");
  }

  void backup() {
    const CurrentStadiumIds ids = loadCurrentStadiumIds(app_);
    if (!fs::fileExists(app_.paths.BackupPath)) {
      // A missing backup matters only while a stadium is recorded as installed. An h1 of 0 or -2
      // passes as nothing to put back; an h1 of 12 with an h2 of 3 gives the error for stadium
      // 12:3.
      if (ids.h1 != 0 && ids.h1 != -2)
        error("backup",
              "no backup while stadium " + std::to_string(ids.h1) + ":" + std::to_string(ids.h2) +
                  " is installed: the game's own content "
                  "cannot be put back",
              "put the game's original files back from its installation, then install the base "
              "package with --yes");
      else
        ok("backup", "none (nothing to put back)");
      return;
    }
    CPkgReader reader;
    reader.writeBackPlain = false;
    // Loads the complete backup rather than testing that the file exists, so that damage shows now
    // and not when the content has to be put back.
    const PackageCheck check = reader.loadWhole(app_.paths.BackupPath);
    if (!check.ok()) {
      error("backup",
            app_.paths.BackupPath.string() + " cannot be read: " + packageFaultText(check.fault),
            "keep a copy of the file; put the game's original files back from its installation");
      return;
    }
    // The list of absent places is needed along with the backup. Both failures return early, so
    // the good line at the end means that both could be read.
    if (!loadAbsentPlaces(app_)) {
      error("backup", absentListPath(app_).string() + " cannot be read",
            "keep a copy of the file; put the game's original files back from its installation");
      return;
    }
    ok("backup", app_.paths.BackupPath.string() + " reads whole (" +
                     std::to_string(check.dataEntries) + " data entries)");
  }

  // Needs a known game folder; run() sees to that. It checks the index, then the archives, then
  // the databases, and a failure in one part does not keep the next from being checked.
  void gameFiles() {
    // The FAT index: its failures are this check's lines.
    const auto fatPath = resolveGamePath(app_.paths.GamePath, "data\\fifa.fat");
    // A separate index made without the messenger, unlike the one in loadFat. It reads the file on
    // the disk and leaves app.game.TheFat as it is.
    CFat fat;
    if (fatPath && fat.LoadFile(*fatPath))
      ok("fat", fatPath->string() + ": " + std::to_string(fat.recordCount()) + " records");
    else
      error("fat",
            (fatPath ? fatPath->string() : std::string("data/fifa.fat")) +
                " cannot be read as a FAT index",
            "put the game's original file back from its installation");

    // Every archive a library package writes into.
    std::set<std::filesystem::path> archives;
    // Null script entries, targets that do not resolve and loose files are passed over. The set
    // keeps a path once however many stadiums write into it, so the archive is opened and reported
    // once.
    for (const auto& stadium : app_.library.Stadiums)
      for (const auto& script : stadium->Script)
        if (script)
          if (auto target = resolveScriptTarget(app_, *script); target && target->archive)
            archives.insert(target->path);
    size_t readable = 0;
    for (const auto& path : archives) {
      CBig big;
      if (big.OpenBig(path, CBig::Access::ReadOnly)) {
        ++readable;
        continue;
      }
      // The installation leaves the places in such a file alone: the stadium is then not whole.
      warn("archives",
           path.string() +
               (big.SuppressError ? " cannot be opened" : " is not a usable BIG archive") +
               ": the library's stadiums leave their places in it alone",
           "put the game's original file back from its installation");
    }
    // Added whatever the count: with five archives of which one failed it says "4 of 5", next to
    // that archive's warning. An empty library gives "0 of 0".
    ok("archives", std::to_string(readable) + " of " + std::to_string(archives.size()) +
                       " archives the library writes into open");

    // With editing off the databases are not opened, so their state cannot raise an error.
    if (!app_.preferences.DBEditEnabled) {
      ok("databases", "database editing is off");
      return;
    }
    size_t good = 0;
    // Reads one database and lets reads() look for the record. A name that does not resolve and a
    // file that cannot be read both leave bytes empty and give "cannot be read"; a file that was
    // read but fails reads() gives "holds no stadium record". Since reads is a plain function
    // pointer, the lambdas passed in must not capture anything.
    auto database = [&](const std::string& name, bool (*reads)(ByteSpan)) {
      auto path = resolveGamePath(app_.paths.GamePath, name);
      auto bytes = path ? fs::readFile(*path).take() : std::nullopt;
      if (bytes && reads(*bytes)) {
        ++good;
        return;
      }
      error(
          "databases",
          (path ? path->string() : name) + (bytes ? " holds no stadium record" : " cannot be read"),
          "put the game's original file back from its installation");
    };
    for (std::string_view code : LanguageCodes)
      database(languageDbName(code),
               [](ByteSpan image) { return readStadiumName(image).has_value(); });
    database(std::string(kMainDbName),
             [](ByteSpan image) { return readStadiumProperties(image).has_value(); });
    // One database per language code plus the main one. If any failed, it already has its error
    // line and this summary is left out.
    if (good == LanguageCodes.size() + 1)
      ok("databases", std::to_string(good) + " databases hold their stadium records");
  }

  void library() {
    for (const auto& skipped : app_.library.skippedPackages)
      warn("library", skipped.file.string() + " is left out: " + skipped.reason,
           "remove the file, or replace it with a whole copy");
    // The base package is the one whose UniqueD1 is 0. Its absence is judged together with the
    // backup below: a warning when a backup exists, an ordinary line when none does.
    const bool base = std::any_of(app_.library.Stadiums.begin(), app_.library.Stadiums.end(),
                                  [](const auto& e) { return e->UniqueD1 == 0; });
    // Without one, it is made from the game's databases before the first change; that needs
    // them to hold the game's own stadium, which a backup says they may not.
    if (!base && fs::fileExists(app_.paths.BackupPath))
      warn("library",
           "the library holds no base package (the game's own stadium), and with a backup in "
           "place it cannot be made from the game",
           "add the game's own stadium's package with `turfwright add FILE`");
    else if (!base)
      ok("library",
         "no base package yet: it is made from the game's databases before the first "
         "change");
    // Counts the packages that were taken into the library; the ones left out have their warnings
    // above.
    ok("library", std::to_string(app_.library.Stadiums.size()) + " packages read whole in " +
                      (app_.paths.AppPath / "packages").string());
  }

  // Held by reference, so the program state must outlive this object.
  App& app_;
  std::vector<CheckLine> lines_;
};

}  // namespace

std::string_view checkLevelName(CheckLevel level) {
  switch (level) {
    case CheckLevel::Ok:
      return "ok";
    case CheckLevel::Warning:
      return "warning";
    case CheckLevel::Error:
      return "error";
  }
  // Reached for a value that none of the cases names; the function still returns valid text.
  return "?";
}

std::vector<CheckLine> runHealthCheck(App& app) {
  // The temporary lives until run() has returned, and the list is moved out of it, so nothing
  // refers to it afterwards.
  return Checks(app).run();
}

// Warnings do not count, and an empty list gives false.
bool anyError(const std::vector<CheckLine>& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const CheckLine& l) { return l.level == CheckLevel::Error; });
}

}  // namespace tw
