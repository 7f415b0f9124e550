#pragma once
// The part of the file layer that calls the system, one implementation per system
// (file_io_posix.cpp, file_io_win32.cpp). Each call does one thing and says how it went as an
// error number (errno values on every system; 0: it worked); what the layer does with that (the
// error kept, the fault seam asked, several calls made into one safe replacement) is the same on
// every system and lives in file_io.cpp.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_stamp.h"

namespace tw::fs::native {

// Answers beside the error numbers.
constexpr int kShort = -1;        // the file ended before what was asked: its content is wrong
constexpr int kUnsupported = -2;  // the system cannot do it this way; the caller does it by hand
constexpr int kNotAFile = -3;     // a named pipe, a socket or a device where a file was expected

struct Opened {
  NativeFile file{};
  int error = 0;
  // What opening learnt without asking again, where the system told it.
  std::optional<uint64_t> size;
  std::optional<FileStamp> stamp;
};

// Opens path (folder: by its name in that open folder, to read; null: by the whole path). Only a
// regular file opens; a folder gives EISDIR, anything else kNotAFile. Never waits for the other
// end of a pipe.
Opened open(const Folder* folder, const Path& path, File::Mode mode);
int close(NativeFile file);
std::optional<uint64_t> size(NativeFile file);

int readAt(NativeFile file, uint64_t offset, std::span<uint8_t> out);
int writeAt(NativeFile file, uint64_t offset, ByteSpan data);
// The kernel's copy of length bytes between two files; done says how many it moved before it
// stopped. kUnsupported when it cannot copy (the rest is then copied by hand).
int copyRange(NativeFile from, uint64_t sourceOffset, NativeFile to, uint64_t offset,
              uint64_t length, uint64_t& done);
// Reads length bytes into the kernel's cache only; kUnsupported (with done) as copyRange.
int readThrough(NativeFile file, uint64_t offset, uint64_t length, uint64_t& done);
// Marks the range as zeros without writing it; kUnsupported where the file system cannot.
int zeroRange(NativeFile file, uint64_t offset, uint64_t length);
int truncate(NativeFile file, uint64_t size);
int flush(NativeFile file);
void startFlush(NativeFile file, uint64_t offset, uint64_t length);

// The names in a folder, "." and ".." left out.
int listFolder(const Path& folder, std::vector<std::string>& names);
// Makes the folder's entries durable (where a folder has nothing to flush: checks it is there).
int flushFolder(const Path& folder);
// Renames over an existing file; durable once the folder is flushed.
int rename(const Path& from, const Path& to);
int remove(const Path& path);
int makeFolder(const Path& folder);
int removeFolder(const Path& folder);

unsigned long processId();

}  // namespace tw::fs::native
