// One description per record: each field's name and member, in the order of the host's
// line, with where the line holds it. The reader's assignments, the whole-drawing output,
// the finiteness checks and the tools that show records all walk these descriptions, so a
// new field of a record is one row here. Everything is known at compile time: walking a
// description compiles to the same straight-line code as naming each member.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "exchange/JwwGaibu.h"

namespace kt53 {

// Where a field comes from when the host's line is read, and goes when it is sent.
enum class FieldRole : uint8_t {
  Value,    // a field of the line, at the position given (0: the line's first field)
  Keyword,  // chosen by the line's keyword (a text's kind); the command's first argument
  State,    // from the pen state or the drawing, not written on the line
  Nested,   // a record of its own whose line values continue this record's (a dimension's)
};

namespace detail {

template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using Record = R;
  using Type = T;
};

}  // namespace detail

// The description of one field: the member M of its record, its role and, for a Value, its
// position on the line (else -1). Stored are its name and its place among the fields as the
// tools show a record (kt53-dump, kt53-view); the rest is part of the type.
template <auto M, FieldRole Role, int32_t Pos>
struct FieldDesc {
  using Record = typename detail::MemberOf<decltype(M)>::Record;
  using Type = typename detail::MemberOf<decltype(M)>::Type;
  static constexpr auto member = M;
  static constexpr FieldRole role = Role;
  static constexpr int32_t pos = Pos;
  std::string_view name;
  // 0 for the field shown first. The shown order is the record's declaration order with the
  // attributes last (and an attribute record's IPNo after its pen), as the dump has always
  // listed them.
  uint8_t shown = 0;
};

// The rows of a description: the name, then the place shown.
template <auto M, int32_t Pos>
constexpr FieldDesc<M, FieldRole::Value, Pos> Value(std::string_view name, uint8_t shown) {
  return {name, shown};
}
template <auto M>
constexpr FieldDesc<M, FieldRole::Keyword, -1> Keyword(std::string_view name, uint8_t shown) {
  return {name, shown};
}
template <auto M>
constexpr FieldDesc<M, FieldRole::State, -1> State(std::string_view name, uint8_t shown) {
  return {name, shown};
}
template <auto M>
constexpr FieldDesc<M, FieldRole::Nested, -1> Nested(std::string_view name, uint8_t shown) {
  return {name, shown};
}

// The description of record R: `fields`, a tuple of FieldDesc in the order of R's line
// (keyword, then the line's values), followed by the fields the line does not hold.
template <class R>
struct RecordFields;

// True for the records that have a description.
template <class R>
inline constexpr bool kDescribed = requires {
  RecordFields<R>::fields;
};

// clang-format off
template <>
struct RecordFields<TJwwEntAttr> {
  using R = TJwwEntAttr;
  static constexpr std::tuple fields{
      State<&R::IPNo>("IPNo", 6), State<&R::LGrp>("LGrp", 0), State<&R::Lay>("Lay", 1),
      State<&R::Col>("Col", 2), State<&R::Ltp>("Ltp", 3), State<&R::Wid>("Wid", 4),
      State<&R::Attr>("Attr", 5)};
};

template <>
struct RecordFields<TJwwEntLine> {
  using R = TJwwEntLine;
  static constexpr std::tuple fields{
      State<&R::att>("att", 5),
      Value<&R::x1, 0>("x1", 1), Value<&R::y1, 1>("y1", 2), Value<&R::x2, 2>("x2", 3),
      Value<&R::y2, 3>("y2", 4),
      State<&R::CrvNo>("CrvNo", 0)};
};

template <>
struct RecordFields<TJwwEntCircle> {
  using R = TJwwEntCircle;
  static constexpr std::tuple fields{
      State<&R::att>("att", 3),
      Value<&R::cx, 1>("cx", 0), Value<&R::cy, 2>("cy", 1), Value<&R::cr, 3>("cr", 2)};
};

template <>
struct RecordFields<TJwwEntArc> {
  using R = TJwwEntArc;
  static constexpr std::tuple fields{
      State<&R::att>("att", 7),
      Value<&R::cx, 1>("cx", 0), Value<&R::cy, 2>("cy", 1), Value<&R::cr, 3>("cr", 2),
      Value<&R::sa, 4>("sa", 3), Value<&R::ea, 5>("ea", 4), Value<&R::he, 6>("he", 5),
      Value<&R::ka, 7>("ka", 6)};
};

template <>
struct RecordFields<TJwwEntText> {
  using R = TJwwEntText;
  static constexpr std::tuple fields{
      State<&R::att>("att", 12),
      Keyword<&R::no>("no", 0),
      Value<&R::x1, 1>("x1", 6), Value<&R::y1, 2>("y1", 7), Value<&R::x2, 3>("x2", 8),
      Value<&R::y2, 4>("y2", 9), Value<&R::st, 5>("st", 11),
      State<&R::cc>("cc", 1), State<&R::cn>("cn", 2), State<&R::mw>("mw", 3),
      State<&R::mh>("mh", 4), State<&R::md>("md", 5), State<&R::fo>("fo", 10)};
};

