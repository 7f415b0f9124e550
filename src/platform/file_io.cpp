// The file layer as every system has it: what is kept when an operation fails and the ways whole
// files are replaced, over the calls into the system (file_io_native.h).
//
// The test programs build this file a second time with TW_FAULT_SEAM (the target
// tw_file_layer_seam), which asks the fault seam (fault_seam.h) before every operation and tells
// it what changes; the shipped programs are built without, and hold no part of the seam.
#include "platform/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_io_native.h"
#ifdef TW_FAULT_SEAM
#include "platform/fault_seam.h"
#endif

namespace tw::fs {

namespace {

#ifdef TW_FAULT_SEAM
FaultHook& faultHook() {
  static FaultHook hook;
  return hook;
}
#endif

std::atomic<uint64_t>& failureCount() {
  static std::atomic<uint64_t> count{0};
  return count;
}

std::optional<Error>& lastErrorSlot() {
  thread_local std::optional<Error> last;
  return last;
}

// Counts a failed operation, unless all it met was a file that is not there, and keeps it as the
// last error. Returns false, for the callers' returns.
bool failedWith(int err, const char* operation, const Path& path) {
  if (err == native::kShort) return false;  // the content is at fault, the disk is not
  if (err != ENOENT && err != ENOTDIR) ++failureCount();
  lastErrorSlot() = Error{operation, path, err};
  return false;
}

#ifdef TW_FAULT_SEAM
const char* operationWord(FileOp op) {
  switch (op) {
    case FileOp::Open:
      return "open";
    case FileOp::Read:
      return "read";
    case FileOp::Write:
      return "write";
    case FileOp::Flush:
      return "flush";
    case FileOp::Truncate:
      return "truncate";
    case FileOp::Rename:
      return "rename";
    case FileOp::Remove:
      return "remove";
  }
  return "open";
}
#endif

// True when a test has made this operation fail (never in the shipped programs).
bool injected([[maybe_unused]] FileOp op, [[maybe_unused]] const Path& path) {
#ifdef TW_FAULT_SEAM
  bool fail = seam::active() && seam::beforeOperation(op, path);
  if (!fail) {
    const FaultHook& hook = faultHook();
    fail = hook && hook(op, path);
  }
  if (fail) {
    ++failureCount();
    // A refused write is what a full disk does; anything else is the disk failing.
    lastErrorSlot() = Error{operationWord(op), path, op == FileOp::Write ? ENOSPC : EIO};
  }
  return fail;
#else
  return false;
#endif
}

// Whether the fault seam is armed: then every write goes through writeAt, which tells it what
// changes, and every read through readAt, which it counts.
bool seamArmed() {
#ifdef TW_FAULT_SEAM
  return seam::active();
#else
  return false;
#endif
}

// Copies at least this long start their flush at once (File::copyFrom).
constexpr uint64_t kStartFlushAbove = uint64_t(4) << 20;

// Copies length bytes between two open files through the thread's copy buffer, with the same
// errors as the kernel's copy. The caller has counted the read and the write.
bool copyByPieces(File& source, uint64_t sourceOffset, File& to, uint64_t offset, uint64_t length) {
  const std::span<uint8_t> buffer = copyPieceBuffer();
  for (uint64_t done = 0; done < length;) {
    const size_t n = size_t(std::min<uint64_t>(buffer.size(), length - done));
    const std::span<uint8_t> piece = buffer.first(n);
    if (const int err = native::readAt(source.native(), sourceOffset + done, piece))
      return failedWith(err, "read", source.path());
    if (const int err = native::writeAt(to.native(), offset + done, piece))
      return failedWith(err, "write", to.path());
    done += n;
  }
  return true;
}

// Writes a new file beside path with fill, flushes it and renames it over path (its permissions
// kept); on any failure the new file is removed and the old one stands.
template <typename Fill>
bool replaceWithNew(const Path& path, Fill fill) {
  const Path temp = siblingTempPath(path);
  auto file = File::open(temp, File::Mode::CreateNew);
  if (!file) return false;
  bool ok = fill(*file) && file->flush() && file->close();
  if (ok) {
    keepPermissions(path, temp);
    ok = replaceFile(temp, path);
  }
  if (!ok) {
    file.reset();
    std::error_code ec;
    std::filesystem::remove(temp, ec);  // what is left of the new file; the old one stands
  }
  return ok;
}

// What is left of a new file that will not be renamed over its old one.
void discardNewFile(std::optional<File>& file, const Path& temp) {
  file.reset();
  std::error_code ec;
  std::filesystem::remove(temp, ec);
}

}  // namespace

#ifdef TW_FAULT_SEAM
void setFaultHook(FaultHook hook) {
  faultHook() = std::move(hook);
}
#endif

uint64_t failedOperationCount() {
  return failureCount().load();
}

std::optional<Error> lastError() {
  return lastErrorSlot();
}
void clearLastError() {
  lastErrorSlot().reset();
}

std::optional<File> File::open(const Path& path, Mode mode) {
  return openNative(nullptr, path, mode);
}

std::optional<File> File::openIn(const Folder& folder, const Path& path) {
  return openNative(&folder, path, Mode::Read);
}

std::optional<File> File::openNative(const Folder* folder, const Path& path, Mode mode) {
  if (injected(FileOp::Open, path)) return std::nullopt;
#ifdef TW_FAULT_SEAM
  const bool creates = mode == Mode::Create || mode == Mode::CreateNew;
  seam::OpenNote note;
  if (seam::active()) note = seam::prepareOpen(path, creates, mode == Mode::Create);
#endif
  native::Opened opened = native::open(folder, path, mode);
  if (opened.error == EISDIR || opened.error == native::kNotAFile) {
    // A folder says so; a pipe, socket or device is no file in the expected format. Neither is
    // an error of the disk.
    lastErrorSlot() = Error{"open", path, opened.error == EISDIR ? EISDIR : 0};
    return std::nullopt;
  }
  if (opened.error != 0) {
    failedWith(opened.error, "open", path);
    return std::nullopt;
  }
#ifdef TW_FAULT_SEAM
  if (seam::active()) seam::openDone(note, path, opened.file);
#endif
  File file(opened.file, path);
  file.openedSize_ = opened.size;
  file.openedStamp_ = opened.stamp;
  return file;
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, NativeFile{kClosed})),
      path_(std::move(other.path_)),
      openedSize_(other.openedSize_),
      openedStamp_(other.openedStamp_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ != kClosed) (void)native::close(fd_);
    fd_ = std::exchange(other.fd_, NativeFile{kClosed});
    path_ = std::move(other.path_);
    openedSize_ = other.openedSize_;
    openedStamp_ = other.openedStamp_;
  }
  return *this;
}

