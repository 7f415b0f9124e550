#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/fault_seam.h"
#include "platform/file_io.h"

namespace tw::fs {

namespace {

FaultHook& faultHook() {
  static FaultHook hook;
  return hook;
}

std::atomic<uint64_t>& failureCount() {
  static std::atomic<uint64_t> count{0};
  return count;
}

std::optional<Error>& lastErrorSlot() {
  thread_local std::optional<Error> last;
  return last;
}

// Counts a failed operation, unless all it met was a file that is not there, and keeps it as the
// last error.
bool failedWith(int err, const char* operation, const Path& path) {
  if (err != ENOENT && err != ENOTDIR) ++failureCount();
  lastErrorSlot() = Error{operation, path, err};
  return false;
}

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

bool injected(FileOp op, const Path& path) {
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
}

}  // namespace

void setFaultHook(FaultHook hook) {
  faultHook() = std::move(hook);
}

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
  if (injected(FileOp::Open, path)) return std::nullopt;
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read:
      flags |= O_RDONLY;
      break;
    case Mode::ReadWrite:
      flags |= O_RDWR;
      break;
    case Mode::Create:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case Mode::CreateNew:
      flags |= O_RDWR | O_CREAT | O_EXCL;
      break;
  }
  const bool creates = mode == Mode::Create || mode == Mode::CreateNew;
  return openAt(AT_FDCWD, path.c_str(), flags, path, creates, mode == Mode::Create);
}

std::optional<File> File::openIn(const Folder& folder, const Path& path) {
  if (folder.fd_ < 0) return open(path, Mode::Read);
  if (injected(FileOp::Open, path)) return std::nullopt;
  const Path name = path.filename();
  return openAt(folder.fd_, name.c_str(), O_RDONLY | O_CLOEXEC, path, false, false);
}

