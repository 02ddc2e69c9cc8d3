// The entities of the `build` benchmark: one value sequence shared by the library's run and
// the naive writer, so both write the same lines with the same numbers.
#pragma once

#include <cstdint>

namespace bench_mix {

// Five kinds in turn: line, circle, arc, point, text.
inline int Kind(uint64_t i) { return static_cast<int>(i % 5); }

// The j-th number of entity i: a coordinate with up to three decimals, as drawings have them.
inline double Value(uint64_t i, int j) {
  const uint64_t k = i * 8 + static_cast<uint64_t>(j);
  const auto whole = static_cast<int64_t>((k * 7919) % 100000) - 50000;
  const auto frac = static_cast<int64_t>((k * 104729) % 1000);
  return static_cast<double>(whole * 1000 + frac) / 1000.0;
}

// Radii are positive, and arcs and texts get angles and sizes of their usual range.
inline double Radius(uint64_t i) { return 1.0 + static_cast<double>(i % 997) / 8.0; }
inline double Angle(uint64_t i) {
  return static_cast<double>(i % 36000) / 100.0 * 0.0174532925199433;
}

}  // namespace bench_mix
