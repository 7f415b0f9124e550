#include "platform/fault_seam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <variant>

namespace tw::fs {

namespace {

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> idOfFd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::optional<FileId> idOfPath(const Path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

Path folderOf(const Path& path) {
  Path parent = path.parent_path();
  return parent.empty() ? Path(".") : parent;
}

// Raw reads and writes: the journal must never go through the seam itself.
bool rawPread(int fd, uint64_t offset, uint8_t* out, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd, out + done, length - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool rawPwrite(int fd, uint64_t offset, const uint8_t* data, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pwrite(fd, data + done, length - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

std::optional<uint64_t> sizeOfFd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return uint64_t(st.st_size);
}

// Bytes [offset, offset + length) of the file, cut at its end.
Bytes readRange(int fd, uint64_t offset, uint64_t length, uint64_t size) {
  if (offset >= size) return {};
  const uint64_t n = std::min(length, size - offset);
  Bytes out(static_cast<size_t>(n));
  if (n > 0 && !rawPread(fd, offset, out.data(), out.size())) out.clear();
  return out;
}

// Undo records. Data: put back bytes at offset and the old size. Namespace: a created, renamed
// or removed name; durable once the folder holding it has been flushed.
struct DataUndo {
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
  std::map<dev_t, Path> stashFolders;
};

SeamState& state() {
  static SeamState s;
  return s;
}

void dropStash(const Path& stash) {
  if (!stash.empty()) ::unlink(stash.c_str());
}

const Path* stashOf(const Undo& undo) {
  if (auto* r = std::get_if<RenameUndo>(&undo)) return &r->stash;
  if (auto* r = std::get_if<RemoveUndo>(&undo)) return &r->stash;
  return nullptr;
}

bool writableFolderOn(const Path& folder, dev_t dev) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == dev &&
         ::access(folder.c_str(), W_OK) == 0;
}

// The folder that keeps the stash of files on the file system dev (hard links cannot leave it).
// Never the folder of the file itself: the work under test may have to empty that folder and
// remove it, which a stash inside would prevent. The temporary folder when it is on the same
// file system, else the outermost writable folder above the file that is.
Path stashFolderFor(const Path& file, dev_t dev) {
  SeamState& s = state();
  if (auto known = s.stashFolders.find(dev); known != s.stashFolders.end()) return known->second;
  std::error_code ec;
  Path base = std::filesystem::temp_directory_path(ec);
  if (ec || !writableFolderOn(base, dev)) {
    base.clear();
    for (Path folder = std::filesystem::absolute(folderOf(file), ec); !ec && !folder.empty();
         folder = folder.parent_path()) {
      if (!writableFolderOn(folder, dev)) break;
      base = folder;
      if (folder == folder.parent_path()) break;
    }
  }
  if (base.empty()) return {};
  Path stashes = base / (".tw-seam-" + std::to_string(::getpid()) + ".stashes");
  if (::mkdir(stashes.c_str(), 0700) != 0 && errno != EEXIST) return {};
  s.stashFolders.emplace(dev, stashes);
  return stashes;
}

void removeStashFolders() {
  for (const auto& [dev, folder] : state().stashFolders) ::rmdir(folder.c_str());
  state().stashFolders.clear();
}

// A hard link to path in the stash folder, so that the file survives its name being replaced or
// removed.
Path makeStash(const Path& path) {
  SeamState& s = state();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const Path folder = stashFolderFor(path, st.st_dev);
  if (folder.empty()) return {};
  Path stash = folder / (std::to_string(++s.stashCounter) + ".stash");
  if (::link(path.c_str(), stash.c_str()) != 0) return {};
  return stash;
}

void undoOne(const Undo& undo) {
  if (const auto* d = std::get_if<DataUndo>(&undo)) {
    int fd = ::open(d->path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    // Only the file that was written: a name reused by another file is left alone.
    if (idOfFd(fd) == d->file) {
      if (!d->old.empty()) rawPwrite(fd, d->offset, d->old.data(), d->old.size());
      if (::ftruncate(fd, off_t(d->oldSize)) != 0) {
        // Nothing more can be done for this file; the comparison after the run will show it.
      }
    }
    ::close(fd);
  } else if (const auto* c = std::get_if<CreateUndo>(&undo)) {
    ::unlink(c->path.c_str());
  } else if (const auto* r = std::get_if<RenameUndo>(&undo)) {
    ::rename(r->to.c_str(), r->from.c_str());
    if (!r->stash.empty()) ::rename(r->stash.c_str(), r->to.c_str());
  } else if (const auto* m = std::get_if<RemoveUndo>(&undo)) {
    if (!m->stash.empty()) ::rename(m->stash.c_str(), m->path.c_str());
  }
}

void rollBack() {
  SeamState& s = state();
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
  const uint64_t n = ++s.count;
  s.trace.push_back(std::to_string(n) + " " + fileOpName(op) + " " + path.string());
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
      rollBack();
      s.dead = true;
      throw ProgramStopped(n);
    case FaultKind::Kill:
      if (n != s.at) return false;
      clearJournal();
      s.dead = true;
      throw ProgramStopped(n);
  }
  return false;
}

void willWrite(int fd, const Path& path, uint64_t offset, uint64_t length) {
  SeamState& s = state();
  if (!s.armed || s.dead) return;
  auto id = idOfFd(fd);
  auto size = sizeOfFd(fd);
  if (!id || !size) return;
  s.journal.push_back(DataUndo{*id, path, offset, readRange(fd, offset, length, *size), *size});
}

void willTruncate(int fd, const Path& path, uint64_t newSize) {
  SeamState& s = state();
  if (!s.armed || s.dead) return;
  auto id = idOfFd(fd);
  auto size = sizeOfFd(fd);
  if (!id || !size) return;
  Bytes old = newSize < *size ? readRange(fd, newSize, *size - newSize, *size) : Bytes{};
  s.journal.push_back(DataUndo{*id, path, newSize, std::move(old), *size});
}

OpenNote prepareOpen(const Path& path, bool creates, bool truncates) {
  OpenNote note;
  SeamState& s = state();
  if (!s.armed || s.dead || (!creates && !truncates)) return note;
  struct stat st {};
  note.creates = creates;
  note.existed = ::stat(path.c_str(), &st) == 0;
  note.truncates = truncates;
  if (note.existed && truncates && S_ISREG(st.st_mode)) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      note.oldContent = readRange(fd, 0, uint64_t(st.st_size), uint64_t(st.st_size));
      ::close(fd);
    }
  }
  return note;
}

void openDone(const OpenNote& note, const Path& path, int fd) {
  SeamState& s = state();
  if (!s.armed || s.dead || fd < 0 || (!note.creates && !note.truncates)) return;
  if (!note.existed) {
    if (auto folder = idOfPath(folderOf(path))) s.journal.push_back(CreateUndo{path, *folder});
  } else if (note.truncates) {
    if (auto id = idOfFd(fd))
      s.journal.push_back(DataUndo{*id, path, 0, note.oldContent, note.oldContent.size()});
  }
}

NameNote prepareRename(const Path& /*from*/, const Path& to) {
  NameNote note;
  SeamState& s = state();
  if (!s.armed || s.dead) return note;
  note.stash = makeStash(to);
  return note;
}

void renameDone(NameNote note, const Path& from, const Path& to, bool ok) {
  SeamState& s = state();
  if (!s.armed || s.dead || !ok) {
    dropStash(note.stash);
    return;
  }
  auto folder = idOfPath(folderOf(to));
  s.journal.push_back(RenameUndo{from, to, note.stash, folder.value_or(FileId{})});
}

NameNote prepareRemove(const Path& path) {
  NameNote note;
  SeamState& s = state();
  if (!s.armed || s.dead) return note;
  note.stash = makeStash(path);
  return note;
}

void removeDone(NameNote note, const Path& path, bool ok) {
  SeamState& s = state();
  if (!s.armed || s.dead || !ok) {
    dropStash(note.stash);
    return;
  }
  auto folder = idOfPath(folderOf(path));
  s.journal.push_back(RemoveUndo{path, note.stash, folder.value_or(FileId{})});
}

void fileFlushed(int fd) {
  SeamState& s = state();
  if (!s.armed || s.dead) return;
  auto id = idOfFd(fd);
  if (!id) return;
  std::erase_if(s.journal, [&](const Undo& undo) {
    const auto* d = std::get_if<DataUndo>(&undo);
    return d && d->file == *id;
  });
}

void folderFlushed(const Path& folder) {
  SeamState& s = state();
  if (!s.armed || s.dead) return;
  auto id = idOfPath(folder);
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
    if (const Path* stash = stashOf(undo)) dropStash(*stash);
    return true;
  });
}

}  // namespace seam

}  // namespace tw::fs
