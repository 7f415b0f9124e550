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

std::optional<Error>& lastErrorSlot() {
  thread_local std::optional<Error> last;
  return last;
}

// The error of a failed operation, kept as the last error unless all it met was a file cut short
// (its content is at fault, the disk is not).
Error failedWith(int err, const char* operation, const Path& path) {
  if (err == native::kShort) return Error{operation, path, 0};
  lastErrorSlot() = Error{operation, path, err};
  return *lastErrorSlot();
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

// The error a test has made this operation fail with, if it did (never in the shipped programs).
std::optional<Error> injected([[maybe_unused]] FileOp op, [[maybe_unused]] const Path& path) {
#ifdef TW_FAULT_SEAM
  bool fail = seam::active() && seam::beforeOperation(op, path);
  if (!fail) {
    const FaultHook& hook = faultHook();
    fail = hook && hook(op, path);
  }
  if (fail) {
    // A refused write is what a full disk does; anything else is the disk failing.
    lastErrorSlot() = Error{operationWord(op), path, op == FileOp::Write ? ENOSPC : EIO};
    return lastErrorSlot();
  }
#endif
  return std::nullopt;
}

// The error of an operation on a file that is not open.
Error notOpen(const char* operation, const Path& path) {
  return Error{operation, path, EBADF};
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
Status copyByPieces(File& source, uint64_t sourceOffset, File& to, uint64_t offset,
                    uint64_t length) {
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
  return {};
}

// Writes a new file beside path with fill, flushes it and renames it over path (its permissions
// kept); on any failure the new file is removed and the old one stands.
template <typename Fill>
Status replaceWithNew(const Path& path, Fill fill) {
  const Path temp = siblingTempPath(path);
  Status done;
  {
    auto file = File::open(temp, File::Mode::CreateNew);
    if (!file) return file.error();
    done = fill(*file);
    if (done) done = file->flush();
    if (done) done = file->close();
  }
  if (done) {
    keepPermissions(path, temp);
    done = replaceFile(temp, path);
  }
  if (!done) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);  // what is left of the new file; the old one stands
  }
  return done;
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

std::optional<Error> lastError() {
  return lastErrorSlot();
}
void clearLastError() {
  lastErrorSlot().reset();
}

Expected<File> File::open(const Path& path, Mode mode) {
  return openNative(nullptr, path, mode);
}

Expected<File> File::openIn(const Folder& folder, const Path& path) {
  return openNative(&folder, path, Mode::Read);
}

Expected<File> File::openNative(const Folder* folder, const Path& path, Mode mode) {
  if (auto refused = injected(FileOp::Open, path)) return *refused;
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
    return *lastErrorSlot();
  }
  if (opened.error != 0) return failedWith(opened.error, "open", path);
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

Status File::readAt(uint64_t offset, std::span<uint8_t> out) {
  if (fd_ == kClosed) return notOpen("read", path_);
  if (auto refused = injected(FileOp::Read, path_)) return *refused;
  if (const int err = native::readAt(fd_, offset, out)) return failedWith(err, "read", path_);
  return {};
}

Status File::readThrough(uint64_t offset, uint64_t length) {
  if (length == 0) return {};
  // The crash simulation counts reads one buffer at a time; keep its counting the same.
  if (seamArmed() || fd_ == kClosed) return readThroughBuffer(*this, offset, length);
  if (auto refused = injected(FileOp::Read, path_)) return *refused;
  uint64_t done = 0;
  const int err = native::readThrough(fd_, offset, length, done);
  if (err == native::kUnsupported) return readThroughBuffer(*this, offset + done, length - done);
  if (err != 0) return failedWith(err, "read", path_);
  return {};
}

Status File::writeAt(uint64_t offset, ByteSpan data) {
  if (fd_ == kClosed) return notOpen("write", path_);
  if (auto refused = injected(FileOp::Write, path_)) return *refused;
#ifdef TW_FAULT_SEAM
  if (seam::active()) seam::willWrite(fd_, path_, offset, data.size());
#endif
  if (const int err = native::writeAt(fd_, offset, data)) return failedWith(err, "write", path_);
  return {};
}

Status File::copyFrom(File& source, uint64_t sourceOffset, uint64_t offset, uint64_t length) {
  if (length == 0) return {};
  // Under the crash simulation every write goes through writeAt, which records what it changes.
  if (seamArmed() || fd_ == kClosed || source.fd_ == kClosed)
    return copyThroughBuffer(source, sourceOffset, *this, offset, length);
  if (auto refused = injected(FileOp::Read, source.path_)) return *refused;
  if (auto refused = injected(FileOp::Write, path_)) return *refused;
  uint64_t done = 0;
  const int err = native::copyRange(source.fd_, sourceOffset, fd_, offset, length, done);
  if (err == native::kUnsupported) {
    Status copied = copyByPieces(source, sourceOffset + done, *this, offset + done, length - done);
    if (!copied) return copied;
  } else if (err == native::kShort) {
    return failedWith(err, "read", source.path_);
  } else if (err != 0) {
    return failedWith(err, "write", path_);
  }
  // Hundreds of megabytes moved into a game file or a backup are flushed before the operation
  // goes on; starting now lets the disk write them while the smaller files are prepared.
  if (length >= kStartFlushAbove) startFlush(offset, length);
  return {};
}

Status File::zeroRange(uint64_t offset, uint64_t length) {
  if (length == 0) return {};
  // Under the crash simulation every write goes through writeAt, which records what it changes.
  if (!seamArmed() && fd_ != kClosed) {
    if (auto refused = injected(FileOp::Write, path_)) return *refused;
    const int err = native::zeroRange(fd_, offset, length);
    if (err == 0) return {};
    if (err != native::kUnsupported) return failedWith(err, "write", path_);
  }
  // The file system cannot: zeros are written.
  const std::vector<uint8_t> zeros(size_t(std::min<uint64_t>(length, uint64_t(1) << 20)), 0);
  for (uint64_t done = 0; done < length;) {
    const size_t n = size_t(std::min<uint64_t>(zeros.size(), length - done));
    if (Status written = writeAt(offset + done, ByteSpan(zeros.data(), n)); !written)
      return written;
    done += n;
  }
  return {};
}

Status File::truncate(uint64_t size) {
  if (fd_ == kClosed) return notOpen("truncate", path_);
  if (auto refused = injected(FileOp::Truncate, path_)) return *refused;
#ifdef TW_FAULT_SEAM
  if (seam::active()) seam::willTruncate(fd_, path_, size);
#endif
  if (const int err = native::truncate(fd_, size)) return failedWith(err, "truncate", path_);
  return {};
}

Status File::flush() {
  if (fd_ == kClosed) return notOpen("flush", path_);
  if (auto refused = injected(FileOp::Flush, path_)) return *refused;
  // A failed flush is final: the system may have dropped the unwritten data, so a retry could
  // report success for data that never reached the disk.
  if (const int err = native::flush(fd_)) return failedWith(err, "flush", path_);
#ifdef TW_FAULT_SEAM
  if (seam::active()) seam::fileFlushed(fd_);
#endif
  return {};
}

void File::startFlush(uint64_t offset, uint64_t length) {
  // A hint only: an error here is met again, and reported, by flush().
  if (fd_ != kClosed) native::startFlush(fd_, offset, length);
}

Status File::close() {
  if (fd_ == kClosed) return {};
  if (const int err = native::close(std::exchange(fd_, NativeFile{kClosed})))
    return failedWith(err, "close", path_);
  return {};
}

FolderListing listFolder(const Path& folder) {
  FolderListing listing;
  if (auto refused = injected(FileOp::Open, folder)) {
    listing.error = *refused;
    return listing;
  }
  if (const int err = native::listFolder(folder, listing.names)) {
    listing.missing = err == ENOENT || err == ENOTDIR;
    listing.names.clear();
    listing.error = failedWith(err, "list", folder);
    return listing;
  }
  listing.listed = true;
  return listing;
}

Expected<Bytes> readFile(const Path& path) {
  auto file = File::open(path, File::Mode::Read);
  if (!file) return file.error();
  auto size = file->size();
  if (!size) return Error{"read", path, EIO};
  Bytes data;
  try {
    data.resize(size_t(*size));
  } catch (const std::bad_alloc&) {
    return Error{"read", path, ENOMEM};
  }
  if (!data.empty())
    if (Status read = file->readAt(0, data); !read) return read.error();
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

Status flushFolder(const Path& folder) {
  const Path dir = folder.empty() ? Path(".") : folder;
  if (auto refused = injected(FileOp::Flush, dir)) return *refused;
  // A folder that is not there cannot hold what was just written into it: the disk failed.
  if (const int err = native::flushFolder(dir))
    return failedWith(err == ENOENT || err == ENOTDIR ? EIO : err, "flush", dir);
#ifdef TW_FAULT_SEAM
  if (seam::active()) seam::folderFlushed(dir);
#endif
  return {};
}

Status renameOver(const Path& from, const Path& to) {
  if (auto refused = injected(FileOp::Rename, to)) return *refused;
#ifdef TW_FAULT_SEAM
  seam::NameNote note;
  if (seam::active()) note = seam::prepareRename(from, to);
#endif
  const int err = native::rename(from, to);
#ifdef TW_FAULT_SEAM
  if (seam::active()) seam::renameDone(std::move(note), from, to, err == 0);
#endif
  // The new file, just written, is gone: the disk failed.
  if (err != 0) return failedWith(err == ENOENT || err == ENOTDIR ? EIO : err, "rename", to);
  return {};
}

Status replaceFile(const Path& from, const Path& to) {
  Status renamed = renameOver(from, to);
  if (!renamed) return renamed;
  return flushFolder(to.parent_path());
}

void keepPermissions(const Path& of, const Path& onto) {
  std::error_code ec;
  const auto status = std::filesystem::status(of, ec);
  if (!ec && std::filesystem::exists(status))
    std::filesystem::permissions(onto, status.permissions(), ec);
}

Status removeFile(const Path& path) {
  if (auto refused = injected(FileOp::Remove, path)) return *refused;
#ifdef TW_FAULT_SEAM
  seam::NameNote note;
  if (seam::active()) note = seam::prepareRemove(path);
#endif
  const int err = native::remove(path);
#ifdef TW_FAULT_SEAM
  if (seam::active()) seam::removeDone(std::move(note), path, err == 0);
#endif
  if (err != 0) return failedWith(err, "remove", path);
  return {};
}

Status writeFileAtomic(const Path& path, ByteSpan data) {
  return replaceWithNew(path, [&](File& file) { return file.writeAt(0, data); });
}

Status writeFileAtomicFrom(const Path& path, const FileRange& from) {
  return replaceWithNew(path, [&](File& file) { return copyRange(from, file, 0); });
}

Status writeFilesAtomic(std::span<const FileImage> files) {
  struct NewFile {
    const FileImage* image;
    Path temp;
    std::optional<File> file;
  };
  Status all;  // the first failure; the other files go on
  const auto failed = [&all](NewFile& n, const Error& error) {
    discardNewFile(n.file, n.temp);
    if (all) all = error;
  };
  std::vector<NewFile> written;
  written.reserve(files.size());
  for (const FileImage& image : files) {
    NewFile n{&image, siblingTempPath(image.path), std::nullopt};
    auto opened = File::open(n.temp, File::Mode::CreateNew);
    if (!opened) {
      if (all) all = opened.error();
      continue;
    }
    n.file = std::move(*opened);
    if (Status put = n.file->writeAt(0, image.data); !put) {
      failed(n, put.error());
      continue;
    }
    n.file->startFlush();
    written.push_back(std::move(n));
  }
  // Every new file is flushed before any of them is renamed over its old one: a stop at any
  // point leaves each file whole, old or new.
  for (NewFile& n : written) {
    Status kept = n.file->flush();
    if (kept) kept = n.file->close();
    if (!kept) failed(n, kept.error());
  }
  std::vector<Path> folders;
  for (NewFile& n : written) {
    if (!n.file) continue;
    keepPermissions(n.image->path, n.temp);
    if (Status renamed = renameOver(n.temp, n.image->path); !renamed) {
      failed(n, renamed.error());
      continue;
    }
    const Path folder = n.image->path.parent_path();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  for (const Path& folder : folders)
    if (Status flushed = flushFolder(folder); !flushed && all) all = flushed;
  return all;
}

Status createFolder(const Path& folder) {
  if (auto refused = injected(FileOp::Write, folder)) return *refused;
  if (const int err = native::makeFolder(folder)) return failedWith(err, "create", folder);
  return flushFolder(folder.parent_path());
}

Status removeFolder(const Path& folder) {
  if (auto refused = injected(FileOp::Remove, folder)) return *refused;
  if (const int err = native::removeFolder(folder)) return failedWith(err, "remove", folder);
  return flushFolder(folder.parent_path());
}

}  // namespace tw::fs
