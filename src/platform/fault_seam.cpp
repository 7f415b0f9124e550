/*
 * Counts the file operations announced to it and, at a chosen one, makes it fail or ends the run
 * by throwing ProgramStopped. For a Stop it first takes back changes that were not yet flushed.
 * The hooks journal how to undo writes, truncations, creations, renames and removals, and a flush
 * deletes the records it makes durable. All of it lives in one process-wide state, which a new
 * FaultSeam resets. The will and prepare hooks must run before the change, the done hooks after it
 * with the note prepared for them.
 */
#include "platform/fault_seam.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "platform/path_text.h"
#include "platform/seam_raw.h"

namespace tw::fs {

namespace raw = seam::raw;

namespace {

using raw::FileId;

// A bare name such as "a.txt" has an empty parent; "." stands for it so that the folder can be
// looked up.
Path folderOf(const Path& path) {
  Path parent = path.parent_path();
  return parent.empty() ? Path(".") : parent;
}

// Bytes [offset, offset + length) of the file, cut at its end.
Bytes readRange(NativeFile file, uint64_t offset, uint64_t length, uint64_t size) {
  if (offset >= size) return {};
  // The check above keeps size - offset from wrapping. With size 100, offset 90 and length 20,
  // only 10 bytes are read.
  const uint64_t n = std::min(length, size - offset);
  Bytes out(static_cast<size_t>(n));
  if (n > 0 && !raw::readAt(file, offset, out.data(), out.size())) out.clear();
  return out;
}

// Undo records. Data: put back bytes at offset and the old size. Namespace: a created, renamed
// or removed name; durable once the folder holding it has been flushed.
struct DataUndo {
  // Identity rather than name, so that fileFlushed finds the record even after the file was
  // renamed.
  FileId file;
  Path path;  // the file's name when it was written
  uint64_t offset = 0;
  Bytes old;
  uint64_t oldSize = 0;
};
struct CreateUndo {
  Path path;
  FileId folder;
};
struct RenameUndo {
  Path from, to;
  Path stash;  // the file that to named before, or empty
  FileId folder;
};
struct RemoveUndo {
  Path path;
  Path stash;
  FileId folder;
};
using Undo = std::variant<DataUndo, CreateUndo, RenameUndo, RemoveUndo>;

// at is the number of the chosen operation, counted from 1, and count that of the latest one. dead
// is set once a Stop or Kill has struck; from then on nothing is counted, traced or journaled.
struct SeamState {
  bool armed = false;
  FaultKind kind = FaultKind::CountOnly;
  uint64_t at = 0;
  uint64_t count = 0;
  uint64_t faults = 0;
  bool dead = false;
  std::vector<Undo> journal;
  std::vector<std::string> trace;
  uint64_t stashCounter = 0;
  // One stash folder per file system, made on first use and removed at disarming.
  std::map<uint64_t, Path> stashFolders;  // by volume
};

SeamState& state() {
  static SeamState s;
  return s;
}

void dropStash(const Path& stash) {
  if (!stash.empty()) raw::removeName(stash);
}

const Path* stashOf(const Undo& undo) {
  if (auto* r = std::get_if<RenameUndo>(&undo)) return &r->stash;
  if (auto* r = std::get_if<RemoveUndo>(&undo)) return &r->stash;
  return nullptr;
}

bool folderOnVolume(const Path& folder, uint64_t volume) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec) || ec) return false;
  auto id = fileIdOf(folder);
  return id && id->volume == volume;
}

// A stash folder made in base, or nothing when base is not writable.
Path makeStashFolder(const Path& base) {
  Path stashes = base / (".tw-seam-" + std::to_string(raw::processId()) + ".stashes");
  std::error_code ec;
  // An existing folder sets no error and is reused; the process number in its name keeps programs
  // running side by side apart.
  std::filesystem::create_directory(stashes, ec);
  return !ec && std::filesystem::is_directory(stashes, ec) ? stashes : Path();
}

