/*
 * Records where saved entries lie inside their archives and puts them back there. The collector
 * groups saved places by archive; take() turns the groups into encoded layouts, and plannedSize()
 * works out beforehand how many bytes those will need. restoreArchiveLayouts() handles each
 * archive whole or leaves it alone, and its putBack flags tell the caller which script entries
 * still have to be restored one by one.
 */
#include "core/game/archive_layouts.h"

#include <algorithm>

#include "archives/big_collection.h"
#include "archives/big_layout.h"
#include "archives/fat.h"
#include "core/program/file_messages.h"
#include "platform/codepage.h"
#include "platform/game_path.h"

namespace tw {

// Archives are told apart by resolved path, and an entry saved twice is listed once. The
// BigFilename of the first script entry seen stands for the archive.
void ArchiveLayoutCollector::saved(const CScriptEntry& script, const ScriptTarget& target) {
  if (!target.archive) return;
  auto it = std::find_if(archives_.begin(), archives_.end(),
                         [&target](const Archive& a) { return a.path == target.path; });
  if (it == archives_.end()) {
    archives_.push_back({script.BigFilename, target.path, {}});
    // push_back() may have moved the elements, so the iterator is taken afresh.
    it = archives_.end() - 1;
  }
  if (std::find(it->names.begin(), it->names.end(), target.entryName) == it->names.end())
    it->names.push_back(target.entryName);
}

std::shared_ptr<const SavedArchiveLayouts> ArchiveLayoutCollector::take(App& app) const {
  if (archives_.empty() || !app.game.TheBigs) return nullptr;
  auto layouts = std::make_shared<SavedArchiveLayouts>();
  for (const Archive& archive : archives_) {
    auto opened = app.game.TheBigs->LoadBig(archive.path);
    if (!opened) {
      // An archive that does not open costs only its own layout: a warning is shown and the others
      // go on.
      showArchiveOpenError(app.messenger(), opened.error(), Severity::Warning);
      continue;
    }
    CBig* big = *opened;
    std::vector<int32_t> positions;
    for (const auto& name : archive.names) positions.push_back(big->EntryByName(name));
    auto layout = big->captureLayout(positions);
    if (layout) layouts->push_back({archive.BigFilename, encodeBigLayout(*layout)});
  }
  if (layouts->empty()) return nullptr;
  return layouts;
}

// Adds up the encoded size per archive. A five-byte name with a 100-byte layout takes 8 + 2 + 5 +
// 100 = 115 bytes, and the outer header makes it 123. Archives that cannot be opened or captured
// count as nothing, as take() leaves them out too.
uint64_t ArchiveLayoutCollector::plannedSize(const App& app, const CStadiumEntry* previous) const {
  uint64_t total = 0;
  for (const Archive& archive : archives_) {
    CBig big;
    if (!big.OpenBig(archive.path, CBig::Access::ReadOnly)) continue;
    std::vector<int32_t> positions;
    for (const auto& name : archive.names) positions.push_back(big.EntryByName(name));
    auto layout = big.captureLayout(positions);
    if (!layout) continue;
    // The restore puts the entries previous saved back as they were: their stored bytes and
    // the archive's file are the ones its layout keeps.
    for (const auto& saved :
         previous && previous->archiveLayouts ? *previous->archiveLayouts : SavedArchiveLayouts{}) {
      // Compared by resolved path, since two spellings of BigFilename can mean the same archive.
      auto path = resolveGamePath(app.paths.GamePath, saved.BigFilename);
      auto before = path && *path == archive.path ? decodeBigLayout(saved.layout) : std::nullopt;
      if (!before) continue;
      // Entries are paired by position; those the earlier layout does not mention keep the values
      // just read.
      for (auto& e : layout->entries)
        for (const auto& old : before->entries)
          if (old.position == e.position) e.stored = old.stored;
      if (layout->wholeCompressed) layout->packedFile = before->packedFile;
    }
    // "BGAR" header, the name's count and bytes, the layout.
    total += 8 + 2 + utf8ToCp1252(archive.BigFilename).size() + encodeBigLayout(*layout).size();
  }
  return total > 0 ? total + 8 : 0;  // and the "BGLY" header
}

LayoutsRestored restoreArchiveLayouts(App& app, const CStadiumEntry& backup,
                                      const InstallPlan& data) {
  // Starts all false, so returning early leaves every script entry to the ordinary restore.
  std::vector<bool> done(backup.Script.size(), false);
  bool indexFollowed = true;
  if (!backup.archiveLayouts || !app.game.TheBigs) return {std::move(done), indexFollowed};
  // Where each script entry acts, once.
  std::vector<std::optional<ScriptTarget>> targets;
  // A null script entry still gets an empty target, which keeps the indexes in step with
  // backup.Script and data.
  for (const auto& script : backup.Script)
    targets.push_back(script ? resolveScriptTarget(app, *script) : std::nullopt);

  for (const SavedArchiveLayout& saved : *backup.archiveLayouts) {
    auto layout = decodeBigLayout(saved.layout);
    auto path = resolveGamePath(app.paths.GamePath, saved.BigFilename);
    if (!layout || !path) continue;
    // Each entry of the layout needs the script entries that put it back, with their content.
    std::vector<BigLayoutContent> contents;
    std::vector<size_t> scripts;
    bool whole = true;
    for (const auto& e : layout->entries) {
      BinaryDataRef content;
      // Several script entries may act on the same archive entry. The first one with data supplies
      // the content, but each one with data is noted, so that none of them is written again later.
      for (size_t i = 0; i < targets.size(); ++i) {
        const auto& t = targets[i];
        if (!t || !t->archive || t->path != *path || t->entryName != e.name) continue;
        const BinaryDataRef item = data.dataFor(i);
        if (!item) continue;
        if (!content) content = item;
        scripts.push_back(i);
      }
      // Content that cannot be looked at now leaves the archive to the entry-by-entry restore.
      const std::optional<ByteSpan> bytes =
          content && !content->fileRange() ? content->view() : std::optional<ByteSpan>(ByteSpan());
      // Content lying in a file goes on as its range with an empty view; only content in memory
      // has to be viewable here.
      if (!content || !bytes) {
        whole = false;
        break;
      }
      contents.push_back({*bytes, content->fileRange()});
    }
    // One entry without content rules out the whole archive, because a layout is restored complete
    // or not at all.
    if (!whole) continue;
    auto opened = app.game.TheBigs->LoadBig(*path);
    if (!opened) {
      showArchiveOpenError(app.messenger(), opened.error());
      continue;
    }
    // Flags are set only after this succeeds, so any other outcome leaves these entries to be
    // restored singly.
    if ((*opened)->restoreLayout(*layout, contents) != BigLayoutRestore::Restored) continue;
    for (size_t i : scripts) {
      done[i] = true;
      // A size the index cannot take does not stop the loop: the remaining entries are still
      // recorded and the failure is reported through indexFollowed.
      if (app.game.TheFat &&
          !recordEntrySize(app.messenger(), *app.game.TheFat, backup.Script[i]->Filename,
                           static_cast<uint64_t>(data.dataFor(i)->size())))
        indexFollowed = false;
    }
  }
  return {std::move(done), indexFollowed};
}

}  // namespace tw
