#pragma once
// The file layer. Every read and write of a file by the program goes through here, so that
// whole-file replacement is done one safe way (new file beside the old, flushed, renamed over,
// folder flushed) and so that tests can make any single file operation fail (fault_seam.h, in
// the test programs' build of this layer only).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_reader.h"
#include "platform/error.h"
#include "platform/expected.h"
#include "platform/file_stamp.h"

namespace tw::fs {

using Path = std::filesystem::path;

// An open file of the system: a descriptor on POSIX, a HANDLE on Windows.
#ifdef _WIN32
using NativeFile = void*;
#else
using NativeFile = int;
#endif

// The operations the layer makes, as the test programs' fault seam numbers them (fault_seam.h).
enum class FileOp { Open, Read, Write, Flush, Truncate, Rename, Remove };

// Every operation that can fail returns Status or Expected<T> (error.h): the error names what was
// done, to which file, and the system's cause. A file cut short is an error with code 0 (its
// content is at fault, the disk is not).

// The last file operation of this thread that failed (refused by the system or by a test's
// fault), with its cause; nullopt when none failed since clearLastError. A long operation clears
// it when it begins and, when it ends incomplete, reports it beside its own message.
std::optional<Error> lastError();
void clearLastError();

// An open folder, to open many files in it by name (File::openIn): the system then looks each one
// up in the folder it holds, instead of walking the folder's whole path again for every file.
class Folder {
 public:
  // nullopt when the folder cannot be opened; that is not counted as a failed operation (the
  // caller opens its files by their whole paths instead).
  static std::optional<Folder> open(const Path& path);

  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  const Path& path() const { return path_; }
#ifndef _WIN32
  // The system's handle of the open folder (-1: not held open).
  int native() const {
    return fd_;
  }
#endif

 private:
  friend class File;
  explicit Folder(Path path) : path_(std::move(path)) {}
#ifndef _WIN32
  int fd_ = -1;
#endif
  Path path_;
};

class File {
 public:
  enum class Mode {
    Read,       // existing file, read only
    ReadWrite,  // existing file, read and write
    Create,     // create or truncate, read and write
    CreateNew,  // create; fails when the file exists
  };

  // Only a regular file opens: a folder, a named pipe, a socket or a device is refused at once
  // (opening a pipe would otherwise wait for its other end).
  static Expected<File> open(const Path& path, Mode mode);
  // Opens for reading the file at path, which lies directly in folder (as a listing of the folder
  // names it), by its name in the open folder; the same as open(path, Mode::Read) otherwise.
  static Expected<File> openIn(const Folder& folder, const Path& path);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  const Path& path() const { return path_; }
  // The system's own handle, for asking the system about the open file (file_stamp.h); it stays
  // owned by this File.
  NativeFile native() const { return fd_; }
  // The file's stamp as opening found it, where opening already asked the system (POSIX);
  // otherwise nullopt (fileStamp(file) then asks).
  const std::optional<FileStamp>& stampAtOpen() const { return openedStamp_; }
  std::optional<uint64_t> size() const;
  // The size the file had when it was opened: where opening already asked the system for it, no
  // further call (a reader that only reads saves one per file); otherwise size(). A file written
  // through this handle since may have grown or shrunk.
  std::optional<uint64_t> sizeAtOpen() const { return openedSize_ ? openedSize_ : size(); }
  // Reads exactly out.size() bytes at offset; an error on a short read too.
  Status readAt(uint64_t offset, std::span<uint8_t> out);
  // Reads length bytes from offset and drops them: success when every one of them could be read.
  // Where the kernel can, the bytes are read into its cache and never copied to the program, so
  // checking that a large file is readable costs little more than finding it in the cache.
  // Counts as a read; an error on a short file too.
  Status readThrough(uint64_t offset, uint64_t length);
  // Writes all of data at offset (a full disk is an error of its own cause).
  Status writeAt(uint64_t offset, ByteSpan data);
  // Copies length bytes of source, from sourceOffset, into this file at offset: by the kernel
  // where it can copy between the two files and both ranges start at the same place within a
  // page (it is slower otherwise), else through one reused buffer. Counts as a read
  // of source and a write of this file; an error too when source is shorter. A large
  // copy starts its flush (startFlush): what is copied here is always flushed soon after.
  Status copyFrom(File& source, uint64_t sourceOffset, uint64_t offset, uint64_t length);
  // Makes length bytes from offset (inside the file) read as zero: by the file system where it
  // can mark the range so without writing it, else by writing zeros. Counts as a write.
  Status zeroRange(uint64_t offset, uint64_t length);
  Status truncate(uint64_t size);
  // Flushes the file's data to the disk (fsync); the error the system reports, if any.
  Status flush();
  // Asks the system to start writing the file's data (length 0: all of it from offset) to the
  // disk without waiting for it: a hint, so that the disk works while the program goes on and
  // the flush that follows waits less. Only flush() says the data is on the disk.
  void startFlush(uint64_t offset = 0, uint64_t length = 0);
  // Closes the file, with the error closing reported. Destruction closes silently.
  Status close();