// The folder that keeps the stash of files on one volume (hard links cannot leave it). Never the
// folder of the file itself: the work under test may have to empty that folder and remove it,
// which a stash inside would prevent. The temporary folder when it is on the same volume, else
// the outermost writable folder above the file that is.
Path stashFolderFor(const Path& file, uint64_t volume) {
  SeamState& s = state();
  if (auto known = s.stashFolders.find(volume); known != s.stashFolders.end()) return known->second;
  std::error_code ec;
  Path stashes;
  if (Path temp = std::filesystem::temp_directory_path(ec); !ec && folderOnVolume(temp, volume))
    stashes = makeStashFolder(temp);
  if (stashes.empty()) {
    std::vector<Path> above;
    // Walks upwards and ends at the first folder on another volume, or at the root, whose parent
    // is itself.
    for (Path folder = std::filesystem::absolute(folderOf(file), ec); !ec && !folder.empty();
         folder = folder.parent_path()) {
      if (!folderOnVolume(folder, volume)) break;
      above.push_back(folder);
      if (folder == folder.parent_path()) break;
    }
    // Outermost first: the first one that lets us make the stash folder.
    for (auto it = above.rbegin(); it != above.rend() && stashes.empty(); ++it)
      stashes = makeStashFolder(*it);
  }
  if (stashes.empty()) return {};
  // Only a success is remembered, so after a failure the next call searches again.
  s.stashFolders.emplace(volume, stashes);
  return stashes;
}

void removeStashFolders() {
  std::error_code ec;
  // remove deletes a folder only when it is empty, so clearJournal has to drop the stashes first.
  for (const auto& [volume, folder] : state().stashFolders) std::filesystem::remove(folder, ec);
  state().stashFolders.clear();
}

// A hard link to path in the stash folder, so that the file survives its name being replaced or
// removed.
Path makeStash(const Path& path) {
  SeamState& s = state();
  std::error_code ec;
  // symlink_status does not follow links: a symbolic link, a folder or a missing name yields no
  // stash, as only a regular file is linked.
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::regular)
    return {};
  const auto id = fileIdOf(path);
  if (!id) return {};
  const Path folder = stashFolderFor(path, id->volume);
  if (folder.empty()) return {};
  Path stash = folder / (std::to_string(++s.stashCounter) + ".stash");
  if (!raw::hardLink(path, stash)) return {};
  return stash;
}

void undoOne(const Undo& undo) {
  if (const auto* d = std::get_if<DataUndo>(&undo)) {
    raw::restoreData(d->path, d->file, d->offset, d->old, d->oldSize);
  } else if (const auto* c = std::get_if<CreateUndo>(&undo)) {
    raw::removeName(c->path);
  } else if (const auto* r = std::get_if<RenameUndo>(&undo)) {
    // The order matters: the renamed file must leave its new name before the file stashed from
    // there can take it back.
    raw::renameOver(r->to, r->from);
    if (!r->stash.empty()) raw::renameOver(r->stash, r->to);
  } else if (const auto* m = std::get_if<RemoveUndo>(&undo)) {
    if (!m->stash.empty()) raw::renameOver(m->stash, m->path);
  }
}

void rollBack() {
  SeamState& s = state();
  // Newest first, since each record assumes the state right after its own change. Creating t,
  // writing it and renaming it to a is undone by giving t its name and a its former file back,
  // then restoring t's data, then removing t.
  for (auto it = s.journal.rbegin(); it != s.journal.rend(); ++it) undoOne(*it);
  s.journal.clear();
}

void clearJournal() {
  SeamState& s = state();
  for (const Undo& undo : s.journal)
    if (const Path* stash = stashOf(undo)) dropStash(*stash);
  s.journal.clear();
}

}  // namespace

