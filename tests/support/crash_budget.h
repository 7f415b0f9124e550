#pragma once
// The time the crash sweeps may take together: TW_CRASH_BUDGET seconds (default 240). Each sweep
// sizes its sample of cuts to its share, so slow machines (Wine) run fewer cuts, not longer.
#include <cstdlib>

namespace tw::test {

inline double crashBudgetSeconds() {
  double total = 240;
  if (const char* text = std::getenv("TW_CRASH_BUDGET")) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end != text && value > 0) total = value;
  }
  return total;
}

}  // namespace tw::test