template <>
struct RecordFields<TJwwEntPnt> {
  using R = TJwwEntPnt;
  static constexpr std::tuple fields{
      State<&R::att>("att", 2),
      Value<&R::px, 1>("px", 0), Value<&R::py, 2>("py", 1)};
};

template <>
struct RecordFields<TJwwEntMark> {
  using R = TJwwEntMark;
  static constexpr std::tuple fields{
      State<&R::att>("att", 5),
      Value<&R::px, 1>("px", 0), Value<&R::py, 2>("py", 1), Value<&R::bai, 3>("bai", 2),
      Value<&R::ang, 4>("ang", 3), Value<&R::cod, 5>("cod", 4)};
};

// The dimension's line is the four-field line before its text; its text is a "cs" line.
template <>
struct RecordFields<TJwwEntDim> {
  using R = TJwwEntDim;
  static constexpr std::tuple fields{
      State<&R::att>("att", 0),
      Nested<&R::lin>("lin", 1), Nested<&R::txt>("txt", 2)};
};

template <>
struct RecordFields<TJwwEntBlk> {
  using R = TJwwEntBlk;
  static constexpr std::tuple fields{
      State<&R::att>("att", 3),
      Value<&R::px, 1>("px", 0), Value<&R::py, 2>("py", 1), Value<&R::nam, 3>("nam", 2)};
};

template <>
struct RecordFields<TJwwEntSld2> {
  using R = TJwwEntSld2;
  static constexpr std::tuple fields{
      State<&R::att>("att", 5),
      Value<&R::x1, 1>("x1", 1), Value<&R::y1, 2>("y1", 2), Value<&R::x2, 3>("x2", 3),
      Value<&R::y2, 4>("y2", 4),
      State<&R::Color>("Color", 0)};
};

template <>
struct RecordFields<TJwwEntSld3> {
  using R = TJwwEntSld3;
  static constexpr std::tuple fields{
      State<&R::att>("att", 7),
      Value<&R::x1, 1>("x1", 1), Value<&R::y1, 2>("y1", 2), Value<&R::x2, 3>("x2", 3),
      Value<&R::y2, 4>("y2", 4), Value<&R::x3, 5>("x3", 5), Value<&R::y3, 6>("y3", 6),
      State<&R::Color>("Color", 0)};
};

template <>
struct RecordFields<TJwwEntSld4> {
  using R = TJwwEntSld4;
  static constexpr std::tuple fields{
      State<&R::att>("att", 9),
      Value<&R::x1, 1>("x1", 1), Value<&R::y1, 2>("y1", 2), Value<&R::x2, 3>("x2", 3),
      Value<&R::y2, 4>("y2", 4), Value<&R::x3, 5>("x3", 5), Value<&R::y3, 6>("y3", 6),
      Value<&R::x4, 7>("x4", 7), Value<&R::y4, 8>("y4", 8),
      State<&R::Color>("Color", 0)};
};

template <>
struct RecordFields<TJwwEntSldC> {
  using R = TJwwEntSldC;
  static constexpr std::tuple fields{
      State<&R::att>("att", 9),
      Value<&R::cx, 1>("cx", 1), Value<&R::cy, 2>("cy", 2), Value<&R::cr, 3>("cr", 3),
      Value<&R::he, 4>("he", 4), Value<&R::ka, 5>("ka", 5), Value<&R::sa, 6>("sa", 6),
      Value<&R::da, 7>("da", 7), Value<&R::fl, 8>("fl", 8),
      State<&R::Color>("Color", 0)};
};

template <>
struct RecordFields<TJwwEntSldD> {
  using R = TJwwEntSldD;
  static constexpr std::tuple fields{
      State<&R::att>("att", 9),
      Value<&R::cx, 1>("cx", 1), Value<&R::cy, 2>("cy", 2), Value<&R::cr, 3>("cr", 3),
      Value<&R::he, 4>("he", 4), Value<&R::ka, 5>("ka", 5), Value<&R::sa, 6>("sa", 6),
      Value<&R::da, 7>("da", 7), Value<&R::ri, 8>("ri", 8),
      State<&R::Color>("Color", 0)};
};
// clang-format on

// Calls f(desc) for every FieldDesc of record R, in the order of its description; desc's
// type carries the member, role and position as constants.
template <class R, class F>
constexpr void ForEachFieldDesc(F&& f) {
  std::apply([&](const auto&... d) { (f(d), ...); }, RecordFields<std::remove_const_t<R>>::fields);
}

