#pragma once
// What tells one version of a file from another without reading it: its size, its times and which
// file the name leads to. A file rewritten in place changes its change time (which, unlike the
// modification time, no program can set back); a file replaced by another under the same name is
// another file.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tw::fs {

class File;

struct FileStamp {
  uint64_t size = 0;
  int64_t modified = 0;  // modification time, in the system's own ticks
  int64_t changed = 0;   // change time (POSIX ctime, the NTFS change time), same ticks
  uint64_t volume = 0;   // device, or volume serial number
  uint64_t index = 0;    // inode, or file index
  bool operator==(const FileStamp&) const = default;
};

// Which file or folder a name leads to, across renames: device and inode on POSIX, volume serial
// number and file index on Windows.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

// The identity of the file or folder at path (links followed); nullopt when it cannot be had.
std::optional<FileId> fileIdOf(const std::filesystem::path& path);

// The stamp of the file at path (links followed); nullopt when it cannot be had.
std::optional<FileStamp> fileStamp(const std::filesystem::path& path);
// The stamp of an open file (as opening found it, where it asked the system then): the same as
// that of its path when the path still leads to it, at the cost of no path lookup.
std::optional<FileStamp> fileStamp(const File& file);

}  // namespace tw::fs

#ifndef _WIN32
struct stat;
namespace tw::fs {
// The stamp in what stat or fstat gave.
FileStamp fileStampOf(const struct ::stat& st);
}  // namespace tw::fs
#endif
