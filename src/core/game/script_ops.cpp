#include "core/game/script_ops.h"

#include <limits>
#include <new>

#include "archives/big_collection.h"
#include "archives/fat.h"
#include "core/program/file_messages.h"
#include "platform/codepage.h"
#include "platform/game_path.h"

namespace tw {

namespace {

// The folders that lead to a loose file inside the game folder, made where missing (a package
// may add a file in a folder of its own).
bool makeParentFolders(const App& app, const fs::Path& file) {
  std::vector<fs::Path> missing;
  for (fs::Path folder = file.parent_path(); !fs::isFolder(folder); folder = folder.parent_path()) {
    if (folder == app.paths.GamePath || folder == folder.parent_path()) return false;
    missing.push_back(folder);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (!fs::createFolder(*it)) return false;
  return true;
}

// What a block compressed ahead is for: the place and the package range written there.
std::string aheadKey(const ScriptTarget& target, const CBinaryData& data) {
  const fs::FileRange& range = *data.fileRange();
  return target.placeKey() + '|' + range.path.string() + '|' + std::to_string(range.offset) + '|' +
         std::to_string(range.length);
}

}  // namespace

namespace {

// Where entry writes and what, when it goes into a compressed entry of an archive that is open
// already, with content worth compressing ahead.
struct AheadWrite {
  ScriptTarget target;
  BinaryDataRef data;
};
std::optional<AheadWrite> aheadWrite(App& app, const CScriptEntry& entry,
                                     const DataCollectionRef& data) {
  auto target = resolveScriptTarget(app, entry);
  BinaryDataRef buf = collectionItem(data, entry.ReplaceIndex);
  if (!target || !target->archive || !buf || !buf->fileRange() || !app.game.TheBigs)
    return std::nullopt;
  CBig* big = app.game.TheBigs->openedBig(target->path);
  if (!big || !CompressAhead::worthIt(buf->fileRange()->length)) return std::nullopt;
  const int32_t position = big->EntryByName(target->entryName);
  if (position < 0 || big->isCompressed(position) != true) return std::nullopt;
  return AheadWrite{std::move(*target), std::move(buf)};
}

}  // namespace

bool compressesAhead(App& app, const CScriptEntry& entry, const DataCollectionRef& data) {
  return aheadWrite(app, entry, data).has_value();
}

void compressAhead(App& app, const CScriptEntry& entry, const DataCollectionRef& data) {
  const auto write = aheadWrite(app, entry, data);
  if (!write) return;
  const fs::FileRange& range = *write->data->fileRange();
  Bytes content;
  try {
    content.resize(size_t(range.length));
  } catch (const std::bad_alloc&) {
    return;
  }
  // A read that fails here fails again when the entry is written, which reports it.
  if (!fs::readRange(range, content)) return;
  app.game.TheBigs->ahead().start(aheadKey(write->target, *write->data), std::move(content));
}

std::string ScriptTarget::placeKey() const {
  std::string key = archive ? "A|" : "L|";
  key += path.string();
  if (archive) {
    key += '|';
    key += entryName;
  }
  return key;
}

std::optional<ScriptTarget> resolveScriptTarget(const App& app, const CScriptEntry& entry) {
  auto resolved = resolveScriptTargetChecked(app, entry);
  return resolved ? std::move(*resolved) : std::nullopt;
}

Expected<std::optional<ScriptTarget>> resolveScriptTargetChecked(const App& app,
                                                                 const CScriptEntry& entry) {
  if (entry.FSHScript || app.paths.GamePath.empty()) return std::optional<ScriptTarget>();
  ScriptTarget target;
  target.archive = !entry.BigFilename.empty();
  auto checked = resolveGamePathChecked(app.paths.GamePath,
                                        target.archive ? entry.BigFilename : entry.Filename);
  if (!checked) return checked.error();
  if (!*checked) return std::optional<ScriptTarget>();
  target.path = std::move(**checked);
  // Names inside an archive are index names, not paths: taken as they are, in the archive's
  // code page.
  if (target.archive) target.entryName = utf8ToCp1252(entry.Filename);
  return std::optional<ScriptTarget>(std::move(target));
}

BinaryDataRef collectionItem(const DataCollectionRef& collection, int32_t index) {
  if (!collection || index < 0 || static_cast<size_t>(index) >= collection->size()) return nullptr;
  return (*collection)[static_cast<size_t>(index)];
}

ScriptResult writeScriptTarget(App& app, const CScriptEntry& entry, const ScriptTarget& target,
                               const CBinaryData& data) {
  if (!target.archive) {
    if (!makeParentFolders(app, target.path)) {
      app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE", {target.path.string()});
      return ScriptResult::Failed;
    }
    const Status written = data.WriteToFile(target.path);
    if (written) return ScriptResult::Done;
    showWriteError(app.messenger(), written.error());
    return ScriptResult::Failed;
  }
  if (!app.game.TheBigs) return ScriptResult::Failed;
  auto opened = app.game.TheBigs->LoadBig(target.path);
  if (!opened) {
    showArchiveOpenError(app.messenger(), opened.error());
    return ScriptResult::Failed;
  }
  CBig* big = *opened;
  const std::optional<ByteSpan> held = data.fileRange() ? std::nullopt : data.view();
  const std::optional<Bytes> packed =
      data.fileRange() ? app.game.TheBigs->ahead().take(aheadKey(target, data)) : std::nullopt;
  const BigSetResult set =
      packed             ? big->setPackedDataFrom(target.entryName, *data.fileRange(), *packed)
      : data.fileRange() ? big->setDataFrom(target.entryName, *data.fileRange())
      : held             ? big->SetData(target.entryName, *held)
                         : BigSetResult::Failed;
  switch (set) {
    case BigSetResult::Written:
      if (app.game.TheFat && !recordEntrySize(app.messenger(), *app.game.TheFat, entry.Filename,
                                              static_cast<uint64_t>(data.size())))
        return ScriptResult::Failed;
      return ScriptResult::Done;
    case BigSetResult::NoSuchEntry:
      return ScriptResult::NoEntry;
    case BigSetResult::Failed:
      break;
  }
  app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE", {target.path.string()});
  return ScriptResult::Failed;
}

// What the backup cannot read is passed over: the place is not written either, and the operation
// goes on, so its reports are warnings, not failures.
constexpr Severity kPassedOver = Severity::Warning;

namespace {

// The index takes the size of the entry as it is read for the backup: the size the game already
// finds there, unless something else changed the archive. Nothing is written yet, so an index that
// cannot take it is told when the package's content is written (writeScriptTarget).
void noteEntrySizeRead(App& app, const CScriptEntry& entry, const CBinaryData& read) {
  if (app.game.TheFat)
    (void)app.game.TheFat->SetFileSize(entry.Filename, static_cast<uint64_t>(read.size()));
}

}  // namespace

ScriptResult readScriptTarget(App& app, const CScriptEntry& entry, const ScriptTarget& target,
                              CBinaryData& into) {
  if (!target.archive) {
    // A place that does not exist yet is one the package adds: there is nothing to lose there,
    // so nothing to report. The buffer stays as it was, and the caller notes the place so the
    // restore removes it again.
    if (!fs::fileExists(target.path)) return ScriptResult::Absent;
    // The file stays where it is until the backup copies it (the content of a place is read
    // once, straight into the backup package).
    const auto size = fs::fileSize(target.path);
    if (!size || *size > uint64_t(std::numeric_limits<int32_t>::max())) {
      app.messenger().show(kPassedOver, Icon::Exclamation, Buttons::Ok, "ERR_READFILE",
                           {target.path.string()});
      // A file that is there but whose size cannot be asked: the disk failed.
      return size ? ScriptResult::Failed : ScriptResult::DiskFailed;
    }
    into.setFileRange({target.path, 0, *size});
    return ScriptResult::Done;
  }
  if (!app.game.TheBigs) return ScriptResult::Failed;
  auto opened = app.game.TheBigs->LoadBig(target.path);
  if (!opened) {
    showArchiveOpenError(app.messenger(), opened.error(), kPassedOver);
    return opened.error().error.diskFailed() ? ScriptResult::DiskFailed : ScriptResult::Failed;
  }
  CBig* big = *opened;
  if (big->EntryByName(target.entryName) < 0) return ScriptResult::NoEntry;
  if (auto range = big->plainEntryRange(target.entryName)) {
    into.setFileRange(std::move(*range));
    noteEntrySizeRead(app, entry, into);
    return ScriptResult::Done;
  }
  // Read into a buffer of its own first, so a failed read leaves into as it was.
  CBinaryData read;
  bool ok = false;
  bool diskFailed = false;
  try {
    const Status got =
        big->getDataInto(target.entryName, [&read](size_t n) { return read.allocate(n); });
    ok = got.ok();
    diskFailed = !ok && got.error().diskFailed();
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) {
    app.messenger().show(kPassedOver, Icon::Exclamation, Buttons::Ok, "ERR_READFILE",
                         {target.path.string()});
    return diskFailed ? ScriptResult::DiskFailed : ScriptResult::Failed;
  }
  into = std::move(read);
  noteEntrySizeRead(app, entry, into);
  return ScriptResult::Done;
}

ScriptResult ProcessScript(App& app, const CScriptEntry& entry, const DataCollectionRef& data) {
  const auto resolved = resolveScriptTargetChecked(app, entry);
  if (!resolved) return ScriptResult::Failed;
  const auto& target = *resolved;
  if (!target) return ScriptResult::Skipped;
  BinaryDataRef buf = collectionItem(data, entry.ReplaceIndex);
  if (!buf) return ScriptResult::Skipped;
  return writeScriptTarget(app, entry, *target, *buf);
}

ScriptResult ProcessBackup(App& app, const CScriptEntry& entry, const DataCollectionRef& backup) {
  const auto resolved = resolveScriptTargetChecked(app, entry);
  if (!resolved) return ScriptResult::Failed;
  const auto& target = *resolved;
  if (!target) return ScriptResult::Skipped;
  BinaryDataRef buf = collectionItem(backup, entry.ReplaceIndex);
  if (!buf) return ScriptResult::Skipped;
  return readScriptTarget(app, entry, *target, *buf);
}

}  // namespace tw
