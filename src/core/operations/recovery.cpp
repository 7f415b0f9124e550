#include "core/operations/recovery.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/library/library.h"
#include "core/operations/install.h"
#include "core/operations/uninstall.h"
#include "core/program/game_session.h"
#include "core/program/settings.h"
#include "packages/pkg_reader.h"
#include "platform/file_io.h"
#include "platform/path_text.h"

namespace tw {

namespace {

// siblingTempPath names: "<name>.tw-<pid>-<stamp>-<counter>.new".
bool isLeftoverTempName(const std::string& name) {
  constexpr std::string_view kTail = ".new";
  if (name.size() <= kTail.size() ||
      name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0)
    return false;
  const size_t mark = name.rfind(".tw-");
  if (mark == std::string::npos) return false;
  std::string_view middle(name);
  middle = middle.substr(mark + 4, name.size() - kTail.size() - mark - 4);
  int dashes = 0;
  bool digit = false;
  for (char c : middle) {
    if (c == '-') {
      if (!digit) return false;
      ++dashes;
      digit = false;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  return dashes == 2 && digit;
}

// Collects the leftovers in folder (and, when recursive, in the folders below it; links to
// folders are not followed). False when a folder could not be listed: a leftover may hide there.
[[nodiscard]] bool findLeftoverTemps(const std::filesystem::path& folder, bool recursive,
                                     std::vector<std::filesystem::path>& found) {
  const fs::FolderListing listing = fs::listFolder(folder);
  if (!listing.listed) return false;
  bool complete = true;
  for (const std::string& name : listing.names) {
    const std::filesystem::path item = folder / pathFromUtf8(name);
    std::error_code ec;
    const auto type = std::filesystem::symlink_status(item, ec).type();
    if (ec) {
      complete = false;
    } else if (type == std::filesystem::file_type::regular) {
      if (isLeftoverTempName(name)) found.push_back(item);
    } else if (type == std::filesystem::file_type::directory && recursive) {
      if (!findLeftoverTemps(item, true, found)) complete = false;
    }
  }
  return complete;
}

// Removes what replacements cut off in the middle left behind: new files never renamed into
// place, working copies of archives compressed as a whole. Only names the file layer makes.
// False when one stays (or its removal is not durable): the record must then stay too, since
// nothing else would make a later start look for it.
[[nodiscard]] bool removeLeftoverTemps(const std::filesystem::path& folder, bool recursive) {
  if (folder.empty()) return true;
  std::vector<std::filesystem::path> found;
  const bool listedAll = findLeftoverTemps(folder, recursive, found);
  bool removed = true;
  std::vector<std::filesystem::path> folders;
  for (const auto& path : found) {
    if (fs::removeFile(path))
      folders.push_back(path.parent_path());
    else
      removed = false;
  }
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const auto& f : folders)
    if (!fs::flushFolder(f)) removed = false;
  return removed && listedAll;
}

}  // namespace

StadiumEntryRef findInterruptedStadium(App& app, const PendingOperation& op) {
  if (!op.package.empty() && fs::fileExists(op.package)) {
    CPkgReader reader(nullptr, [&app] { app.messenger().pumpEvents(); });
    if (reader.Load(op.package, PackageRead::Metadata) &&
        reader.StadiumEntry->UniqueD1 == op.UniqueD1 &&
        reader.StadiumEntry->UniqueD2 == op.UniqueD2)
      return reader.StadiumEntry;
  }
  if (app.library.Stadiums.empty()) ScanLibrary(app);
  for (const auto& e : app.library.Stadiums)
    if (e && e->UniqueD1 == op.UniqueD1 && e->UniqueD2 == op.UniqueD2) return e;
  return nullptr;
}

StadiumEntryRef findPreviousStadium(App& app, const PendingOperation& op, std::string* missing) {
  // A restore record carries it on from the installation it undoes.
  const bool known = op.previousD1 != -2 || op.previousD2 != -2;
  if (op.unread || (op.kind != PendingKind::Install && !(op.kind == PendingKind::Restore && known)))
    return nullptr;
  CurrentStadiumIds ids{op.previousD1, op.previousD2};
  if (!known) ids = loadCurrentStadiumIds(app);
  // The base package is the game's own content: the restore puts exactly that back.
  if (ids.h1 == 0 || ids.h1 == -2) return nullptr;
  if (app.library.Stadiums.empty()) ScanLibrary(app);
  StadiumEntryRef previous = app.library.find(ids.h1, ids.h2);
  if (!previous && missing) *missing = std::to_string(ids.h1) + ":" + std::to_string(ids.h2);
  return previous;
}

namespace {

// The restore way out: back to the stadium current before the cut-off installation, else to the
// game's own content. Installing that stadium again puts back the backup first, whichever
// stadium's it is by now. When that fails for any reason but another program or the user's No,
// the way there may depend on what is damaged (the package, the index, a place the backup puts
// back): the game's own content comes first then, from the backup alone, and the stadium is
// installed over it. True when the game is whole and the record gone.
bool restoreWayOut(App& app, const PendingOperation& op, const RecoverProgress& progress) {
  if (app.library.Stadiums.empty()) ScanLibrary(app);
  std::string missing;
  StadiumEntryRef previous = findPreviousStadium(app, op, &missing);
  if (previous) {
    const InstallResult first = InstallStadium(app, *previous, progress.percent, progress.phases);
    if (first == InstallResult::Done) {
      app.library.CurrentStadium = previous;
      return !fs::fileExists(pendingRecordPath(app));
    }
    if (first == InstallResult::Busy || first == InstallResult::BackupMissing) return false;
    // What the failed installation left beside the files it was replacing.
    if (!removeLeftoverTemps(app.paths.GamePath, true)) return false;
  } else if (!missing.empty()) {
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "RECOVER_PREVIOUSGONE", {missing});
  }
  PendingOperation about = op;
  about.kind = PendingKind::Restore;
  if (restoreOwnContent(app, about, progress.phases) != UninstallResult::Done) return false;
  app.library.CurrentStadium = nullptr;
  if (!previous) return !fs::fileExists(pendingRecordPath(app));
  if (InstallStadium(app, *previous, progress.percent, progress.phases) == InstallResult::Done) {
    app.library.CurrentStadium = previous;
    return !fs::fileExists(pendingRecordPath(app));
  }
  app.messenger().show(Icon::Exclamation, Buttons::Ok, "RECOVER_PREVIOUSFAILED", {previous->Name});
  // An installation refused before its first change leaves the game's own content whole; one
  // that failed on the way leaves its record, and the next restore puts that content back.
  return !fs::fileExists(pendingRecordPath(app));
}

}  // namespace

RecoverResult finishInterrupted(App& app, const PendingOperation& op, RecoverChoice choice,
                                const RecoverProgress& progress) {
  if (op.unread) {
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_READFILE",
                         {pendingRecordPath(app).string()});
    return RecoverResult::Failed;
  }
  // Nothing is touched, leftovers included, before this program holds the game: another program
  // may be working on it right now, and its new files look like leftovers.
  auto lock = lockOperation(app);
  if (!lock) return RecoverResult::Failed;
  openGameFiles(app);
  // Leftovers first: a replacement cut off before its rename left its new file beside the old.
  // None of them holds anything the backup package does not: an installation replaces the
  // backup only once everything the old one put back is in the game's files, and an uninstall
  // deletes it only then.
  const bool gameClean = removeLeftoverTemps(app.paths.GamePath, true);
  if (!removeLeftoverTemps(app.paths.AppPath, false) || !gameClean) return RecoverResult::Failed;

  bool done = false;
  if (choice == RecoverChoice::Finish && op.kind == PendingKind::Install) {
    StadiumEntryRef entry = findInterruptedStadium(app, op);
    if (!entry) {
      app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_CANTFINDFILE",
                           {op.package.empty() ? op.Name : op.package.string()});
    } else {
      done = InstallStadium(app, *entry, progress.percent, progress.phases) == InstallResult::Done;
      if (done) {
        StadiumEntryRef listed = app.library.find(op.UniqueD1, op.UniqueD2);
        app.library.CurrentStadium = listed ? listed : app.library.CurrentStadium;
      }
    }
  } else if (choice == RecoverChoice::Finish && op.kind == PendingKind::Uninstall) {
    if (app.library.Stadiums.empty()) ScanLibrary(app);
    done = resumeUninstall(app, op, progress.phases) == UninstallResult::Done;
    if (done) app.library.CurrentStadium = nullptr;
  } else {
    done = restoreWayOut(app, op, progress);
  }
  // Whatever ran has removed the record when it finished whole.
  return done && !fs::fileExists(pendingRecordPath(app)) ? RecoverResult::Done
                                                         : RecoverResult::Failed;
}

}  // namespace tw
