// Walking and editing the drawing by kind: every entity in drawing order with its typed
// record, the records of one kind sized to their count, an entity's attributes by its index
// position, and typed delete and replace. Include this one header to get TJGdata, the table
// of kinds (exchange/EntityKinds.h) and these helpers.
//
// An index entry is live when its kind code is 1..15 and its position lies inside that
// kind's list (below the count and the list's length); every walk here skips other entries,
// as the whole-drawing output does.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "exchange/ToolkitTypes.h"

namespace kt53 {

// Where an entity sits: its kind, its position in the index (drawing order) and its
// position in the list of its kind.
struct EntityRef {
  EntityKind kind = EntityKind::Line;
  int32_t index = 0;
  int32_t no = 0;
};

// The records of kind K in use: the first Count<K> of its list, never more than it holds.
template <EntityKind K>
std::span<Record<K>> Entities(TJGdata& jg) noexcept {
  std::vector<Record<K>>& list = List<K>(jg);
  const size_t n = static_cast<size_t>(std::max(Count<K>(jg), 0));
  return std::span<Record<K>>(list.data(), std::min(n, list.size()));
}
template <EntityKind K>
std::span<const Record<K>> Entities(const TJGdata& jg) noexcept {
  const std::vector<Record<K>>& list = List<K>(jg);
  const size_t n = static_cast<size_t>(std::max(Count<K>(jg), 0));
  return std::span<const Record<K>>(list.data(), std::min(n, list.size()));
}

// The index entries in use: EntN of them, never more than EntNo holds.
inline std::span<const TJwwEntNo> IndexEntries(const TJGdata& jg) noexcept {
  const size_t n = static_cast<size_t>(std::max(jg.EntN, 0));
  return std::span<const TJwwEntNo>(jg.EntNo.data(), std::min(n, jg.EntNo.size()));
}

// The live entity at index position index, or nullopt.
std::optional<EntityRef> EntityAt(const TJGdata& jg, int32_t index) noexcept;

// The attributes of the entity at index position index (a dimension's own), or nullptr.
const TJwwEntAttr* AttrAt(const TJGdata& jg, int32_t index) noexcept;
TJwwEntAttr* AttrAt(TJGdata& jg, int32_t index) noexcept;

// Calls f(EntityRef, record) for every live entity in drawing order, the record typed by its
// kind (write f with `auto& rec`; rec.att holds its attributes). f may change the record but
// must not add, delete or replace entities: collect their positions and do that afterwards.
template <typename F>
void ForEachEntity(TJGdata& jg, F&& f) {
  const std::span<const TJwwEntNo> index = IndexEntries(jg);
  for (size_t i = 0; i < index.size(); ++i) {
    const TJwwEntNo e = index[i];
    VisitKind(e.yn, [&](auto k) {
      const std::span<Record<k.value>> records = Entities<k.value>(jg);
      if (e.no < 0 || static_cast<size_t>(e.no) >= records.size()) return;
      f(EntityRef{k.value, static_cast<int32_t>(i), e.no}, records[static_cast<size_t>(e.no)]);
    });
  }
}
template <typename F>
void ForEachEntity(const TJGdata& jg, F&& f) {
  const std::span<const TJwwEntNo> index = IndexEntries(jg);
  for (size_t i = 0; i < index.size(); ++i) {
    const TJwwEntNo e = index[i];
    VisitKind(e.yn, [&](auto k) {
      const std::span<const Record<k.value>> records = Entities<k.value>(jg);
      if (e.no < 0 || static_cast<size_t>(e.no) >= records.size()) return;
      f(EntityRef{k.value, static_cast<int32_t>(i), e.no}, records[static_cast<size_t>(e.no)]);
    });
  }
}

// Removes, in one pass, every live entity for which pick(EntityRef, const record&) is true;
// the number removed. As TJGdata::DeleteEntIf, with the typed record in hand.
template <typename F>
int32_t DeleteEntities(TJGdata& jg, F&& pick) noexcept {
  std::vector<char> drop;
  try {
    drop.assign(IndexEntries(jg).size(), 0);
    ForEachEntity(std::as_const(jg), [&](EntityRef ref, const auto& rec) {
      drop[static_cast<size_t>(ref.index)] = pick(ref, rec) ? 1 : 0;
    });
  } catch (...) {
    return 0;  // the picking did not finish: nothing is removed
  }
  return jg.DeleteEntIf([&drop](int32_t i) { return drop[static_cast<size_t>(i)] != 0; });
}

namespace detail {

// For each kind code (slot 0 unused) either nothing, or one entry per live record: -1 for a
// record to remove, anything else for one to keep.
using RecordFates = std::array<std::vector<int32_t>, kEntityKindCount + 1>;

// The number of records of kind k in use (as Entities<K>(jg).size()).
int32_t LiveCount(const TJGdata& jg, EntityKind k) noexcept;

// Removes the records marked -1 from their lists, the index entries that name them from the
// index, and renumbers the rest; the number of index entries removed.
int32_t RemoveRecords(TJGdata& jg, RecordFates& fates) noexcept;

}  // namespace detail

// Puts rec in place of the entity at index position index, keeping its place in drawing
// order. A record of another kind moves to the end of its own list and the old record
// leaves its list as DeleteEnt removes it. False, changing nothing, when there is no entity
// there or memory runs out.
template <EntityKind K>
bool ReplaceEntity(TJGdata& jg, int32_t index, Record<K> rec) noexcept {
  const std::optional<EntityRef> ref = EntityAt(jg, index);
  if (!ref) return false;
  if (ref->kind == K) {
    List<K>(jg)[static_cast<size_t>(ref->no)] = std::move(rec);
    return true;
  }
  detail::RecordFates fates;
  int32_t& count = Count<K>(jg);
  std::vector<Record<K>>& list = List<K>(jg);
  const size_t slot = detail::NextSlot(count, list.size());
  if (slot == 0) return false;
  try {
    fates[static_cast<size_t>(Code(ref->kind))].assign(
        static_cast<size_t>(detail::LiveCount(jg, ref->kind)), 0);
  } catch (...) {
    return false;
  }
  if (!detail::GrowTo(list, slot)) return false;
  list[slot - 1] = std::move(rec);
  count = static_cast<int32_t>(slot);
  jg.EntNo[static_cast<size_t>(index)] = TJwwEntNo{Code(K), static_cast<int32_t>(slot - 1)};
  fates[static_cast<size_t>(Code(ref->kind))][static_cast<size_t>(ref->no)] = -1;
  detail::RemoveRecords(jg, fates);
  return true;
}

}  // namespace kt53
