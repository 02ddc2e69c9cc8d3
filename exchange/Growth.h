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

#include "exchange/JwwGaibu.h"

namespace kt53_detail {

// Adds one entity record the way the reader and the builders both must: the index entry
// (with the list's count before the addition), the count, the block growth, and the pen
// state's attributes. Nothing is added, and nullptr returned, when the count cannot take one
// more entry, memory runs out, or the index refuses the entry.
template <typename T>
T* AddRecord(TJGdata& d, int32_t kind, int32_t& count, std::vector<T>& list) {
  const size_t n = NextSlot(count, list.size());
  if (n == 0 || !GrowTo(list, n)) return nullptr;
  const int32_t indexed = d.EntN;
  d.SetEntNo(kind, count);
  if (d.EntN == indexed) return nullptr;
  count = static_cast<int32_t>(n);
  T& rec = list[n - 1];
  rec = T{};  // the slot may hold a record a caller dropped by lowering the count
  d.SetEntAttr(rec.att);
  return &rec;
}

}  // namespace kt53_detail
