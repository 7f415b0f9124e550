// The file layer's calls into a POSIX system (Linux): positional reads and writes, the kernel's
// copy between files, fsync of files and folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_io_native.h"

namespace tw::fs {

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

namespace native {

namespace {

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

// Where readThrough sends what it reads: the kernel drops it there without a copy.
int nullSink() {
  static const int kSink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return kSink;
}

// The most one call of the kernel's copy or send is given.
constexpr uint64_t kMaxCall = uint64_t(1) << 30;

}  // namespace

Opened open(const Folder* folder, const Path& path, File::Mode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case File::Mode::Read:
      flags |= O_RDONLY;
      break;
    case File::Mode::ReadWrite:
      flags |= O_RDWR;
      break;
    case File::Mode::Create:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case File::Mode::CreateNew:
      flags |= O_RDWR | O_CREAT | O_EXCL;
      break;
  }
  const bool inFolder = folder && folder->native() >= 0;
  const Path name = inFolder ? path.filename() : Path();
  const int at = inFolder ? folder->native() : AT_FDCWD;
  Opened opened;
  int fd;
  // Without waiting: opening a named pipe to read waits for a writer, a device may wait for its
  // medium. Neither is a file of ours, and both are refused below; for a regular file the flag
  // changes nothing.
  do {
    fd = ::openat(at, inFolder ? name.c_str() : path.c_str(), flags | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    opened.error = errno;
    return opened;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    opened.error = S_ISDIR(st.st_mode) ? EISDIR : kNotAFile;
    ::close(fd);
    return opened;
  }
  opened.file = fd;
  opened.size = uint64_t(st.st_size);
  opened.stamp = fileStampOf(st);
  return opened;
}

int close(NativeFile file) {
  return ::close(file) == 0 ? 0 : errno;
}

std::optional<uint64_t> size(NativeFile file) {
  struct stat st {};
  if (::fstat(file, &st) != 0) return std::nullopt;
  return uint64_t(st.st_size);
}

int readAt(NativeFile file, uint64_t offset, std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(file, out.data() + done, out.size() - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return kShort;
    done += size_t(n);
  }
  return 0;
}

int writeAt(NativeFile file, uint64_t offset, ByteSpan data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pwrite(file, data.data() + done, data.size() - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += size_t(n);
  }
  return 0;
}

int copyRange(NativeFile from, uint64_t sourceOffset, NativeFile to, uint64_t offset,
              uint64_t length, uint64_t& done) {
  done = 0;
  if (!samePlaceInPage(sourceOffset, offset)) return kUnsupported;
  while (done < length) {
    off_t src = off_t(sourceOffset + done);
    off_t dst = off_t(offset + done);
    const ssize_t n =
        ::copy_file_range(from, &src, to, &dst, size_t(std::min(length - done, kMaxCall)), 0);
    if (n < 0 && errno == EINTR) continue;
    // The kernel cannot copy between these files (another file system, an older kernel, an
    // overlapping range in one file): the rest goes through the buffer.
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                  errno == EBADF))
      return kUnsupported;
    if (n < 0) return errno;
    if (n == 0) return kShort;
    done += uint64_t(n);
  }
  return 0;
}

int readThrough(NativeFile file, uint64_t offset, uint64_t length, uint64_t& done) {
  done = 0;
  if (nullSink() < 0) return kUnsupported;
  while (done < length) {
    off_t from = off_t(offset + done);
    const ssize_t n =
        ::sendfile(nullSink(), file, &from, size_t(std::min(length - done, kMaxCall)));
    if (n < 0 && errno == EINTR) continue;
    // The kernel cannot send from this file: the rest is read through the buffer.
    if (n < 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) return kUnsupported;
    if (n < 0) return errno;
    if (n == 0) return kShort;
    done += uint64_t(n);
  }
  return 0;
}

int zeroRange(NativeFile file, uint64_t offset, uint64_t length) {
#ifdef FALLOC_FL_ZERO_RANGE
  int result;
  do {
    result =
        ::fallocate(file, FALLOC_FL_ZERO_RANGE | FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(length));
  } while (result != 0 && errno == EINTR);
  if (result == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return errno;
#else
  (void)file, (void)offset, (void)length;
#endif
  return kUnsupported;
}

int truncate(NativeFile file, uint64_t size) {
  return ::ftruncate(file, off_t(size)) == 0 ? 0 : errno;
}

int flush(NativeFile file) {
  return ::fsync(file) == 0 ? 0 : errno;
}

void startFlush(NativeFile file, uint64_t offset, uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  (void)::sync_file_range(file, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
#else
  (void)file, (void)offset, (void)length;
#endif
}

int listFolder(const Path& folder, std::vector<std::string>& names) {
  int fd;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(dir);
    if (!item) break;
    std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  const int err = errno;
  ::closedir(dir);
  return err;
}

int flushFolder(const Path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

int rename(const Path& from, const Path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int remove(const Path& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int makeFolder(const Path& folder) {
  return ::mkdir(folder.c_str(), 0777) == 0 ? 0 : errno;
}

int removeFolder(const Path& folder) {
  return ::rmdir(folder.c_str()) == 0 ? 0 : errno;
}

unsigned long processId() {
  return static_cast<unsigned long>(::getpid());
}

}  // namespace native

}  // namespace tw::fs
