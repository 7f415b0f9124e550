/*
 * The same raw operations through Win32 handles and wide-character paths. Path-based functions
 * that need a handle get it from openPath, which opens existing files only, and close it
 * themselves; a handle passed in stays open. at() turns a 64-bit position into the OVERLAPPED that
 * each transfer carries, so readAt and restoreData do not depend on where the handle's file
 * pointer stands.
 */
#include <windows.h>

#include <algorithm>

#include "platform/seam_raw.h"

namespace tw::fs::seam::raw {

namespace {

// Windows checks sharing against handles already open. Allowing all three lets the open succeed
// beside another writer, and lets others rename or delete the file meanwhile.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openPath(const Path& path, DWORD access, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

OVERLAPPED at(uint64_t offset) {
  OVERLAPPED o{};
  // Offset 0x100000005 becomes Offset 5 and OffsetHigh 1.
  o.Offset = DWORD(offset & 0xFFFFFFFFu);
  o.OffsetHigh = DWORD(offset >> 32);
  return o;
}

}  // namespace

std::optional<FileId> idOfFile(NativeFile file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(static_cast<HANDLE>(file), &info)) return std::nullopt;
  // The file index is unique only within one volume, hence the serial number beside it.
  return FileId{info.dwVolumeSerialNumber,
                uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

std::optional<uint64_t> sizeOfFile(NativeFile file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(static_cast<HANDLE>(file), &size)) return std::nullopt;
  return uint64_t(size.QuadPart);
}

bool readAt(NativeFile file, uint64_t offset, uint8_t* out, size_t length) {
  size_t done = 0;
  while (done < length) {
    OVERLAPPED o = at(offset + done);
    DWORD got = 0;
    // ReadFile counts in 32 bits, so a request is capped at 1 GiB: 2.5 GiB takes at least three
    // rounds.
    const DWORD want = DWORD(std::min<size_t>(length - done, size_t(1) << 30));
    if (!ReadFile(static_cast<HANDLE>(file), out + done, want, &got, &o) || got == 0) return false;
    done += got;
  }
  return true;
}

bool exists(const Path& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<Bytes> readRegularFile(const Path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // Reparse points, symbolic links among them, are refused along with folders.
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return std::nullopt;
  HANDLE h = openPath(path, GENERIC_READ);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  Bytes data;
  if (auto size = sizeOfFile(h)) {
    data.resize(size_t(*size));
    if (!data.empty() && !readAt(h, 0, data.data(), data.size())) data.clear();
  }
  CloseHandle(h);
  return data;
}

void restoreData(const Path& path, const FileId& id, uint64_t offset, ByteSpan old, uint64_t size) {
  HANDLE h = openPath(path, GENERIC_READ | GENERIC_WRITE);
  if (h == INVALID_HANDLE_VALUE) return;
  // Only the file that was written: a name reused by another file is left alone.
  if (idOfFile(h) == id) {
    size_t done = 0;
    while (done < old.size()) {
      OVERLAPPED o = at(offset + done);
      DWORD put = 0;
      const DWORD want = DWORD(std::min<size_t>(old.size() - done, size_t(1) << 30));
      if (!WriteFile(h, old.data() + done, want, &put, &o) || put == 0) break;
      done += put;
    }
    FILE_END_OF_FILE_INFO end{};
    // The end of file is set by value, after the old bytes are back, and does not depend on the
    // file pointer.
    end.EndOfFile.QuadPart = LONGLONG(size);
    SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end);
  }
  CloseHandle(h);
}

bool hardLink(const Path& existing, const Path& link) {
  const DWORD attributes = GetFileAttributesW(existing.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return false;
  // The new name comes first here, the reverse of this function's own order.
  return CreateHardLinkW(link.c_str(), existing.c_str(), nullptr) != 0;
}

void renameOver(const Path& from, const Path& to) {
  MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void removeName(const Path& path) {
  DeleteFileW(path.c_str());
}

unsigned long processId() {
  return GetCurrentProcessId();
}

}  // namespace tw::fs::seam::raw
