#pragma once
// The system calls under the fault seam's journal, one implementation per system. They bypass
// the file layer (the journal must never count or fail as an operation) and report no errors:
// the seam keeps what it can, and the comparison after a test run shows anything it could not.
#include <cstdint>
#include <optional>

#include "platform/file_io.h"
#include "platform/file_stamp.h"

namespace tw::fs::seam::raw {

// Which file an open file is (fs::fileIdOf tells it for a name).
using FileId = fs::FileId;

std::optional<FileId> idOfFile(NativeFile file);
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
