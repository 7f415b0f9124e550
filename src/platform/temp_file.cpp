/*
 * Builds a temporary file's path from the local clock without touching the disk. The time of day
 * becomes fractional seconds since midnight, which are rounded and written as hexadecimal digits
 * after the temporary folder. The folder lookup and the formatting are separate steps, so a given
 * folder and time yield the same path on each call.
 */
#include "platform/temp_file.h"

#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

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

std::filesystem::path tempFileNameAt(const std::filesystem::path& folder,
                                     double secondsSinceMidnight) {
  float seconds = static_cast<float>(secondsSinceMidnight);
  // nearbyint rounds in the current mode, which is to-nearest-even unless someone changed it.
  int previous = std::fegetround();
  std::fesetround(FE_TONEAREST);
  float rounded = std::nearbyint(seconds);
  // The rounding mode belongs to the whole thread, so the caller's mode is put back as soon as the
  // tie rule has been applied: 3661.5 becomes 3662, giving the digits 00000E4E.
  std::fesetround(previous);
  // Negative input ends up as 0, since converting a negative float to an unsigned type is
  // undefined.
  unsigned long whole = rounded > 0 ? static_cast<unsigned long>(rounded) : 0UL;
  char hex[32];
  std::snprintf(hex, sizeof hex, "%08lX", whole);
  std::string digits(hex);
  // %08lX sets a minimum width only; keeping the last eight digits fixes the name's length even
  // where unsigned long has 64 bits.
  digits = digits.substr(digits.size() - 8);
  return folder / ("tw__" + digits + ".tmp");
}

std::filesystem::path TempFileName() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  // time_t carries whole seconds, so the part of the second is recovered from the clock value
  // itself.
  auto sinceSecond = now - std::chrono::system_clock::from_time_t(t);
  double fraction = std::chrono::duration<double>(sinceSecond).count();
  double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
  return tempFileNameAt(tempFolder(), seconds);
}

}  // namespace tw
