#include "core/operations/base_install.h"

#include <algorithm>
#include <filesystem>

#include "core/inspection/plan.h"
#include "core/inspection/verify.h"
#include "core/library/base_package.h"
#include "core/library/library.h"
#include "core/operations/install.h"
#include "core/operations/operation_log.h"
#include "core/program/settings.h"
#include "core/state/game_state.h"
#include "packages/pkg_reader.h"
#include "platform/file_io.h"

namespace tw {

namespace {

// Whether every place of the game holds, unchanged, what the state whose backup is at backupPath
// says is installed, and at least one place holds it at all.
bool holdsStadiumOfBackup(App& app, const std::filesystem::path& backupPath) {
  const std::filesystem::path own = app.paths.BackupPath;
  app.paths.BackupPath = backupPath;
  const VerifyReport report = verifyInstalled(app);
  app.paths.BackupPath = own;
  return report.error.empty() && !report.drift() &&
         std::any_of(report.places.begin(), report.places.end(),
                     [](const auto& p) { return p.state == PlaceState::Installed; });
}

void show(App& app, std::string_view key, const MessageArgs& args) {
  app.messenger().show(Icon::Exclamation, Buttons::Ok, key, args);
}

// The library file the scan left out that holds the stadium d1:d2, or whose record cannot be read
// at all (it may be that one); null when every file left out is some other stadium's.
const SkippedPackage* unreadableCurrent(const App& app, const CurrentStadiumIds& ids) {
  const SkippedPackage* unknown = nullptr;
  for (const auto& skipped : app.library.skippedPackages) {
    CPkgReader reader(nullptr, {});
    reader.writeBackPlain = false;
    if (!reader.Load(skipped.file, PackageRead::Metadata)) {
      if (!unknown) unknown = &skipped;
      continue;
    }
    const auto& e = *reader.StadiumEntry;
    if (e.UniqueD1 == ids.h1 && e.UniqueD2 == ids.h2) return &skipped;
  }
  return unknown;
}

BaseStep installBase(App& app, CStadiumEntry& base) {
  OperationLog log(app, "install-base", base.Name, {});
  const PlanResult planned = planInstall(app, base);
  log.plan(planned);
  if (!checkFreeSpace(app, planned)) {
    log.result("refused: not enough free disk space");
    return BaseStep::NoSpace;
  }
  const InstallResult result = InstallStadium(app, base);
  log.result(result == InstallResult::Done ? "done" : "failed: the base package is not installed");
  log.check(app, planned);
  return result == InstallResult::Done ? BaseStep::Ready : BaseStep::Failed;
}

}  // namespace

BaseStep prepareBasePackage(App& app, BaseInstall install) {
  std::filesystem::path unreadable;
  std::optional<CurrentStadiumIds> ids = readCurrentStadiumIds(app, &unreadable);
  if (!ids) {
    show(app, "ERR_READFILE", {unreadable.string()});
    return BaseStep::Refused;
  }
  app.library.CurrentStadium = app.library.find(ids->h1, ids->h2);
  // A game moved or copied from one with an installed stadium is not a game where nothing is
  // installed: it takes that state before a base package is made from its databases or goes over
  // its content.
  if (!app.library.CurrentStadium && ids->h1 == -2 && ids->h2 == -2 &&
      adoptKnownGameState(app, holdsStadiumOfBackup).how != StateTaken::None) {
    ids = loadCurrentStadiumIds(app);
    app.library.CurrentStadium = app.library.find(ids->h1, ids->h2);
  }
  if (app.library.CurrentStadium) {
    claimGameState(app);
    return BaseStep::Ready;
  }
  const bool named = !(ids->h1 == -2 && ids->h2 == -2);
  if (named) {
    if (const SkippedPackage* skipped = unreadableCurrent(app, *ids)) {
      show(app, "ERR_CURRENTUNREADABLE", {skipped->file.string(), skipped->reason});
      return BaseStep::Refused;
    }
  }
  StadiumEntryRef base = app.library.basePackage();
  // With a backup, the game holds something of a stadium installed before: its databases are
  // not the game's own, and no base package can be made from them.
  const bool make = !base && !fs::fileExists(app.paths.BackupPath);
  GameOwnStadium own;
  if (make) {
    own = readGameOwnStadium(app);
    if (!own.record) {
      show(app, "ERR_NOALPI", {own.unreadable.string()});
      return BaseStep::Refused;
    }
  }
  // Every refusal is behind: the game's state folder is claimed before the first change.
  claimGameState(app);
  if (make) {
    if (!saveIntoLibrary(app, own.record)) {
      show(app, "ERR_WRITEFILE", {libraryFolder(app).string()});
      return BaseStep::Refused;
    }
    base = own.record;
  }
  if (install == BaseInstall::Never || !base) return BaseStep::Ready;
  app.library.CurrentStadium = base;
  const BaseStep installed = installBase(app, *base);
  if (installed != BaseStep::Ready) app.library.CurrentStadium = nullptr;
  return installed;
}

}  // namespace tw