File::~File() {
  if (fd_ != kClosed) (void)native::close(fd_);
}

std::optional<uint64_t> File::size() const {
  if (fd_ == kClosed) return std::nullopt;
  return native::size(fd_);
}

bool File::readAt(uint64_t offset, std::span<uint8_t> out) {
  if (fd_ == kClosed || injected(FileOp::Read, path_)) return false;
  const int err = native::readAt(fd_, offset, out);
  return err == 0 || failedWith(err, "read", path_);
}

bool File::readThrough(uint64_t offset, uint64_t length) {
  if (length == 0) return true;
  // The crash simulation counts reads one buffer at a time; keep its counting the same.
  if (seamArmed() || fd_ == kClosed) return readThroughBuffer(*this, offset, length);
  if (injected(FileOp::Read, path_)) return false;
  uint64_t done = 0;
  const int err = native::readThrough(fd_, offset, length, done);
  if (err == native::kUnsupported) return readThroughBuffer(*this, offset + done, length - done);
  return err == 0 || failedWith(err, "read", path_);
}

bool File::writeAt(uint64_t offset, ByteSpan data) {
  if (fd_ == kClosed || injected(FileOp::Write, path_)) return false;
#ifdef TW_FAULT_SEAM
  if (seam::active()) seam::willWrite(fd_, path_, offset, data.size());
#endif
  const int err = native::writeAt(fd_, offset, data);
  return err == 0 || failedWith(err, "write", path_);
}

