// Reading an exchange file whose entities need not all be held at once: the reader hands the
// entities it has read to a caller every so often and then drops them, keeping everything
// else (pen state, tables, names) as a whole read would. What the caller is handed at the
// end is exactly what a whole read would hold, piece by piece.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "exchange/JwwGaibu.h"

namespace kt53::detail {

// take(jg, first) sees the entities of one batch through jg's usual lists (index positions
// 0..EntN-1 there are first..first+EntN-1 of the whole drawing). It may read jg but should
// not add or remove entities.
using TakeBatch = std::function<void(const TJGdata& jg, int32_t first)>;

struct EntityBatches {
  int32_t size;  // entities a batch holds at least, but the last
  TakeBatch take;
  int32_t first = 0;  // index position of the batch's first entity in the whole drawing

  // Hands over and drops the entities held once there are size of them (all when last).
  static void Pass(TJGdata& jg, bool last);
  // Makes jg's reader hand its entities to b (nullptr: keep them).
  static void Attach(TJGdata& jg, EntityBatches* b) noexcept;
};

// As jg.OpenTempFileEx(fn), with take called for every batch of at least size entities and
// once for the rest after the last line (also when the read fails). jg then holds no entity.
kt53::OpenResult OpenInBatches(TJGdata& jg, const std::u16string& fn, int32_t size,
                               const TakeBatch& take);

}  // namespace kt53::detail
