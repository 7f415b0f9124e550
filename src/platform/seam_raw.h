#pragma once
// The system calls under the fault seam's journal, one implementation per system. They bypass
// the file layer (the journal must never count or fail as an operation) and report no errors:
// the seam keeps what it can, and the comparison after a test run shows anything it could not.
#include <cstdint>
#include <optional>

#include "platform/file_io.h"

namespace tw::fs::seam::raw {

// Which file a name or an open file is, across renames: device and inode on POSIX, volume serial
// number and file index on Windows.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> idOfFile(NativeFile file);
// A file or a folder.
std::optional<FileId> idOfPath(const Path& path);
std::optional<uint64_t> sizeOfFile(NativeFile file);
// Exactly length bytes at offset; false on a short read.
bool readAt(NativeFile file, uint64_t offset, uint8_t* out, size_t length);

bool exists(const Path& path);
// The whole content of a regular file (links are not followed), nullopt for anything else.
std::optional<Bytes> readRegularFile(const Path& path);
// Puts old back at offset and sets the size, when path still names the file id.
void restoreData(const Path& path, const FileId& id, uint64_t offset, ByteSpan old, uint64_t size);

// A second name for the regular file at existing (not following links).
bool hardLink(const Path& existing, const Path& link);
void renameOver(const Path& from, const Path& to);
void removeName(const Path& path);
unsigned long processId();

}  // namespace tw::fs::seam::raw
