#include "core/uninstall.h"

#include "archives/big_collection.h"
#include "archives/fat.h"
#include "core/game_session.h"
#include "core/install.h"
#include "core/library.h"
#include "core/operation_record.h"
#include "core/settings.h"
#include "database/stadium_db.h"
#include "packages/pkg_reader.h"
#include "platform/file_io.h"

namespace tw {

bool IsUninstallCommandLine(std::string_view commandLine) {
  size_t first = commandLine.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  size_t last = commandLine.find_last_not_of(' ');
  std::string_view word = commandLine.substr(first, last - first + 1);
  constexpr std::string_view kWord = "/uninstall";
  if (word.size() != kWord.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kWord[i]) return false;
  }
  return true;
}

namespace {

// The uninstall's steps, under the record of the operation under way: a failure once the game
// may have changed leaves the record, so the next start finishes the work.
UninstallResult putBackOwnContent(App& app, const PendingOperation& about, bool removeSettings) {
  auto lock = LockOperation(app);
  if (!lock) return UninstallResult::Busy;
  OpenGameFiles(app);
  auto fail = [&app] {
    if (app.TheBigs) app.TheBigs->CloseAll();
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_UNINSTALL", {app.AppTitle});
    return UninstallResult::Failed;
  };

  StadiumEntryRef base = FindBasePackage(app);
  if (!base || app.GamePath.empty() || !app.TheFat) return fail();
  auto record = OperationRecord::Begin(app, about);
  if (!record) return fail();
  if (!app.TheFat->ReloadOffsets()) {
    record->Cancel();
    return fail();
  }

  const bool backupExists = fs::fileExists(app.BackupPath);
  CPkgReader reader(nullptr, [&app] { app.messenger().pumpEvents(); });
  if (reader.Load(app.BackupPath, false)) {
    StadiumEntryRef backup = reader.StadiumEntry;
    if (!LoadDataBuffers(app, *backup)) return fail();
    bool complete = true;
    const uint64_t failures = fs::failedOperationCount();
    for (size_t i = 1; i <= backup->Script.size(); ++i)
      if (RunScriptEntry(app, *backup, static_cast<int>(i)) == ScriptResult::Failed) complete = false;
    ReleaseDataBuffers(*backup);
    // What could not be put back is still in the backup package: keep it for another try. That
    // includes a place passed over because of an error of the disk (a folder that could not be
    // listed).
    if (!complete || fs::failedOperationCount() != failures) return fail();
  } else if (backupExists) {
    // A backup that is there but cannot be read is never deleted.
    return fail();
  }

  SetStadiumName(app.GamePath, base->Name);
  if (base->HasExtended)
    SetStadiumProperties(app.GamePath, base->HomeTeamId, base->Capacity, base->yearbuilt);

  const bool fatSaved = app.TheFat->SaveFile();
  app.TheBigs->CloseAll();
  if (!fatSaved) return fail();

  if (fs::fileExists(app.BackupPath) && !fs::removeFile(app.BackupPath)) return fail();
  if (!SaveCurrentStadiumIds(app, 0, 0)) return fail();
  if (removeSettings) DeleteAllSettings(app);
  record->End(true);
  return UninstallResult::Done;
}

}  // namespace

UninstallResult Uninstall(App& app) {
  return putBackOwnContent(app, PendingUninstallOf(app, PendingKind::Uninstall), true);
}

UninstallResult RestoreOwnContent(App& app, PendingOperation about) {
  about.Kind = PendingKind::Restore;
  return putBackOwnContent(app, about, false);
}

}  // namespace tw
