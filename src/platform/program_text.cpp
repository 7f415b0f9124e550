/*
 * Fetches the arguments, environment values and executable path from the system, on Windows
 * through the wide calls with a conversion to UTF-8, elsewhere by copying the bytes as they are.
 */
#include "platform/program_text.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include "platform/win32_text.h"
#endif

namespace tw {

std::vector<std::string> utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(win32::utf8FromWide(wide[i]));
    LocalFree(wide);
    // The wide list is used only when it has as many entries as main() received; otherwise argv is
    // returned as it came, so argc stays true for the caller.
    if (count == argc) return args;
  }
#endif
  return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> utf8Environment(const char* name) {
#ifdef _WIN32
  const std::wstring wideName = win32::wideFromUtf8(name);
  if (const wchar_t* v = _wgetenv(wideName.c_str()); v && *v) return win32::utf8FromWide(v);
#else
  if (const char* v = std::getenv(name); v && *v) return std::string(v);
#endif
  return std::nullopt;
}

std::filesystem::path executableFile() {
#ifdef _WIN32
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means the name was cut: with 260 characters of room, n =
    // 260 leads to another try with 520.
    if (n < name.size()) {
      name.resize(n);
      return std::filesystem::path(name);
    }
    name.resize(name.size() * 2);  // cut short: ask again with more room
  }
#else
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe;
#endif
}

void useUtf8Console() {
#ifdef _WIN32
  SetConsoleOutputCP(CP_UTF8);
#endif
}

}  // namespace tw
