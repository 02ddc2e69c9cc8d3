// The block growth shared by the command buffer, the entity index and the lists: an array
// grows to the next multiple of 1000 when an addition needs a slot beyond its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace kt53_detail {

// The 1-based slot the next addition takes, or 0 when the count cannot take one more entry:
// negative, beyond what its array holds (a caller's stray value, or after DataFree), or at
// the 32-bit limit.
inline size_t NextSlot(int32_t count, size_t length) {
  if (count < 0 || count == INT32_MAX || static_cast<size_t>(count) > length) return 0;
  return static_cast<size_t>(count) + 1;
}

// Makes slot n (1-based) exist; false when memory runs out.
template <typename T>
bool GrowTo(std::vector<T>& v, size_t n) {
  if (v.size() >= n) return true;
  try {
    v.resize((n + 999) / 1000 * 1000);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace kt53_detail
