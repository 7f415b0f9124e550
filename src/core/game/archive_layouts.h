#pragma once
// Archives given back byte for byte. The backup of an installation keeps, beside the content of
// each archive place it saves, where the saved entries lay in their archive (archives/
// big_layout.h); the restore puts every entry of such an archive back at its own offset, with
// the archive's index, header and size as they were, when the archive is the one the layout was
// taken from. Otherwise (a layout that could not be taken, an archive changed by something else
// since) the restore writes entry by entry as it always has, which gives back every entry's
// content but not its offset.
#include <memory>
#include <string>
#include <vector>

#include "core/game/install_plan.h"
#include "core/game/script_ops.h"
#include "core/program/app.h"
#include "packages/stadium_entry.h"

namespace tw {

// Collects the archive places a backup saves, and takes their archives' layouts once all are
// read (before anything is written).
class ArchiveLayoutCollector {
 public:
  // A place inside an archive whose content the backup holds.
  void saved(const CScriptEntry& script, const ScriptTarget& target);
  // The layout of every archive a saved place lies in, from the open archives; an archive whose
  // layout cannot be taken is left out. Null when there is none.
  std::shared_ptr<const SavedArchiveLayouts> take(App& app) const;
  // The bytes take() adds to the backup package when it runs after the restore of previous (the
  // backup that goes back first; null when none): the archives are read as they stand (opened
  // read-only, nothing written), and an archive previous keeps the layout of as that layout
  // says the restore leaves it.
  uint64_t plannedSize(const App& app, const CStadiumEntry* previous) const;

 private:
  struct Archive {
    std::string BigFilename;
    fs::Path path;
    std::vector<std::string> names;
  };
  std::vector<Archive> archives_;
};

// Puts back, archive by archive, what the backup's layouts say, for archives whose every saved
// place the backup restores. Gives, per script entry of backup, whether it has been put back
// (its FAT size set); the others are for the restore entry by entry. indexFollowed is false when
// the FAT index could not take the size of an entry put back (shown, file_messages.h): the
// restore is then incomplete.
struct LayoutsRestored {
  std::vector<bool> putBack;
  bool indexFollowed = true;
};
LayoutsRestored restoreArchiveLayouts(App& app, const CStadiumEntry& backup,
                                      const InstallPlan& data);

}  // namespace tw
