// FindFirstFileExW with a name that holds no wildcard finds that one entry, matched the way the
// file system matches (without regard to case, short 8.3 names included) and reports the name as
// stored. Only name-surrogate reparse points (symbolic links, junctions, mount points) count as
// links: other reparse points, such as files kept by a cloud service, are the file itself.
#include <windows.h>

#include <string_view>
#include <vector>

#include "platform/folder_entry.h"
#include "platform/path_text.h"

namespace tw::fs {

namespace {

// The characters FindFirstFileExW treats as wildcards or separators.
bool isPattern(std::string_view name) {
  return name.find_first_of("*?<>\"\\/:") != std::string_view::npos;
}

// "\\?\C:\x" -> "C:\x", "\\?\UNC\server\share" -> "\\server\share".
std::wstring withoutLongPrefix(std::wstring text) {
  if (text.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + text.substr(7);
  if (text.rfind(L"\\\\?\\", 0) == 0) return text.substr(4);
  return text;
}

}  // namespace

std::optional<FolderEntry> lookUpEntry(const std::filesystem::path& folder, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || isPattern(name)) return std::nullopt;
  const std::filesystem::path path = folder / pathFromUtf8(name);
  WIN32_FIND_DATAW item{};
  HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoBasic, &item, FindExSearchNameMatch,
                                 nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(find);
  const bool reparse = (item.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return FolderEntry{utf8FromPath(std::filesystem::path(item.cFileName)),
                     reparse && IsReparseTagNameSurrogate(item.dwReserved0)};
}

std::optional<std::filesystem::path> finalPath(const std::filesystem::path& path) {
  // Opening follows every link on the way; a folder needs backup semantics to be opened at all.
  HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = 0;
  for (;;) {
    length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length < buffer.size()) break;  // fitted (or failed with 0)
    buffer.resize(length + 1);          // length is the size needed, terminator included
  }
  CloseHandle(handle);
  if (length == 0) return std::nullopt;
  return std::filesystem::path(withoutLongPrefix(std::wstring(buffer.data(), length)));
}

}  // namespace tw::fs
