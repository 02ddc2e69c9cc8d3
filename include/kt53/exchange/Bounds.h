// The extent of a drawing: the bounding box of every entity, of one kind, or of those a
// predicate picks, from each entity's shapes (exchange/Shapes.h). Arcs and round solids count
// by their true outline (angles in degrees, flattening and tilt as docs/exchange-format.md
// defines them); texts by their point, or by their box in the forms that say so.
#pragma once

#include <cstdint>
#include <type_traits>

#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "exchange/Shapes.h"
#include "exchange/Toolkit.h"
#include "geometry/Box.h"

namespace kt53 {

namespace detail {

// The code of the first kind whose record is R; 0 for a type that is no kind's record.
template <typename R>
inline constexpr int32_t kRecordKindCode = [] {
  int32_t code = 0;
  ForEachKind([&](auto k) {
    if (code == 0 && std::is_same_v<Record<k.value>, R>) code = Code(k.value);
  });
  return code;
}();

// The record of some entity kind.
template <typename R>
concept KindRecord = (kRecordKindCode<R> != 0);

// The box of rec, which points to a record of kind `kind`.
Box BoundsOf(EntityKind kind, const void* rec) noexcept;

}  // namespace detail

// The box of one record: lines, solids and dimensions by their points (a dimension by its
// line and its text's point), texts, points, marks and block placements by their point,
// circles, arcs and round solids by their outline. A record that cannot be drawn (a value
// that is not finite, an extent that overflows) gives an empty box.
template <detail::KindRecord R>
Box BoundsOf(const R& e) noexcept {
  return detail::BoundsOf(static_cast<EntityKind>(detail::kRecordKindCode<R>), &e);
}

// The box of every live entity for which pick(EntityRef, const record&) is true (write pick
// with `const auto& rec`, as for ForEachEntity).
template <typename F>
Box BoundsIf(const TJGdata& jg, F&& pick) {
  Box box;
  ForEachEntity(jg, [&](EntityRef ref, const auto& rec) {
    if (pick(ref, rec)) box.Add(BoundsOf(rec));
  });
  return box;
}

// The box of every live entity of the drawing; empty when it holds none.
Box Bounds(const TJGdata& jg) noexcept;
// The box of what shapes s draw, a text by its whole box.
Box BoundsOf(const Shapes& s) noexcept;
// As Bounds(jg), but texts and dimension texts by their whole box: what a view must show.
Box DrawnBounds(const TJGdata& jg) noexcept;
// The box of the live entities of one kind; empty when there are none.
Box Bounds(const TJGdata& jg, EntityKind kind) noexcept;

}  // namespace kt53
