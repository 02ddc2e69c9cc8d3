// A table of routines by code that records which entries were filled, so that a check at
// compile time can tell that every code has its routine (member pointers cannot be compared
// there by every compiler).
#pragma once

#include <array>
#include <cstddef>

namespace kt53_detail {

template <typename F, size_t N>
struct DispatchTable {
  std::array<F, N> fn{};
  std::array<bool, N> filled{};

  constexpr void Set(size_t i, F f) {
    fn[i] = f;
    filled[i] = true;
  }
};

}  // namespace kt53_detail