bool File::copyFrom(File& source, uint64_t sourceOffset, uint64_t offset, uint64_t length) {
  if (length == 0) return true;
  // Under the crash simulation every write goes through writeAt, which records what it changes.
  if (seamArmed() || fd_ == kClosed || source.fd_ == kClosed)
    return copyThroughBuffer(source, sourceOffset, *this, offset, length);
  if (injected(FileOp::Read, source.path_) || injected(FileOp::Write, path_)) return false;
  uint64_t done = 0;
  const int err = native::copyRange(source.fd_, sourceOffset, fd_, offset, length, done);
  if (err == native::kUnsupported) {
    if (!copyByPieces(source, sourceOffset + done, *this, offset + done, length - done))
      return false;
  } else if (err != 0) {
    return failedWith(err, "write", path_);
  }
  // Hundreds of megabytes moved into a game file or a backup are flushed before the operation
  // goes on; starting now lets the disk write them while the smaller files are prepared.
  if (length >= kStartFlushAbove) startFlush(offset, length);
  return true;
}

bool File::zeroRange(uint64_t offset, uint64_t length) {
  if (length == 0) return true;
  // Under the crash simulation every write goes through writeAt, which records what it changes.
  if (!seamArmed() && fd_ != kClosed) {
    if (injected(FileOp::Write, path_)) return false;
    const int err = native::zeroRange(fd_, offset, length);
    if (err == 0) return true;
    if (err != native::kUnsupported) return failedWith(err, "write", path_);
  }
  // The file system cannot: zeros are written.
  const std::vector<uint8_t> zeros(size_t(std::min<uint64_t>(length, uint64_t(1) << 20)), 0);
  for (uint64_t done = 0; done < length;) {
    const size_t n = size_t(std::min<uint64_t>(zeros.size(), length - done));
    if (!writeAt(offset + done, ByteSpan(zeros.data(), n))) return false;
    done += n;
  }
  return true;
}

bool File::truncate(uint64_t size) {
  if (fd_ == kClosed || injected(FileOp::Truncate, path_)) return false;
#ifdef TW_FAULT_SEAM
  if (seam::active()) seam::willTruncate(fd_, path_, size);
#endif
  const int err = native::truncate(fd_, size);
  return err == 0 || failedWith(err, "truncate", path_);
}

bool File::flush() {
  if (fd_ == kClosed || injected(FileOp::Flush, path_)) return false;
  // A failed flush is final: the system may have dropped the unwritten data, so a retry could
  // report success for data that never reached the disk.
  if (const int err = native::flush(fd_)) return failedWith(err, "flush", path_);
#ifdef TW_FAULT_SEAM
  if (seam::active()) seam::fileFlushed(fd_);
#endif
  return true;
}

void File::startFlush(uint64_t offset, uint64_t length) {
  // A hint only: an error here is met again, and reported, by flush().
  if (fd_ != kClosed) native::startFlush(fd_, offset, length);
}

bool File::close() {
  if (fd_ == kClosed) return true;
  const int err = native::close(std::exchange(fd_, NativeFile{kClosed}));
  return err == 0 || failedWith(err, "close", path_);
}

FolderListing listFolder(const Path& folder) {
  FolderListing listing;
  if (injected(FileOp::Open, folder)) return listing;
  if (const int err = native::listFolder(folder, listing.names)) {
    listing.missing = err == ENOENT || err == ENOTDIR;
    listing.names.clear();
    failedWith(err, "list", folder);
    return listing;
  }
  listing.listed = true;
  return listing;
}

