#include "platform/temp_file.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tw {

std::filesystem::path tempFolder() {
#ifdef _WIN32
  // %TMP%, %TEMP%, the user's profile or the Windows folder, as the system chooses it.
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  // A result of 0 means failure, and one above MAX_PATH is the size the buffer would have needed,
  // so in both cases the buffer holds no usable path.
  if (n > 0 && n <= MAX_PATH) return std::filesystem::path(std::wstring(buffer, n));
  return std::filesystem::current_path();
#else
  // A variable that is set but empty is passed over like an unset one.
  for (const char* name : {"TEMP", "TMPDIR"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return "/tmp";
#endif
}

}  // namespace tw
