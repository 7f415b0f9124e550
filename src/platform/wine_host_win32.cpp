/*
 * Answers the same environment questions on Windows. Wine is recognised by an extra function its
 * ntdll exports, programs are sought along the PATH by their .exe name, and a folder counts as
 * writable when it exists.
 */
#include <windows.h>

#include <cstdlib>
#include <system_error>

#include "platform/wine_host.h"

namespace tw {

std::optional<std::string> runningUnderWineVersion() {
  // ntdll is loaded in every Windows process, so asking for its handle is enough; the handle adds
  // no reference and must not be freed.
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return std::nullopt;
  using WineGetVersion = const char*(__cdecl*)();
  auto get = reinterpret_cast<WineGetVersion>(
      reinterpret_cast<void*>(::GetProcAddress(ntdll, "wine_get_version")));
  // Windows' own ntdll has no such export, so a missing function means this is not Wine.
  if (!get) return std::nullopt;
  const char* version = get();
  // A null version still means Wine, so the result is an empty string rather than nullopt.
  return std::string(version ? version : "");
}

std::optional<std::filesystem::path> findOnPath(std::string_view name) {
  const wchar_t* path = _wgetenv(L"PATH");
  if (!path || name.empty()) return std::nullopt;
  std::wstring_view rest(path);
  // The extension is always appended, so callers pass the bare name: "wine" is looked for as
  // "wine.exe".
  const std::filesystem::path file = std::filesystem::path(std::string(name) + ".exe");
  while (true) {
    const size_t semicolon = rest.find(L';');
    const std::wstring_view folder = rest.substr(0, semicolon);
    if (!folder.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / file;
      std::error_code ec;
      if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    // The text after the last semicolon is a folder too and has been tried by now.
    if (semicolon == std::wstring_view::npos) return std::nullopt;
    rest.remove_prefix(semicolon + 1);
  }
}

bool folderWritable(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec);
}

}  // namespace tw