const char* faultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::CountOnly:
      return "count";
    case FaultKind::FailOnce:
      return "fail once";
    case FaultKind::FailFrom:
      return "fail from k on";
    case FaultKind::Stop:
      return "stop";
    case FaultKind::Kill:
      return "kill";
  }
  return "?";
}

const char* fileOpName(FileOp op) {
  switch (op) {
    case FileOp::Open:
      return "Open";
    case FileOp::Read:
      return "Read";
    case FileOp::Write:
      return "Write";
    case FileOp::Flush:
      return "Flush";
    case FileOp::Truncate:
      return "Truncate";
    case FileOp::Rename:
      return "Rename";
    case FileOp::Remove:
      return "Remove";
  }
  return "?";
}

FaultSeam::FaultSeam(FaultKind kind, uint64_t at) {
  SeamState& s = state();
  // The stash paths are known only to the old state, so its journal and folders are cleared before
  // the assignment below wipes them.
  clearJournal();
  removeStashFolders();
  s = SeamState{};
  s.armed = true;
  s.kind = kind;
  s.at = at;
}

FaultSeam::~FaultSeam() {
  clearJournal();
  removeStashFolders();
  SeamState& s = state();
  s.armed = false;
  s.dead = false;
}

uint64_t FaultSeam::operations() const {
  return state().count;
}
uint64_t FaultSeam::faults() const {
  return state().faults;
}
bool FaultSeam::stopped() const {
  return state().dead;
}
std::vector<std::string> FaultSeam::trace() const {
  return state().trace;
}

