#pragma once
// Rounding as the game's own tools round: a progress step, a package's scaled property.
#include <cmath>
#include <cstdint>

namespace tw {

// The whole number nearest to x, halves to even (0.5 -> 0, 1.5 -> 2, 2.5 -> 2).
inline int32_t roundHalfEven(double x) {
  const double floor = std::floor(x);
  const double diff = x - floor;
  double r = floor;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0)) r = floor + 1.0;
  return static_cast<int32_t>(r);
}

}  // namespace tw
