// The file layer on Windows: wide-character calls only (paths are UTF-16), positional reads and
// writes, FlushFileBuffers, and MoveFileExW with write-through for the rename over a file.
//
// Every file is opened sharing read, write and delete with others, so that two handles of the
// program on one file (an archive read while it is rewritten, the fault seam's journal) never
// refuse each other, and a file we hold open can still be renamed over. What another program
// holds without sharing (the game, a virus scanner busy with a new file) gives a sharing
// violation; that is retried for a short while, as such holds are brief, and then fails.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault_seam.h"
#include "platform/file_io.h"
#include "platform/path_text.h"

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

bool isMissing(DWORD err) {
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

std::optional<Error>& lastErrorSlot() {
  thread_local std::optional<Error> last;
  return last;
}

// The error number (errno values, as Error carries them on every system) that tells the user
// the same cause as the system's error code.
int errnoFor(DWORD err) {
  switch (err) {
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

// Counts a failed operation, unless all it met was a file that is not there, and keeps it as the
// last error.
bool failedWith(DWORD err, const char* operation, const Path& path) {
  if (!isMissing(err)) ++failureCount();
  lastErrorSlot() = Error{operation, path, errnoFor(err)};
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
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case Mode::Read:
      break;
    case Mode::ReadWrite:
      access |= GENERIC_WRITE;
      break;
    case Mode::Create:
      access |= GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
    case Mode::CreateNew:
      access |= GENERIC_WRITE;
      disposition = CREATE_NEW;
      break;
  }
  const bool creates = mode == Mode::Create || mode == Mode::CreateNew;
  seam::OpenNote note;
  if (seam::active()) note = seam::prepareOpen(path, creates, mode == Mode::Create);
  HANDLE h = INVALID_HANDLE_VALUE;
  const DWORD err = retryWhileHeld([&] {
    h = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    return h != INVALID_HANDLE_VALUE;
  });
  if (h == INVALID_HANDLE_VALUE) {
    // A folder cannot be opened as a file; like a missing file, that is not an error of the disk.
    if (err == ERROR_ACCESS_DENIED && isFolder(path))
      lastErrorSlot() = Error{"open", path, EISDIR};
    else
      failedWith(err, "open", path);
    return std::nullopt;
  }
  if (seam::active()) seam::openDone(note, path, h);
  return File(h, path);
}

std::optional<File> File::openIn(const Folder& folder, const Path& path) {
  // Windows opens by the whole path; the folder's handle is not kept (Folder::open).
  (void)folder;
  return open(path, Mode::Read);
}

std::optional<Folder> Folder::open(const Path& path) {
  if (!isFolder(path)) return std::nullopt;
  return Folder(path);
}

Folder::Folder(Folder&& other) noexcept = default;
Folder& Folder::operator=(Folder&& other) noexcept = default;
Folder::~Folder() = default;

File::File(File&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      openedSize_(other.openedSize_),
      openedStamp_(other.openedStamp_) {
  other.fd_ = nullptr;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_) CloseHandle(handleOf(fd_));
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    openedSize_ = other.openedSize_;
    openedStamp_ = other.openedStamp_;
    other.fd_ = nullptr;
  }
  return *this;
}

File::~File() {
  if (fd_) CloseHandle(handleOf(fd_));
}

std::optional<uint64_t> File::size() const {
  LARGE_INTEGER size{};
  if (!fd_ || !GetFileSizeEx(handleOf(fd_), &size)) return std::nullopt;
  return uint64_t(size.QuadPart);
}

bool File::readAt(uint64_t offset, std::span<uint8_t> out) {
  if (!fd_ || injected(FileOp::Read, path_)) return false;
  size_t done = 0;
  while (done < out.size()) {
    const DWORD want = DWORD(std::min(out.size() - done, kMaxChunk));
    OVERLAPPED o = at(offset + done);
    DWORD got = 0;
    if (!ReadFile(handleOf(fd_), out.data() + done, want, &got, &o)) {
      const DWORD err = GetLastError();
      if (err == ERROR_HANDLE_EOF) return false;  // the file is shorter: its content is wrong
      return failedWith(err, "read", path_);
    }
    if (got == 0) return false;
    done += got;
  }
  return true;
}

bool File::writeAt(uint64_t offset, ByteSpan data) {
  if (!fd_ || injected(FileOp::Write, path_)) return false;
  if (seam::active()) seam::willWrite(fd_, path_, offset, data.size());
  size_t done = 0;
  while (done < data.size()) {
    const DWORD want = DWORD(std::min(data.size() - done, kMaxChunk));
    OVERLAPPED o = at(offset + done);
    DWORD put = 0;
    if (!WriteFile(handleOf(fd_), data.data() + done, want, &put, &o))
      return failedWith(GetLastError(), "write", path_);
    if (put == 0) return failedWith(ERROR_DISK_FULL, "write", path_);
    done += put;
  }
  return true;
}

bool File::copyFrom(File& source, uint64_t sourceOffset, uint64_t offset, uint64_t length) {
  return copyThroughBuffer(source, sourceOffset, *this, offset, length);
}

bool File::zeroRange(uint64_t offset, uint64_t length) {
  const std::vector<uint8_t> zeros(size_t(std::min<uint64_t>(length, uint64_t(1) << 20)), 0);
  for (uint64_t done = 0; done < length;) {
    const size_t n = size_t(std::min<uint64_t>(zeros.size(), length - done));
    if (!writeAt(offset + done, ByteSpan(zeros.data(), n))) return false;
    done += n;
  }
  return true;
}

bool File::truncate(uint64_t size) {
  if (!fd_ || injected(FileOp::Truncate, path_)) return false;
  if (seam::active()) seam::willTruncate(fd_, path_, size);
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = LONGLONG(size);
  return SetFileInformationByHandle(handleOf(fd_), FileEndOfFileInfo, &end, sizeof end) ||
         failedWith(GetLastError(), "truncate", path_);
}

bool File::flush() {
  if (!fd_ || injected(FileOp::Flush, path_)) return false;
  if (!FlushFileBuffers(handleOf(fd_))) return failedWith(GetLastError(), "flush", path_);
  if (seam::active()) seam::fileFlushed(fd_);
  return true;
}

// No hint to give here: each FlushFileBuffers writes its own file.
void File::startFlush(uint64_t, uint64_t) {}

bool File::readThrough(uint64_t offset, uint64_t length) {
  return readThroughBuffer(*this, offset, length);
}

bool File::close() {
  if (!fd_) return true;
  HANDLE h = handleOf(fd_);
  fd_ = nullptr;
  return CloseHandle(h) || failedWith(GetLastError(), "close", path_);
}

FolderListing listFolder(const Path& folder) {
  FolderListing listing;
  if (injected(FileOp::Open, folder)) return listing;
  const Path pattern = (folder.empty() ? Path(".") : folder) / L"*";
  WIN32_FIND_DATAW item{};
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &item, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // No entry at all (not even "."): an empty drive root; any other folder is missing.
    if (err == ERROR_FILE_NOT_FOUND && isFolder(folder)) {
      listing.listed = true;
      return listing;
    }
    listing.missing = isMissing(err) || err == ERROR_DIRECTORY;
    failedWith(listing.missing ? ERROR_FILE_NOT_FOUND : err, "list", folder);
    return listing;
  }
  DWORD err = 0;
  for (;;) {
    const std::wstring_view name(item.cFileName);
    if (name != L"." && name != L"..") listing.names.push_back(utf8FromPath(Path(name)));
    if (!FindNextFileW(find, &item)) {
      err = GetLastError();
      break;
    }
  }
  FindClose(find);
  if (err != ERROR_NO_MORE_FILES) {
    failedWith(err, "list", folder);
    listing.names.clear();
    return listing;
  }
  listing.listed = true;
  return listing;
}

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
    candidate += ".tw-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(stamp) +
                 "-" + std::to_string(counter++) + ".new";
    if (!fileExists(candidate)) return candidate;
  }
}

