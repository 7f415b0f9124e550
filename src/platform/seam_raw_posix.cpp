/*
 * Raw POSIX calls on paths and open descriptors, with nothing kept between calls. Transfers name
 * their offset, so a descriptor's own file position is neither used nor moved. Functions that take
 * a descriptor leave it open; those that open a path close it before returning. readRegularFile
 * builds on readAt, and restoreData on idOfFile.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/seam_raw.h"

namespace tw::fs::seam::raw {

std::optional<FileId> idOfFile(NativeFile file) {
  struct stat st {};
  if (::fstat(file, &st) != 0) return std::nullopt;
  // An inode number is unique only within its file system, so the device is part of the identity.
  return FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

std::optional<uint64_t> sizeOfFile(NativeFile file) {
  struct stat st {};
  if (::fstat(file, &st) != 0) return std::nullopt;
  return uint64_t(st.st_size);
}

bool readAt(NativeFile file, uint64_t offset, uint8_t* out, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(file, out + done, length - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means end of file: 100 bytes asked of a 60-byte file gives false, with the first 60
    // bytes of out already filled.
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool exists(const Path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<Bytes> readRegularFile(const Path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  Bytes data(size_t(st.st_size));
  if (!data.empty() && !readAt(fd, 0, data.data(), data.size())) data.clear();
  ::close(fd);
  return data;
}

void restoreData(const Path& path, const FileId& id, uint64_t offset, ByteSpan old, uint64_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  // Only the file that was written: a name reused by another file is left alone.
  if (idOfFile(fd) == id) {
    size_t done = 0;
    while (done < old.size()) {
      ssize_t n = ::pwrite(fd, old.data() + done, old.size() - done, off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    // Cuts off what the write appended: a file grown from 100 to 150 bytes goes back to 100.
    if (::ftruncate(fd, off_t(size)) != 0) {
      // Nothing more can be done for this file; the comparison after the run will show it.
    }
  }
  ::close(fd);
}

bool hardLink(const Path& existing, const Path& link) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link is refused here.
  if (::lstat(existing.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::link(existing.c_str(), link.c_str()) == 0;
}

void renameOver(const Path& from, const Path& to) {
  ::rename(from.c_str(), to.c_str());
}

void removeName(const Path& path) {
  ::unlink(path.c_str());
}

unsigned long processId() {
  return static_cast<unsigned long>(::getpid());
}

}  // namespace tw::fs::seam::raw
