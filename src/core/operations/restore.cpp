#include "core/operations/restore.h"

#include <algorithm>
#include <set>

#include "archives/fat.h"
#include "core/game/archive_layouts.h"
#include "core/game/script_ops.h"
#include "platform/file_io.h"
#include "platform/game_path.h"

namespace tw {

bool restoreBackup(App& app, const CStadiumEntry& backup, InstallPlan& data,
                   const AbsentPlaces& absent,
                   const std::function<void(size_t index)>& beforeEach) {
  std::set<fs::Path> added;
  for (const auto& name : absent.files)
    added.insert((app.paths.GamePath / name).lexically_normal());
  bool complete = true;
  // Archives first: an archive the backup knows the layout of gets its entries back at their
  // own offsets; the places left are put back one by one.
  const LayoutsRestored layouts = restoreArchiveLayouts(app, backup, data);
  const std::vector<bool>& putBack = layouts.putBack;
  if (!layouts.indexFollowed) complete = false;
  for (size_t i = 0; i < backup.Script.size(); ++i) {
    if (beforeEach) beforeEach(i);
    const ScriptEntryRef& script = backup.Script[i];
    if (!script) continue;
    if (putBack[i]) {
      data.written(i);
      continue;
    }
    // A folder on the way that cannot be looked into: the place may be there under another
    // case, or be one the installation added. Nothing is done to it, and the restore is not
    // complete.
    const auto resolved = resolveScriptTargetChecked(app, *script);
    if (!resolved) {
      complete = false;
      continue;
    }
    const std::optional<ScriptTarget>& target = *resolved;
    if (target && !target->archive) {
      const fs::Path place = target->path.lexically_normal();
      if (added.count(place)) {
        // Nothing was there before the installation: nothing is put back. The removal is made
        // durable here, since the backup and its list of absent places may go once the restore
        // is done, and nothing would then say that the file does not belong to the game.
        if (fs::fileExists(place) &&
            !(fs::removeFile(place) && fs::flushFolder(place.parent_path())))
          complete = false;
        continue;
      }
      const BinaryDataRef saved = data.dataFor(i);
      if (saved && saved->size() == 0 && !fs::fileExists(place))
        continue;  // never an empty file where none is
    }
    if (ProcessScript(app, *script, data.data()) == ScriptResult::Failed) complete = false;
    data.written(i);
  }
  // The folders created for added files, innermost first; one that holds anything else stays.
  for (auto it = absent.folders.rbegin(); it != absent.folders.rend(); ++it) {
    const fs::Path folder = app.paths.GamePath / *it;
    if (!fs::isFolder(folder)) continue;
    auto listing = fs::listFolder(folder);
    if (!listing.listed) {
      complete = false;
      continue;
    }
    if (listing.names.empty() && !fs::removeFolder(folder)) complete = false;
  }
  return complete;
}

bool putBackIndexFromBackup(App& app, const CStadiumEntry& backup, const InstallPlan& data) {
  const auto index = resolveGamePath(app.paths.GamePath, "data\\fifa.fat");
  if (!index || !app.game.TheFat) return false;
  for (size_t i = 0; i < backup.Script.size(); ++i) {
    const ScriptEntryRef& script = backup.Script[i];
    auto target = script ? resolveScriptTarget(app, *script) : std::nullopt;
    const BinaryDataRef saved = data.dataFor(i);
    if (!target || target->archive || !saved || saved->size() == 0 ||
        target->path.lexically_normal() != index->lexically_normal())
      continue;
    const std::optional<ByteSpan> bytes = saved->view();
    return bytes && fs::writeFileAtomic(*index, *bytes) && app.game.TheFat->LoadFile(*index);
  }
  return false;
}

}  // namespace tw
