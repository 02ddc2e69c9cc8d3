// Records of any kind filled with values that break arithmetic, for the geometry's tests.
#pragma once

#include <cstddef>
#include <iterator>
#include <limits>
#include <random>
#include <string_view>
#include <type_traits>

#include "exchange/RecordFields.h"

namespace testing_support {

// Zeros, the smallest and largest doubles, infinities, NaN and angles far out of range.
inline constexpr double kHostile[] = {0.0,
                                      -0.0,
                                      5e-324,
                                      1e-10,
                                      1.0,
                                      -1.0,
                                      360.0,
                                      -720.5,
                                      1e15,
                                      1e300,
                                      1e308,
                                      -1e308,
                                      1.7e308,
                                      -1.7e308,
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN()};

// Every double of rec (nested records too) from the table, chosen by rng.
template <typename R>
void FillHostile(R& rec, std::mt19937& rng) {
  kt53::ForEachField(rec, [&](std::string_view, auto& v) {
    using V = std::decay_t<decltype(v)>;
    if constexpr (kt53::kDescribed<V>) {
      FillHostile(v, rng);
    } else if constexpr (std::is_same_v<V, double>) {
      v = kHostile[rng() % std::size(kHostile)];
    }
  });
}

}  // namespace testing_support
