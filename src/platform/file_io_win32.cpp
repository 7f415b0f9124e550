// The file layer's calls into Windows: wide-character calls only (paths are UTF-16), positional
// reads and writes, FlushFileBuffers, and MoveFileExW with write-through for the rename over a
// file.
//
// Every file is opened sharing read, write and delete with others, so that two handles of the
// program on one file (an archive read while it is rewritten, the fault seam's journal) never
// refuse each other, and a file we hold open can still be renamed over. What another program
// holds without sharing (the game, a virus scanner busy with a new file) gives a sharing
// violation; that is retried for a short while, as such holds are brief, and then fails.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_io_native.h"
#include "platform/path_text.h"

namespace tw::fs {

std::optional<Folder> Folder::open(const Path& path) {
  if (!isFolder(path)) return std::nullopt;
  return Folder(path);
}

// Windows opens by the whole path; no handle of the folder is held.
Folder::Folder(Folder&& other) noexcept = default;
Folder& Folder::operator=(Folder&& other) noexcept = default;
Folder::~Folder() = default;

bool fileExists(const Path& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isFolder(const Path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<uint64_t> fileSize(const Path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  return uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

namespace native {

namespace {

// The error number (errno values, as Error carries them on every system) that tells the user
// the same cause as the system's error code.
int errnoFor(DWORD err) {
  switch (err) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    default:
      return EIO;  // a fault of the disk or the system below it
  }
}

int lastErrno() {
  return errnoFor(GetLastError());
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Another program holds the file: the game while it runs, a scanner or an indexer for a moment.
bool isHeldByOther(DWORD err) {
  return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
}

// Runs attempt until it succeeds or fails for another reason than a hold by another program;
// holds are waited out for about two seconds. Returns the last error (0 on success).
template <typename Attempt>
DWORD retryWhileHeld(Attempt attempt) {
  constexpr int kTries = 20;
  constexpr auto kPause = std::chrono::milliseconds(100);
  for (int i = 0;; ++i) {
    if (attempt()) return 0;
    const DWORD err = GetLastError();
    if (!isHeldByOther(err) || i + 1 == kTries) return err;
    std::this_thread::sleep_for(kPause);
  }
}

HANDLE handleOf(NativeFile file) {
  return static_cast<HANDLE>(file);
}

// ReadFile and WriteFile take at most 4 GiB less one byte per call.
constexpr size_t kMaxChunk = size_t(1) << 30;

OVERLAPPED at(uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = DWORD(offset & 0xFFFFFFFFu);
  o.OffsetHigh = DWORD(offset >> 32);
  return o;
}

}  // namespace

Opened open(const Folder* /*folder*/, const Path& path, File::Mode mode) {
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case File::Mode::Read:
      break;
    case File::Mode::ReadWrite:
      access |= GENERIC_WRITE;
      break;
    case File::Mode::Create:
      access |= GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
    case File::Mode::CreateNew:
      access |= GENERIC_WRITE;
      disposition = CREATE_NEW;
      break;
  }
  Opened opened;
  HANDLE h = INVALID_HANDLE_VALUE;
  const DWORD err = retryWhileHeld([&] {
    h = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    return h != INVALID_HANDLE_VALUE;
  });
  if (h == INVALID_HANDLE_VALUE) {
    // A folder cannot be opened as a file: Windows says access is denied.
    opened.error = err == ERROR_ACCESS_DENIED && isFolder(path) ? EISDIR : errnoFor(err);
    return opened;
  }
  opened.file = h;
  return opened;
}

int close(NativeFile file) {
  return CloseHandle(handleOf(file)) ? 0 : lastErrno();
}

std::optional<uint64_t> size(NativeFile file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handleOf(file), &size)) return std::nullopt;
  return uint64_t(size.QuadPart);
}

int readAt(NativeFile file, uint64_t offset, std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    const DWORD want = DWORD(std::min(out.size() - done, kMaxChunk));
    OVERLAPPED o = at(offset + done);
    DWORD got = 0;
    if (!ReadFile(handleOf(file), out.data() + done, want, &got, &o)) {
      const DWORD err = GetLastError();
      return err == ERROR_HANDLE_EOF ? kShort : errnoFor(err);
    }
    if (got == 0) return kShort;
    done += got;
  }
  return 0;
}

int writeAt(NativeFile file, uint64_t offset, ByteSpan data) {
  size_t done = 0;
  while (done < data.size()) {
    const DWORD want = DWORD(std::min(data.size() - done, kMaxChunk));
    OVERLAPPED o = at(offset + done);
    DWORD put = 0;
    if (!WriteFile(handleOf(file), data.data() + done, want, &put, &o)) return lastErrno();
    if (put == 0) return ENOSPC;
    done += put;
  }
  return 0;
}

// Windows has no copy between two open files that this would gain from; the layer copies by
// hand.
int copyRange(NativeFile, uint64_t, NativeFile, uint64_t, uint64_t, uint64_t& done) {
  done = 0;
  return kUnsupported;
}

int readThrough(NativeFile, uint64_t, uint64_t, uint64_t& done) {
  done = 0;
  return kUnsupported;
}

int zeroRange(NativeFile, uint64_t, uint64_t) {
  return kUnsupported;
}

int truncate(NativeFile file, uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = LONGLONG(size);
  return SetFileInformationByHandle(handleOf(file), FileEndOfFileInfo, &end, sizeof end)
             ? 0
             : lastErrno();
}

int flush(NativeFile file) {
  return FlushFileBuffers(handleOf(file)) ? 0 : lastErrno();
}

// No hint to give here: each FlushFileBuffers writes its own file.
void startFlush(NativeFile, uint64_t, uint64_t) {}

int listFolder(const Path& folder, std::vector<std::string>& names) {
  const Path pattern = (folder.empty() ? Path(".") : folder) / L"*";
  WIN32_FIND_DATAW item{};
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &item, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // No entry at all (not even "."): an empty drive root; any other folder is missing.
    if (err == ERROR_FILE_NOT_FOUND && isFolder(folder)) return 0;
    return err == ERROR_DIRECTORY ? ENOENT : errnoFor(err);
  }
  DWORD err = 0;
  for (;;) {
    const std::wstring_view name(item.cFileName);
    if (name != L"." && name != L"..") names.push_back(utf8FromPath(Path(name)));
    if (!FindNextFileW(find, &item)) {
      err = GetLastError();
      break;
    }
  }
  FindClose(find);
  return err == ERROR_NO_MORE_FILES ? 0 : errnoFor(err);
}

// Windows makes a rename durable with MOVEFILE_WRITE_THROUGH and a new file's entry with the
// file's own flush; a folder has nothing more to flush. The operation still counts (and can be
// made to fail) so that a run makes the same operations on either system.
int flushFolder(const Path& folder) {
  return isFolder(folder) ? 0 : EIO;
}

// Written through: the rename is on the disk when the call returns, which is what the flush of
// the folder gives on other systems.
int rename(const Path& from, const Path& to) {
  return errnoFor(retryWhileHeld([&] {
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }));
}

int remove(const Path& path) {
  return errnoFor(retryWhileHeld([&] { return DeleteFileW(path.c_str()) != 0; }));
}

// A new folder's entry is made durable by the rename-through and flush calls that follow; the
// flush of the parent is still counted, as on other systems.
int makeFolder(const Path& folder) {
  return CreateDirectoryW(folder.c_str(), nullptr) ? 0 : lastErrno();
}

int removeFolder(const Path& folder) {
  return errnoFor(retryWhileHeld([&] { return RemoveDirectoryW(folder.c_str()) != 0; }));
}

unsigned long processId() {
  return static_cast<unsigned long>(GetCurrentProcessId());
}

}  // namespace native

}  // namespace tw::fs