std::optional<Bytes> readFile(const Path& path) {
  auto file = File::open(path, File::Mode::Read);
  if (!file) return std::nullopt;
  auto size = file->size();
  if (!size) return std::nullopt;
  Bytes data;
  try {
    data.resize(size_t(*size));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (!data.empty() && !file->readAt(0, data)) return std::nullopt;
  return data;
}

Path siblingTempPath(const Path& target) {
  static std::atomic<unsigned> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (;;) {
    Path candidate = target;
    candidate += ".tw-" + std::to_string(native::processId()) + "-" + std::to_string(stamp) + "-" +
                 std::to_string(counter++) + ".new";
    if (!fileExists(candidate)) return candidate;
  }
}

bool flushFolder(const Path& folder) {
  const Path dir = folder.empty() ? Path(".") : folder;
  if (injected(FileOp::Flush, dir)) return false;
  // A folder that is not there cannot hold what was just written into it: the disk failed.
  if (const int err = native::flushFolder(dir))
    return failedWith(err == ENOENT || err == ENOTDIR ? EIO : err, "flush", dir);
#ifdef TW_FAULT_SEAM
  if (seam::active()) seam::folderFlushed(dir);
#endif
  return true;
}

bool renameOver(const Path& from, const Path& to) {
  if (injected(FileOp::Rename, to)) return false;
#ifdef TW_FAULT_SEAM
  seam::NameNote note;
  if (seam::active()) note = seam::prepareRename(from, to);
#endif
  const int err = native::rename(from, to);
#ifdef TW_FAULT_SEAM
  if (seam::active()) seam::renameDone(std::move(note), from, to, err == 0);
#endif
  // The new file, just written, is gone: the disk failed.
  return err == 0 || failedWith(err == ENOENT || err == ENOTDIR ? EIO : err, "rename", to);
}

bool replaceFile(const Path& from, const Path& to) {
  return renameOver(from, to) && flushFolder(to.parent_path());
}

void keepPermissions(const Path& of, const Path& onto) {
  std::error_code ec;
  const auto status = std::filesystem::status(of, ec);
  if (!ec && std::filesystem::exists(status))
    std::filesystem::permissions(onto, status.permissions(), ec);
}

bool removeFile(const Path& path) {
  if (injected(FileOp::Remove, path)) return false;
#ifdef TW_FAULT_SEAM
  seam::NameNote note;
  if (seam::active()) note = seam::prepareRemove(path);
#endif
  const int err = native::remove(path);
#ifdef TW_FAULT_SEAM
  if (seam::active()) seam::removeDone(std::move(note), path, err == 0);
#endif
  return err == 0 || failedWith(err, "remove", path);
}

bool writeFileAtomic(const Path& path, ByteSpan data) {
  return replaceWithNew(path, [&](File& file) { return file.writeAt(0, data); });
}

bool writeFileAtomicFrom(const Path& path, const FileRange& from) {
  return replaceWithNew(path, [&](File& file) { return copyRange(from, file, 0); });
}

bool writeFilesAtomic(std::span<const FileImage> files) {
  struct NewFile {
    const FileImage* image;
    Path temp;
    std::optional<File> file;
  };
  bool all = true;
  std::vector<NewFile> written;
  written.reserve(files.size());
  for (const FileImage& image : files) {
    NewFile n{&image, siblingTempPath(image.path), std::nullopt};
    n.file = File::open(n.temp, File::Mode::CreateNew);
    if (!n.file || !n.file->writeAt(0, image.data)) {
      discardNewFile(n.file, n.temp);
      all = false;
      continue;
    }
    n.file->startFlush();
    written.push_back(std::move(n));
  }
  // Every new file is flushed before any of them is renamed over its old one: a stop at any
  // point leaves each file whole, old or new.
  for (NewFile& n : written) {
    if (n.file->flush() && n.file->close()) continue;
    discardNewFile(n.file, n.temp);
    all = false;
  }
  std::vector<Path> folders;
  for (NewFile& n : written) {
    if (!n.file) continue;
    keepPermissions(n.image->path, n.temp);
    if (!renameOver(n.temp, n.image->path)) {
      discardNewFile(n.file, n.temp);
      all = false;
      continue;
    }
    const Path folder = n.image->path.parent_path();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  for (const Path& folder : folders)
    if (!flushFolder(folder)) all = false;
  return all;
}

bool createFolder(const Path& folder) {
  if (injected(FileOp::Write, folder)) return false;
  if (const int err = native::makeFolder(folder)) return failedWith(err, "create", folder);
  return flushFolder(folder.parent_path());
}

bool removeFolder(const Path& folder) {
  if (injected(FileOp::Remove, folder)) return false;
  if (const int err = native::removeFolder(folder)) return failedWith(err, "remove", folder);
  return flushFolder(folder.parent_path());
}

}  // namespace tw::fs
