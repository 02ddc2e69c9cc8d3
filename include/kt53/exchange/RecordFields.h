// One description per record: each field's name and member, in the order of the host's
// line, with where the line holds it. The reader's assignments, the whole-drawing output,
// the finiteness checks and the tools that show records all walk these descriptions, so a
// new field of a record is one row here. Everything is known at compile time: walking a
// description compiles to the same straight-line code as naming each member.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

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
// position on the line (else -1). Only the name is stored; the rest is part of the type.
template <auto M, FieldRole Role, int32_t Pos>
struct FieldDesc {
  using Record = typename detail::MemberOf<decltype(M)>::Record;
  using Type = typename detail::MemberOf<decltype(M)>::Type;
  static constexpr auto member = M;
  static constexpr FieldRole role = Role;
  static constexpr int32_t pos = Pos;
  std::string_view name;
};

// The rows of a description.
template <auto M, int32_t Pos>
constexpr FieldDesc<M, FieldRole::Value, Pos> Value(std::string_view name) {
  return {name};
}
template <auto M>
constexpr FieldDesc<M, FieldRole::Keyword, -1> Keyword(std::string_view name) {
  return {name};
}
template <auto M>
constexpr FieldDesc<M, FieldRole::State, -1> State(std::string_view name) {
  return {name};
}
template <auto M>
constexpr FieldDesc<M, FieldRole::Nested, -1> Nested(std::string_view name) {
  return {name};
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
      State<&R::IPNo>("IPNo"), State<&R::LGrp>("LGrp"), State<&R::Lay>("Lay"),
      State<&R::Col>("Col"), State<&R::Ltp>("Ltp"), State<&R::Wid>("Wid"),
      State<&R::Attr>("Attr")};
};

template <>
struct RecordFields<TJwwEntLine> {
  using R = TJwwEntLine;
  static constexpr std::tuple fields{
      State<&R::att>("att"),
      Value<&R::x1, 0>("x1"), Value<&R::y1, 1>("y1"), Value<&R::x2, 2>("x2"),
      Value<&R::y2, 3>("y2"),
      State<&R::CrvNo>("CrvNo")};
};

template <>
struct RecordFields<TJwwEntCircle> {
  using R = TJwwEntCircle;
  static constexpr std::tuple fields{
      State<&R::att>("att"),
      Value<&R::cx, 1>("cx"), Value<&R::cy, 2>("cy"), Value<&R::cr, 3>("cr")};
};

template <>
struct RecordFields<TJwwEntArc> {
  using R = TJwwEntArc;
  static constexpr std::tuple fields{
      State<&R::att>("att"),
      Value<&R::cx, 1>("cx"), Value<&R::cy, 2>("cy"), Value<&R::cr, 3>("cr"),
      Value<&R::sa, 4>("sa"), Value<&R::ea, 5>("ea"), Value<&R::he, 6>("he"),
      Value<&R::ka, 7>("ka")};
};

template <>
struct RecordFields<TJwwEntText> {
  using R = TJwwEntText;
  static constexpr std::tuple fields{
      State<&R::att>("att"),
      Keyword<&R::no>("no"),
      Value<&R::x1, 1>("x1"), Value<&R::y1, 2>("y1"), Value<&R::x2, 3>("x2"),
      Value<&R::y2, 4>("y2"), Value<&R::st, 5>("st"),
      State<&R::cc>("cc"), State<&R::cn>("cn"), State<&R::mw>("mw"), State<&R::mh>("mh"),
      State<&R::md>("md"), State<&R::fo>("fo")};
};

template <>
struct RecordFields<TJwwEntPnt> {
  using R = TJwwEntPnt;
  static constexpr std::tuple fields{
      State<&R::att>("att"),
      Value<&R::px, 1>("px"), Value<&R::py, 2>("py")};
};

template <>
struct RecordFields<TJwwEntMark> {
  using R = TJwwEntMark;
  static constexpr std::tuple fields{
      State<&R::att>("att"),
      Value<&R::px, 1>("px"), Value<&R::py, 2>("py"), Value<&R::bai, 3>("bai"),
      Value<&R::ang, 4>("ang"), Value<&R::cod, 5>("cod")};
};

// The dimension's line is the four-field line before its text; its text is a "cs" line.
template <>
struct RecordFields<TJwwEntDim> {
  using R = TJwwEntDim;
  static constexpr std::tuple fields{
      State<&R::att>("att"),
      Nested<&R::lin>("lin"), Nested<&R::txt>("txt")};
};

template <>
struct RecordFields<TJwwEntBlk> {
  using R = TJwwEntBlk;
  static constexpr std::tuple fields{
      State<&R::att>("att"),
      Value<&R::px, 1>("px"), Value<&R::py, 2>("py"), Value<&R::nam, 3>("nam")};
};

template <>
struct RecordFields<TJwwEntSld2> {
  using R = TJwwEntSld2;
  static constexpr std::tuple fields{
      State<&R::att>("att"),
      Value<&R::x1, 1>("x1"), Value<&R::y1, 2>("y1"), Value<&R::x2, 3>("x2"),
      Value<&R::y2, 4>("y2"),
      State<&R::Color>("Color")};
};

template <>
struct RecordFields<TJwwEntSld3> {
  using R = TJwwEntSld3;
  static constexpr std::tuple fields{
      State<&R::att>("att"),
      Value<&R::x1, 1>("x1"), Value<&R::y1, 2>("y1"), Value<&R::x2, 3>("x2"),
      Value<&R::y2, 4>("y2"), Value<&R::x3, 5>("x3"), Value<&R::y3, 6>("y3"),
      State<&R::Color>("Color")};
};

template <>
struct RecordFields<TJwwEntSld4> {
  using R = TJwwEntSld4;
  static constexpr std::tuple fields{
      State<&R::att>("att"),
      Value<&R::x1, 1>("x1"), Value<&R::y1, 2>("y1"), Value<&R::x2, 3>("x2"),
      Value<&R::y2, 4>("y2"), Value<&R::x3, 5>("x3"), Value<&R::y3, 6>("y3"),
      Value<&R::x4, 7>("x4"), Value<&R::y4, 8>("y4"),
      State<&R::Color>("Color")};
};

template <>
struct RecordFields<TJwwEntSldC> {
  using R = TJwwEntSldC;
  static constexpr std::tuple fields{
      State<&R::att>("att"),
      Value<&R::cx, 1>("cx"), Value<&R::cy, 2>("cy"), Value<&R::cr, 3>("cr"),
      Value<&R::he, 4>("he"), Value<&R::ka, 5>("ka"), Value<&R::sa, 6>("sa"),
      Value<&R::da, 7>("da"), Value<&R::fl, 8>("fl"),
      State<&R::Color>("Color")};
};

template <>
struct RecordFields<TJwwEntSldD> {
  using R = TJwwEntSldD;
  static constexpr std::tuple fields{
      State<&R::att>("att"),
      Value<&R::cx, 1>("cx"), Value<&R::cy, 2>("cy"), Value<&R::cr, 3>("cr"),
      Value<&R::he, 4>("he"), Value<&R::ka, 5>("ka"), Value<&R::sa, 6>("sa"),
      Value<&R::da, 7>("da"), Value<&R::ri, 8>("ri"),
      State<&R::Color>("Color")};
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