namespace seam {

bool active() {
  const SeamState& s = state();
  return s.armed;
}

bool beforeOperation(FileOp op, const Path& path) {
  SeamState& s = state();
  if (!s.armed) return false;
  if (s.dead) return true;  // the program has ended: nothing reaches the disk any more
  // Counted before the decision, so the chosen operation is itself in the count and the trace.
  // With at = 3, FailOnce fails operation 3 alone, FailFrom fails 3 and every later one.
  const uint64_t n = ++s.count;
  s.trace.push_back(std::to_string(n) + " " + fileOpName(op) + " " + utf8FromPath(path));
  switch (s.kind) {
    case FaultKind::CountOnly:
      return false;
    case FaultKind::FailOnce:
      if (n != s.at) return false;
      ++s.faults;
      return true;
    case FaultKind::FailFrom:
      if (n < s.at) return false;
      ++s.faults;
      return true;
    case FaultKind::Stop:
      if (n != s.at) return false;
      // dead is set before the throw so that operations attempted while the stack unwinds are
      // refused and cannot alter the state just rolled back.
      rollBack();
      s.dead = true;
      throw ProgramStopped(n);
    case FaultKind::Kill:
      if (n != s.at) return false;
      // Unlike Stop, changes made so far remain, flushed or not; only the undo records and their
      // stashes go.
      clearJournal();
      s.dead = true;
      throw ProgramStopped(n);
  }
  return false;
}

// Called before the write, while the old bytes can still be read. An append at the end has none to
// save, and the old size alone undoes it.
void willWrite(NativeFile fd, const Path& path, uint64_t offset, uint64_t length) {
  SeamState& s = state();
  if (!s.armed || s.dead) return;
  auto id = raw::idOfFile(fd);
  auto size = raw::sizeOfFile(fd);
  if (!id || !size) return;
  s.journal.push_back(DataUndo{*id, path, offset, readRange(fd, offset, length, *size), *size});
}

void willTruncate(NativeFile fd, const Path& path, uint64_t newSize) {
  SeamState& s = state();
  if (!s.armed || s.dead) return;
  auto id = raw::idOfFile(fd);
  auto size = raw::sizeOfFile(fd);
  if (!id || !size) return;
  // Shrinking 100 bytes to 40 saves the 60 from offset 40 on; growing loses nothing, so only the
  // old size is kept.
  Bytes old = newSize < *size ? readRange(fd, newSize, *size - newSize, *size) : Bytes{};
  s.journal.push_back(DataUndo{*id, path, newSize, std::move(old), *size});
}

OpenNote prepareOpen(const Path& path, bool creates, bool truncates) {
  OpenNote note;
  SeamState& s = state();
  if (!s.armed || s.dead || (!creates && !truncates)) return note;
  note.creates = creates;
  // This and the old content must be learned before the open, which may create the name or empty
  // the file.
  note.existed = raw::exists(path);
  note.truncates = truncates;
  if (note.existed && truncates)
    if (auto content = raw::readRegularFile(path)) note.oldContent = std::move(*content);
  return note;
}

void openDone(const OpenNote& note, const Path& path, NativeFile fd) {
  SeamState& s = state();
  if (!s.armed || s.dead || (!note.creates && !note.truncates)) return;
  // A new file is undone by removing its name, so no content is recorded. An existing one opened
  // without truncation has not changed and gets no record.
  if (!note.existed) {
    if (auto folder = fileIdOf(folderOf(path))) s.journal.push_back(CreateUndo{path, *folder});
  } else if (note.truncates) {
    if (auto id = raw::idOfFile(fd))
      s.journal.push_back(DataUndo{*id, path, 0, note.oldContent, note.oldContent.size()});
  }
}

NameNote prepareRename(const Path& /*from*/, const Path& to) {
  NameNote note;
  SeamState& s = state();
  if (!s.armed || s.dead) return note;
  // Linked before the rename, which takes the target name away from the file it replaces.
  note.stash = makeStash(to);
  return note;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): callers move their note in
void renameDone(NameNote note, const Path& from, const Path& to, bool ok) {
  SeamState& s = state();
  // A failed rename leaves nothing to undo, so its stash is dropped at once instead of being
  // journaled.
  if (!s.armed || s.dead || !ok) {
    dropStash(note.stash);
    return;
  }
  auto folder = fileIdOf(folderOf(to));
  s.journal.push_back(RenameUndo{from, to, note.stash, folder.value_or(FileId{})});
}

NameNote prepareRemove(const Path& path) {
  NameNote note;
  SeamState& s = state();
  if (!s.armed || s.dead) return note;
  note.stash = makeStash(path);
  return note;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): callers move their note in
void removeDone(NameNote note, const Path& path, bool ok) {
  SeamState& s = state();
  if (!s.armed || s.dead || !ok) {
    dropStash(note.stash);
    return;
  }
  auto folder = fileIdOf(folderOf(path));
  s.journal.push_back(RemoveUndo{path, note.stash, folder.value_or(FileId{})});
}

void fileFlushed(NativeFile fd) {
  SeamState& s = state();
  if (!s.armed || s.dead) return;
  auto id = raw::idOfFile(fd);
  if (!id) return;
  // Only data records go. Records of the name stay until its folder is flushed, so a Stop can
  // still take away a new file whose content was flushed.
  std::erase_if(s.journal, [&](const Undo& undo) {
    const auto* d = std::get_if<DataUndo>(&undo);
    return d && d->file == *id;
  });
}

void folderFlushed(const Path& folder) {
  SeamState& s = state();
  if (!s.armed || s.dead) return;
  auto id = fileIdOf(folder);
  if (!id) return;
  std::erase_if(s.journal, [&](const Undo& undo) {
    FileId of;
    if (const auto* c = std::get_if<CreateUndo>(&undo))
      of = c->folder;
    else if (const auto* r = std::get_if<RenameUndo>(&undo))
      of = r->folder;
    else if (const auto* m = std::get_if<RemoveUndo>(&undo))
      of = m->folder;
    else
      return false;
    if (!(of == *id)) return false;
    // Once the rename or removal is durable, the former file will not be put back and its stash
    // has no further use.
    if (const Path* stash = stashOf(undo)) dropStash(*stash);
    return true;
  });
}

}  // namespace seam

}  // namespace tw::fs