 private:
  File(NativeFile fd, Path path) : fd_(fd), path_(std::move(path)) {}
  // Opens path by its name in folder, or by its whole path when folder is null.
  static Expected<File> openNative(const Folder* folder, const Path& path, Mode mode);
  // What fd_ holds when no file is open.
#ifdef _WIN32
  static constexpr NativeFile kClosed = nullptr;
#else
  static constexpr NativeFile kClosed = -1;
#endif
  NativeFile fd_ = kClosed;
  Path path_;
  std::optional<uint64_t> openedSize_;
  std::optional<FileStamp> openedStamp_;
};

// Length bytes of a file from offset: data that stays where it is until it is copied (a data
// entry of a package, an entry of an archive, a loose file), so that large content moves from
// file to file without being held in memory.
struct FileRange {
  Path path;
  uint64_t offset = 0;
  uint64_t length = 0;
};

// Copies from into the open file to at offset (File::copyFrom). An error when from cannot be
// opened, is shorter than it says (code 0), or a read or write fails.
Status copyRange(const FileRange& from, File& to, uint64_t offset);
// Reads from into out (out.size() must equal from.length).
Status readRange(const FileRange& from, std::span<uint8_t> out);
// Copies length bytes between two open files through one buffer reused by the thread; the
// portable way behind File::copyFrom.
Status copyThroughBuffer(File& source, uint64_t sourceOffset, File& to, uint64_t offset,
                         uint64_t length);
// Reads length bytes of source through the same buffer and drops them; the portable way behind
// File::readThrough.
Status readThroughBuffer(File& source, uint64_t offset, uint64_t length);
// The buffer of those copies: one megabyte, allocated once per thread and reused.
std::span<uint8_t> copyPieceBuffer();

// The names in a folder ("." and ".." left out). A folder that is not there is missing; one that
// is there but cannot be listed (an error of the disk) is neither listed nor missing: a caller
// that looks for a name in it must not conclude that the name is absent. Counts as an open.
struct FolderListing {
  bool listed = false;
  bool missing = false;
  std::vector<std::string> names;
  std::optional<Error> error;  // why it was not listed
};
FolderListing listFolder(const Path& folder);

bool fileExists(const Path& path);
bool isFolder(const Path& path);
std::optional<uint64_t> fileSize(const Path& path);

// The whole file, or the error that kept it from being opened or read completely.
Expected<Bytes> readFile(const Path& path);

// Replaces the file at path with data: written to a new file in the same folder, flushed,
// renamed over path, and the folder flushed. On any failure the new file is removed and the old
// file (if any) stands unchanged.
Status writeFileAtomic(const Path& path, ByteSpan data);

// Several small files replaced together, each as writeFileAtomic replaces one, for less flushing:
// every new file is written beside its old one and flushed (the flushes started together so
// that they can share the disk's work), then all are renamed over, then each folder that holds
// one is flushed once. When the call succeeds every file holds its new content durably. A
// file that cannot be written or flushed keeps its old content and does not stop the others;
// the call then returns the first error. Nothing is renamed before every new file's content is
// flushed.
struct FileImage {
  Path path;
  ByteSpan data;
};
Status writeFilesAtomic(std::span<const FileImage> files);
// The same with the new content copied from a range of another file.
Status writeFileAtomicFrom(const Path& path, const FileRange& from);

// A path in the same folder as target that does not exist yet, for a file that will be renamed
// over target.
Path siblingTempPath(const Path& target);

// Renames from over to (replacing it) and flushes the folder.
Status replaceFile(const Path& from, const Path& to);
// The rename alone: durable only once the folder is flushed (on Windows, where a folder cannot
// be flushed, the rename is written through).
Status renameOver(const Path& from, const Path& to);
// Gives onto the permission bits of of, when of exists (where the system has such bits), so that
// a file replaced by a new one keeps its mode.
void keepPermissions(const Path& of, const Path& onto);
Status removeFile(const Path& path);
Status flushFolder(const Path& folder);

// Creates one folder (its parent must exist) and flushes the parent; counted as a write.
Status createFolder(const Path& folder);
// Removes an empty folder and flushes its parent; counted as a removal. An error when it is not
// empty or cannot be removed.
Status removeFolder(const Path& folder);

}  // namespace tw::fs