std::optional<File> File::openAt(int at, const char* name, int flags, const Path& path,
                                 bool creates, bool truncates) {
  seam::OpenNote note;
  if (seam::active()) note = seam::prepareOpen(path, creates, truncates);
  int fd;
  // Without waiting: opening a named pipe to read waits for a writer, a device may wait for its
  // medium. Neither is a file of ours, and both are refused below; for a regular file the flag
  // changes nothing.
  do {
    fd = ::openat(at, name, flags | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    failedWith(errno, "open", path);
    return std::nullopt;
  }
  if (seam::active()) seam::openDone(note, path, fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A folder says so; a pipe, socket or device is no file in the expected format.
    lastErrorSlot() = Error{"open", path, S_ISDIR(st.st_mode) ? EISDIR : 0};
    ::close(fd);
    return std::nullopt;
  }
  File file(fd, path);
  file.openedSize_ = uint64_t(st.st_size);
  file.openedStamp_ = fileStampOf(st);
  return file;
}

std::optional<Folder> Folder::open(const Path& path) {
  Folder folder(path);
  do {
    folder.fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (folder.fd_ < 0 && errno == EINTR);
  if (folder.fd_ < 0) return std::nullopt;
  return folder;
}

Folder::Folder(Folder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

// The handle this one held goes to other, which closes it when it ends.
Folder& Folder::operator=(Folder&& other) noexcept {
  std::swap(fd_, other.fd_);
  std::swap(path_, other.path_);
  return *this;
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      openedSize_(other.openedSize_),
      openedStamp_(other.openedStamp_) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    openedSize_ = other.openedSize_;
    openedStamp_ = other.openedStamp_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<uint64_t> File::size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
  return uint64_t(st.st_size);
}

bool File::readAt(uint64_t offset, std::span<uint8_t> out) {
  if (fd_ < 0 || injected(FileOp::Read, path_)) return false;
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failedWith(errno, "read", path_);
    if (n == 0) return false;  // the file is shorter: its content is wrong, the disk is not
    done += size_t(n);
  }
  return true;
}

namespace {

// Copies at least this long start their flush at once (File::copyFrom).
constexpr uint64_t kStartFlushAbove = uint64_t(4) << 20;

// The kernel's copy moves the source's cached pages into the target one page at a time: when the
// two ranges start at different places within a page, each page is written in two pieces, and a
// copy of hundreds of megabytes took about twice as long as reading it into a buffer and writing
// that. A package's entries lie where its chunks put them, so most of an installation's copies
// are such.
bool samePlaceInPage(uint64_t sourceOffset, uint64_t offset) {
  static const uint64_t kPage = [] {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? uint64_t(size) : uint64_t(4096);
  }();
  return sourceOffset % kPage == offset % kPage;
}

// Copies length bytes from one open file to another through the thread's copy buffer, with the
// same errors as the kernel's copy. The caller has counted the read and the write.
bool copyByPieces(int from, const Path& fromPath, uint64_t sourceOffset, int to, const Path& toPath,
                  uint64_t offset, uint64_t length) {
  const std::span<uint8_t> buffer = copyPieceBuffer();
  for (uint64_t done = 0; done < length;) {
    const size_t want = size_t(std::min<uint64_t>(buffer.size(), length - done));
    const ssize_t n = ::pread(from, buffer.data(), want, off_t(sourceOffset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failedWith(errno, "read", fromPath);
    if (n == 0) return false;  // the source is shorter: its content is wrong, the disk is not
    for (size_t put = 0; put < size_t(n);) {
      const ssize_t m =
          ::pwrite(to, buffer.data() + put, size_t(n) - put, off_t(offset + done + put));
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) return failedWith(m < 0 ? errno : ENOSPC, "write", toPath);
      put += size_t(m);
    }
    done += uint64_t(n);
  }
  return true;
}

// Where readThrough sends what it reads: the kernel drops it there without a copy.
int nullSink() {
  static const int kSink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return kSink;
}

}  // namespace

bool File::readThrough(uint64_t offset, uint64_t length) {
  if (length == 0) return true;
  // The crash simulation counts reads one buffer at a time; keep its counting the same.
  if (seam::active() || fd_ < 0 || nullSink() < 0) return readThroughBuffer(*this, offset, length);
  if (injected(FileOp::Read, path_)) return false;
  uint64_t done = 0;
  while (done < length) {
    off_t from = off_t(offset + done);
    const ssize_t n =
        ::sendfile(nullSink(), fd_, &from, size_t(std::min<uint64_t>(length - done, 1u << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      // The kernel cannot send from this file: the rest is read through the buffer.
      return readThroughBuffer(*this, offset + done, length - done);
    }
    if (n < 0) return failedWith(errno, "read", path_);
    if (n == 0) return false;  // the file is shorter: its content is wrong, the disk is not
    done += uint64_t(n);
  }
  return true;
}

bool File::writeAt(uint64_t offset, ByteSpan data) {
  if (fd_ < 0 || injected(FileOp::Write, path_)) return false;
  if (seam::active()) seam::willWrite(fd_, path_, offset, data.size());
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failedWith(n < 0 ? errno : ENOSPC, "write", path_);
    done += size_t(n);
  }
  return true;
}

bool File::copyFrom(File& source, uint64_t sourceOffset, uint64_t offset, uint64_t length) {
  if (length == 0) return true;
  // Under the crash simulation every write goes through writeAt, which records what it changes.
  if (seam::active() || fd_ < 0 || source.fd_ < 0)
    return copyThroughBuffer(source, sourceOffset, *this, offset, length);
  if (injected(FileOp::Read, source.path_) || injected(FileOp::Write, path_)) return false;
  if (!samePlaceInPage(sourceOffset, offset)) {
    if (!copyByPieces(source.fd_, source.path_, sourceOffset, fd_, path_, offset, length))
      return false;
    if (length >= kStartFlushAbove) startFlush(offset, length);
    return true;
  }
  uint64_t done = 0;
  while (done < length) {
    off_t from = off_t(sourceOffset + done);
    off_t to = off_t(offset + done);
    const ssize_t n = ::copy_file_range(source.fd_, &from, fd_, &to,
                                        size_t(std::min<uint64_t>(length - done, 1u << 30)), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                  errno == EBADF)) {
      // The kernel cannot copy between these files (another file system, an older kernel, an
      // overlapping range in one file): the rest goes through the buffer.
      return copyThroughBuffer(source, sourceOffset + done, *this, offset + done, length - done);
    }
    if (n < 0) return failedWith(errno, "write", path_);
    if (n == 0) return false;  // the source is shorter: its content is wrong, the disk is not
    done += uint64_t(n);
  }
  // Hundreds of megabytes moved into a game file or a backup are flushed before the operation
  // goes on; starting now lets the disk write them while the smaller files are prepared.
  if (length >= kStartFlushAbove) startFlush(offset, length);
  return true;
}

bool File::zeroRange(uint64_t offset, uint64_t length) {
  if (length == 0) return true;
#ifdef FALLOC_FL_ZERO_RANGE
  // Under the crash simulation every write goes through writeAt, which records what it changes.
  if (!seam::active() && fd_ >= 0) {
    if (injected(FileOp::Write, path_)) return false;
    int result;
    do {
      result = ::fallocate(fd_, FALLOC_FL_ZERO_RANGE | FALLOC_FL_KEEP_SIZE, off_t(offset),
                           off_t(length));
    } while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
      return failedWith(errno, "write", path_);
  }
#endif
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
  if (fd_ < 0 || injected(FileOp::Truncate, path_)) return false;
  if (seam::active()) seam::willTruncate(fd_, path_, size);
  return ::ftruncate(fd_, off_t(size)) == 0 || failedWith(errno, "truncate", path_);
}

bool File::flush() {
  if (fd_ < 0 || injected(FileOp::Flush, path_)) return false;
  // A failed fsync is final: the kernel may have dropped the dirty pages, so a retry could
  // report success for data that never reached the disk.
  if (::fsync(fd_) != 0) return failedWith(errno, "flush", path_);
  if (seam::active()) seam::fileFlushed(fd_);
  return true;
}

void File::startFlush(uint64_t offset, uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  // A hint only: an error here is met again, and reported, by flush().
  if (fd_ >= 0) (void)::sync_file_range(fd_, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
#endif
}

bool File::close() {
  if (fd_ < 0) return true;
  int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0 || failedWith(errno, "close", path_);
}

FolderListing listFolder(const Path& folder) {
  FolderListing listing;
  if (injected(FileOp::Open, folder)) return listing;
  int fd;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    listing.missing = errno == ENOENT || errno == ENOTDIR;
    failedWith(errno, "list", folder);
    return listing;
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    failedWith(errno, "list", folder);
    ::close(fd);
    return listing;
  }
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(dir);
    if (!item) break;
    std::string name = item->d_name;
    if (name != "." && name != "..") listing.names.push_back(std::move(name));
  }
  const int err = errno;
  ::closedir(dir);
  if (err != 0) {
    failedWith(err, "list", folder);
    listing.names.clear();
    return listing;
  }
  listing.listed = true;
  return listing;
}

bool fileExists(const Path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool isFolder(const Path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<uint64_t> fileSize(const Path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return uint64_t(st.st_size);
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
    candidate += ".tw-" + std::to_string(::getpid()) + "-" + std::to_string(stamp) + "-" +
                 std::to_string(counter++) + ".new";
    if (!fileExists(candidate)) return candidate;
  }
}

bool flushFolder(const Path& folder) {
  Path dir = folder.empty() ? Path(".") : folder;
  if (injected(FileOp::Flush, dir)) return false;
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failedWith(errno == ENOENT ? EIO : errno, "flush", dir);
  bool ok = ::fsync(fd) == 0;
  if (!ok) failedWith(errno, "flush", dir);
  ::close(fd);
  if (ok && seam::active()) seam::folderFlushed(dir);
  return ok;
}

bool renameOver(const Path& from, const Path& to) {
  if (injected(FileOp::Rename, to)) return false;
  seam::NameNote note;
  if (seam::active()) note = seam::prepareRename(from, to);
  const bool renamed = ::rename(from.c_str(), to.c_str()) == 0;
  const int err = errno;
  if (seam::active()) seam::renameDone(std::move(note), from, to, renamed);
  return renamed || failedWith(err == ENOENT ? EIO : err, "rename", to);
}

bool replaceFile(const Path& from, const Path& to) {
  return renameOver(from, to) && flushFolder(to.parent_path());
}

void keepPermissions(const Path& of, const Path& onto) {
  struct stat st {};
  if (::stat(of.c_str(), &st) == 0) ::chmod(onto.c_str(), st.st_mode & 07777);
}

bool removeFile(const Path& path) {
  if (injected(FileOp::Remove, path)) return false;
  seam::NameNote note;
  if (seam::active()) note = seam::prepareRemove(path);
  const bool removed = ::unlink(path.c_str()) == 0;
  const int err = errno;
  if (seam::active()) seam::removeDone(std::move(note), path, removed);
  return removed || failedWith(err, "remove", path);
}

bool writeFileAtomic(const Path& path, ByteSpan data) {
  Path temp = siblingTempPath(path);
  auto file = File::open(temp, File::Mode::CreateNew);
  if (!file) return false;
  bool ok = file->writeAt(0, data) && file->flush() && file->close();
  if (ok) {
    keepPermissions(path, temp);
    ok = replaceFile(temp, path);
  }
  if (!ok) {
    file.reset();
    ::unlink(temp.c_str());
  }
  return ok;
}

bool createFolder(const Path& folder) {
  if (injected(FileOp::Write, folder)) return false;
  if (::mkdir(folder.c_str(), 0777) != 0) return failedWith(errno, "create", folder);
  return flushFolder(folder.parent_path());
}

bool removeFolder(const Path& folder) {
  if (injected(FileOp::Remove, folder)) return false;
  if (::rmdir(folder.c_str()) != 0) return failedWith(errno, "remove", folder);
  return flushFolder(folder.parent_path());
}

}  // namespace tw::fs