// Calls f(name, value) for every field of rec, in the order of its description: value is a
// reference (const when rec is const) to an int32_t, a double, a std::u16string, or a
// described record (the attributes `att`, a dimension's `lin` and `txt`), which f may walk
// with ForEachField in turn (kDescribed tells them apart).
template <class R, class F>
constexpr void ForEachField(R& rec, F&& f) {
  ForEachFieldDesc<R>([&](const auto& d) { f(d.name, rec.*std::decay_t<decltype(d)>::member); });
}

namespace detail {

template <class R>
inline constexpr size_t kFieldCount =
    std::tuple_size_v<std::remove_const_t<decltype(RecordFields<R>::fields)>>;

// The indices of R's description in the order shown; a place used twice or left out leaves
// kFieldCount in a slot.
template <class R>
constexpr std::array<size_t, kFieldCount<R>> ShownOrder() {
  std::array<size_t, kFieldCount<R>> order{};
  order.fill(kFieldCount<R>);
  size_t k = 0;
  ForEachFieldDesc<R>([&](const auto& d) {
    if (d.shown < order.size() && order[d.shown] == kFieldCount<R>) order[d.shown] = k;
    ++k;
  });
  return order;
}

template <class R>
inline constexpr std::array<size_t, kFieldCount<R>> kShownOrder = ShownOrder<R>();

template <class R>
constexpr bool ShownOnce() {
  for (const size_t k : kShownOrder<R>) {
    if (k == kFieldCount<R>) return false;
  }
  return true;
}

// The description row shown I-th.
template <class R, size_t I>
constexpr const auto& ShownDesc() {
  return std::get<kShownOrder<R>[I]>(RecordFields<R>::fields);
}

template <class R, class F, size_t... I>
constexpr void ForEachShownField(R& rec, F& f, std::index_sequence<I...>) {
  using B = std::remove_const_t<R>;
  (f(ShownDesc<B, I>().name, rec.*std::decay_t<decltype(ShownDesc<B, I>())>::member), ...);
}

}  // namespace detail

// As ForEachField, in the order the tools show a record's fields: one pass over the
// description, reordered at compile time.
template <class R, class F>
constexpr void ForEachShownField(R& rec, F&& f) {
  using B = std::remove_const_t<R>;
  static_assert(detail::ShownOnce<B>(), "each field of a description has a place of its own");
  detail::ForEachShownField(rec, f, std::make_index_sequence<detail::kFieldCount<B>>{});
}

namespace detail {

template <bool Top, class R>
constexpr auto LineValues(R& rec);

template <bool Top, class R, class D>
constexpr auto LineValue(R& rec, const D&) {
  if constexpr (D::role == FieldRole::Value || (Top && D::role == FieldRole::Keyword)) {
    return std::tie(rec.*D::member);
  } else if constexpr (D::role == FieldRole::Nested) {
    return LineValues<false>(rec.*D::member);
  } else {
    return std::tuple<>{};
  }
}

template <bool Top, class R>
constexpr auto LineValues(R& rec) {
  return std::apply([&](const auto&... d) { return std::tuple_cat(LineValue<Top>(rec, d)...); },
                    RecordFields<std::remove_const_t<R>>::fields);
}

// The values of a line in the order of the line: each Value's position follows the one
// before it.
template <class R>
constexpr bool PositionsRise() {
  int32_t last = -1;
  bool rise = true;
  ForEachFieldDesc<R>([&](const auto& d) {
    using D = std::decay_t<decltype(d)>;
    if constexpr (D::role == FieldRole::Value) {
      rise = rise && D::pos > last;
      last = D::pos;
    }
  });
  return rise;
}

}  // namespace detail

// The values a record's line carries, as a tuple of references (const when rec is const)
// in the order of the line: its keyword field (a text's kind), its values, then those of
// nested records (a dimension's line, then its text). They are the arguments of the kind's
// entity command, and a builder sets them all at once by assigning a tuple of its arguments.
template <class R>
constexpr auto LineValues(R& rec) {
  return detail::LineValues<true>(rec);
}

// Whether a solid is painted in its own colour value (its Color, sent as "lc10 value") rather
// than in the pen colour of its colour number: the solids of colour number 10.
constexpr bool PaintsOwnColour(const TJwwEntAttr& att) noexcept { return att.Col == 10; }

// Whether every real of rec, nested records included, is finite. The whole-drawing output
// sends no record that holds another value, nor its attribute lines: the host would read it
// as 0.
template <class R>
bool Finite(const R& rec) {
  bool finite = true;
  ForEachField(rec, [&](std::string_view, const auto& v) {
    using T = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<T, double>) {
      finite = finite && std::isfinite(v);
    } else if constexpr (kDescribed<T>) {
      finite = finite && Finite(v);
    }
  });
  return finite;
}

}  // namespace kt53
