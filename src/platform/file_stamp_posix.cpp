/*
 * Turns the system's stat results into stamps and identities; path and open-file lookups share one
 * conversion, so their stamps can be compared.
 */
#include <sys/stat.h>

#include "platform/file_io.h"
#include "platform/file_stamp.h"

namespace tw::fs {

namespace {

// Nanoseconds in one integer: 2 s and 5 ns give 2000000005. Widening before multiplying avoids
// overflow where time_t is 32 bits.
int64_t ticks(const timespec& t) {
  return int64_t(t.tv_sec) * 1000000000 + int64_t(t.tv_nsec);
}

}  // namespace

FileStamp fileStampOf(const struct ::stat& st) {
  // Values follow FileStamp's field order; swapping the two times would still compile.
  return FileStamp{uint64_t(st.st_size), ticks(st.st_mtim), ticks(st.st_ctim), uint64_t(st.st_dev),
                   uint64_t(st.st_ino)};
}

std::optional<FileStamp> fileStamp(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return fileStampOf(st);
}

std::optional<FileId> fileIdOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

std::optional<FileStamp> fileStamp(const File& file) {
  // A stamp kept from opening spares the fstat.
  if (file.stampAtOpen()) return file.stampAtOpen();
  struct stat st {};
  if (file.native() < 0 || ::fstat(file.native(), &st) != 0) return std::nullopt;
  return fileStampOf(st);
}

}  // namespace tw::fs
