#include "platform/temp_file.h"

#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tw {

std::filesystem::path TempFolder() {
  for (const char* name : {"TEMP", "TMPDIR"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return "/tmp";
}

std::filesystem::path TempFileNameAt(const std::filesystem::path& folder,
                                     double secondsSinceMidnight) {
  float seconds = static_cast<float>(secondsSinceMidnight);
  // nearbyint rounds in the current mode, which is to-nearest-even unless someone changed it.
  int previous = std::fegetround();
  std::fesetround(FE_TONEAREST);
  float rounded = std::nearbyint(seconds);
  std::fesetround(previous);
  unsigned long whole = rounded > 0 ? static_cast<unsigned long>(rounded) : 0UL;
  char hex[32];
  std::snprintf(hex, sizeof hex, "%08lX", whole);
  std::string digits(hex);
  digits = digits.substr(digits.size() - 8);
  return folder / ("tw__" + digits + ".tmp");
}

std::filesystem::path TempFileName() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  auto sinceSecond = now - std::chrono::system_clock::from_time_t(t);
  double fraction = std::chrono::duration<double>(sinceSecond).count();
  double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
  return TempFileNameAt(TempFolder(), seconds);
}

}  // namespace tw