// Windows makes a rename durable with MOVEFILE_WRITE_THROUGH and a new file's entry with the
// file's own flush; a folder has nothing more to flush. The operation still counts (and can be
// made to fail) so that a run makes the same operations on either system.
bool flushFolder(const Path& folder) {
  Path dir = folder.empty() ? Path(".") : folder;
  if (injected(FileOp::Flush, dir)) return false;
  if (!isFolder(dir)) return failedWith(ERROR_INVALID_FUNCTION, "flush", dir);
  if (seam::active()) seam::folderFlushed(dir);
  return true;
}

// Written through: the rename is on the disk when the call returns, which is what the flush of
// the folder gives on other systems.
bool renameOver(const Path& from, const Path& to) {
  if (injected(FileOp::Rename, to)) return false;
  seam::NameNote note;
  if (seam::active()) note = seam::prepareRename(from, to);
  const DWORD err = retryWhileHeld([&] {
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  });
  const bool renamed = err == 0;
  if (seam::active()) seam::renameDone(std::move(note), from, to, renamed);
  return renamed || failedWith(isMissing(err) ? ERROR_INVALID_FUNCTION : err, "rename", to);
}

bool replaceFile(const Path& from, const Path& to) {
  return renameOver(from, to) && flushFolder(to.parent_path());
}

void keepPermissions(const Path& of, const Path& onto) {
  std::error_code ec;
  const auto status = std::filesystem::status(of, ec);
  if (!ec && std::filesystem::exists(status))
    std::filesystem::permissions(onto, status.permissions(), ec);
}

bool removeFile(const Path& path) {
  if (injected(FileOp::Remove, path)) return false;
  seam::NameNote note;
  if (seam::active()) note = seam::prepareRemove(path);
  const DWORD err = retryWhileHeld([&] { return DeleteFileW(path.c_str()) != 0; });
  if (seam::active()) seam::removeDone(std::move(note), path, err == 0);
  return err == 0 || failedWith(err, "remove", path);
}

bool writeFileAtomic(const Path& path, ByteSpan data) {
  Path temp = siblingTempPath(path);
  auto file = File::open(temp, File::Mode::CreateNew);
  if (!file) return false;
  bool ok = file->writeAt(0, data) && file->flush() && file->close();
  if (ok) ok = replaceFile(temp, path);
  if (!ok) {
    file.reset();
    DeleteFileW(temp.c_str());
  }
  return ok;
}

// A new folder's entry is made durable by the rename-through and flush calls that follow; the
// flush of the parent is still counted, as on other systems.
bool createFolder(const Path& folder) {
  if (injected(FileOp::Write, folder)) return false;
  if (!CreateDirectoryW(folder.c_str(), nullptr))
    return failedWith(GetLastError(), "create", folder);
  return flushFolder(folder.parent_path());
}

bool removeFolder(const Path& folder) {
  if (injected(FileOp::Remove, folder)) return false;
  const DWORD err = retryWhileHeld([&] { return RemoveDirectoryW(folder.c_str()) != 0; });
  if (err != 0) return failedWith(err, "remove", folder);
  return flushFolder(folder.parent_path());
}

}  // namespace tw::fs
