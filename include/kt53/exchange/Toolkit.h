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
#include <climits>
#include <cstddef>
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
// The span points into that list: once a builder adds to it (A_Line or A_PLine for lines,
// ...) the span is invalid, as the list may have moved, and after a delete or replace it no
// longer matches the list. Copy the records first to build while walking them.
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

namespace detail {

// Every line's CrvNo is to be read again before a polyline number is handed out.
void CurvesChanged(TJGdata& jg) noexcept;
// crv is in use, written into a line the polyline numbering has already read.
void CurveTaken(TJGdata& jg, int32_t crv) noexcept;

// The walk of ForEachEntity over the entities present when it starts: index positions below
// that count, each entry and its record fetched afresh at its step, so that a list that
// grows or shrinks under f is never read through a stale pointer.
template <typename D, typename F>
void WalkEntities(D& jg, F&& f) {
  const size_t count = IndexEntries(jg).size();
  for (size_t i = 0; i < count; ++i) {
    const std::span<const TJwwEntNo> index = IndexEntries(jg);
    if (i >= index.size()) return;
    const TJwwEntNo e = index[i];
    VisitKind(e.yn, [&](auto k) {
      const auto records = Entities<k.value>(jg);
      if (e.no < 0 || static_cast<size_t>(e.no) >= records.size()) return;
      f(EntityRef{k.value, static_cast<int32_t>(i), e.no}, records[static_cast<size_t>(e.no)]);
    });
  }
}

}  // namespace detail

// Calls f(EntityRef, record) for every live entity in drawing order, the record typed by its
// kind (write f with `auto& rec`; rec.att holds its attributes). f may change the record but
// should not add, delete or replace entities: collect their positions and do that afterwards.
// If it does, the walk stays safe: it visits at most the positions present at its start,
// each read afresh (entities added are not visited; after a deletion later ones move up),
// and rec is valid only until f adds or removes an entity.
template <typename F>
void ForEachEntity(TJGdata& jg, F&& f) {
  detail::CurvesChanged(jg);  // f may write a CrvNo
  detail::WalkEntities(jg, f);
}
template <typename F>
void ForEachEntity(const TJGdata& jg, F&& f) {
  detail::WalkEntities(jg, f);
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

// Splits each polyline that loses a line marked -1 in fate (the fates of EntLine) where the
// gap opens, so that S_EntAllp never sends segments that do not meet as one block. Called
// while the index still names the lines that leave; it may reorder the index entries of the
// lines of a closed polyline, which then starts after its gap.
void SplitCurves(TJGdata& jg, const std::vector<int32_t>& fate) noexcept;

}  // namespace detail

// A stored polyline as the points A_PLine takes.
struct Polyline {
  std::vector<Point> points;  // the first segment's start, then every segment's end
  bool closed = false;        // the last segment ends where the first began (not repeated)
};

// The polyline of curve number crv (the lines whose CrvNo is crv, in drawing order): each
// segment must start where the one before ended (within 1e-10 in x and in y); closed when
// three or more segments end where they began. What A_PLine(pts, closed) built reads back as
// pts and closed. Empty when crv is below 1, no line carries it or its segments do not join.
Polyline PolylineOf(const TJGdata& jg, int32_t crv);

// Puts each record in place of the entity at its index position, keeping that place in
// drawing order, in one pass over the drawing; the number of entities replaced (a position
// where there is no entity is passed over). A record of another kind goes to the end of its
// own list (in the order given) and the old records leave theirs as DeleteEntIf removes them;
// a line that leaves a polyline splits it as DeleteEnt does. 0, changing nothing, when
// memory runs out.
template <EntityKind K>
int32_t ReplaceEntities(TJGdata& jg,
                        std::span<const std::pair<int32_t, Record<K>>> edits) noexcept {
  int32_t& count = Count<K>(jg);
  std::vector<Record<K>>& list = List<K>(jg);
  detail::RecordFates fates;
  size_t moving = 0;
  try {
    for (const auto& edit : edits) {
      const std::optional<EntityRef> ref = EntityAt(jg, edit.first);
      if (!ref || ref->kind == K) continue;
      ++moving;
      std::vector<int32_t>& fate = fates[static_cast<size_t>(Code(ref->kind))];
      if (fate.empty()) fate.assign(static_cast<size_t>(detail::LiveCount(jg, ref->kind)), 0);
      fate[static_cast<size_t>(ref->no)] = -1;
    }
  } catch (...) {
    return 0;
  }
  const size_t length = list.size();
  if (moving > 0) {
    const size_t slot = detail::NextSlot(count, list.size());
    if (slot == 0 || moving > static_cast<size_t>(INT32_MAX - count)) return 0;
    if (!detail::GrowTo(list, static_cast<size_t>(count) + moving)) return 0;
    detail::SplitCurves(jg, fates[static_cast<size_t>(Code(EntityKind::Line))]);
  }
  int32_t done = 0;
  for (const auto& [index, rec] : edits) {
    const std::optional<EntityRef> ref = EntityAt(jg, index);
    if (!ref) continue;
    ++done;
    if (ref->kind == K) {
      list[static_cast<size_t>(ref->no)] = rec;
      if constexpr (K == EntityKind::Line) detail::CurveTaken(jg, rec.CrvNo);
      continue;
    }
    const int32_t no = count++;
    list[static_cast<size_t>(no)] = rec;
    jg.EntNo[static_cast<size_t>(index)] = TJwwEntNo{Code(K), no};
  }
  if (moving > 0) {
    // A position named twice moved once: room made beyond the block growth is not kept.
    const size_t block = (static_cast<size_t>(count) + 999) / 1000 * 1000;
    list.resize(std::max(length, std::min(list.size(), block)));
    detail::RemoveRecords(jg, fates);
  }
  return done;
}

// Puts rec in place of the entity at index position index, as ReplaceEntities does for one.
// False, changing nothing, when there is no entity there or memory runs out.
template <EntityKind K>
bool ReplaceEntity(TJGdata& jg, int32_t index, Record<K> rec) noexcept {
  const std::pair<int32_t, Record<K>> edit{index, std::move(rec)};
  return ReplaceEntities<K>(jg, std::span(&edit, 1)) == 1;
}

}  // namespace kt53
