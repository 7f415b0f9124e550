#include <windows.h>

#include "platform/file_io.h"
#include "platform/file_stamp.h"

namespace tw::fs {

namespace {

std::optional<FileStamp> stampOf(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  // Both queries are needed: only the second gives the change time, only the first the volume and
  // index.
  if (!GetFileInformationByHandle(h, &info) ||
      !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    return std::nullopt;
  FileStamp stamp;
  // The high half counts 4 GiB units: high 1 and low 5 make 4294967301.
  stamp.size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  stamp.modified = basic.LastWriteTime.QuadPart;
  stamp.changed = basic.ChangeTime.QuadPart;
  stamp.volume = info.dwVolumeSerialNumber;
  stamp.index = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  return stamp;
}

}  // namespace

std::optional<FileStamp> fileStamp(const std::filesystem::path& path) {
  // Opened for its attributes only, sharing everything: a reader, the game or a virus scanner
  // holding the file is not disturbed.
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Folders end here too, as opening one needs FILE_FLAG_BACKUP_SEMANTICS.
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileStamp> stamp = stampOf(h);
  CloseHandle(h);
  return stamp;
}

std::optional<FileId> fileIdOf(const std::filesystem::path& path) {
  // Backup semantics: folders open too. No access asked: nobody holding the file is disturbed.
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!known) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

std::optional<FileStamp> fileStamp(const File& file) {
  if (!file.native()) return std::nullopt;
  // The handle stays open; File closes it.
  return stampOf(static_cast<HANDLE>(file.native()));
}

}  // namespace tw::fs
