// Degrees as the geometry layer reduces them.
#pragma once

#include <cmath>
#include <numbers>

namespace kt53::detail {

inline constexpr double kDegreeInRadians = std::numbers::pi / 180.0;

// t in [0, 360), exactly for any finite t.
inline double Turn(double t) noexcept {
  double r = std::fmod(t, 360.0);
  if (r < 0.0) r += 360.0;
  return r >= 360.0 ? 0.0 : r;
}

}  // namespace kt53::detail
