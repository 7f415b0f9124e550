#include "cli/size_text.h"

#include <array>
#include <cstdio>

namespace tw::cli {

std::string readableSize(uint64_t bytes) {
  if (bytes < 1024) return exactSize(bytes);
  static constexpr std::array<const char*, 5> kUnits = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  double value = double(bytes) / 1024.0;
  size_t unit = 0;
  // 1023.95 KiB would print as "1024.0 KiB": such a size reads better in the next unit.
  while (value >= 1023.95 && unit + 1 < kUnits.size()) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string exactSize(uint64_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace tw::cli
