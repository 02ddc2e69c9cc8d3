// Entity builders: add entities to the lists in memory with the pen state (or explicit
// attributes), so that a tool can compose a drawing and send it with S_EntAll.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "exchange/CommandLine.h"
#include "exchange/EntityKinds.h"
#include "exchange/Geometry.h"
#include "exchange/JwwGaibu.h"
#include "exchange/PenRules.h"
#include "exchange/RecordFields.h"
#include "exchange/Toolkit.h"
#include "util/MyFunc.h"

namespace {

using kt53::AddRecord;
using kt53::EntityKind;
using kt53::LineValues;
using kt53::detail::AllFinite;
using kt53::detail::Coincide;
using kt53::detail::IsZero;
using kt53::detail::UsableInnerRadius;
using kt53::detail::UsableRadius;

// The explicit-attribute overloads: the caller's attributes go over the record of kind K
// just added, if the call added one.
template <EntityKind K>
bool OverwriteAdded(TJGdata& d, int32_t before, const TJwwEntAttr& at) {
  const int32_t count = kt53::Count<K>(d);
  auto& list = kt53::List<K>(d);
  if (count <= before || count < 1 || static_cast<size_t>(count) > list.size()) return false;
  list[static_cast<size_t>(count) - 1].att = at;
  return true;
}

// Runs add (a builder of the pen-state form) and gives what it added the attributes at.
template <EntityKind K, class Add>
bool AddWithAttr(TJGdata& d, const TJwwEntAttr& at, Add add) {
  const int32_t before = kt53::Count<K>(d);
  add();
  return OverwriteAdded<K>(d, before, at);
}

// Adds a solid of kind K in colour col with the given line values.
template <EntityKind K, typename... V>
void AddSolid(TJGdata& d, int32_t col, V... values) {
  auto* r = AddRecord<K>(d);
  if (r == nullptr) return;
  r->Color = col;
  LineValues(*r) = std::tuple(values...);
}

// Adds a round solid of kind K: centre, radius, flattening, tilt, start and end angle, and a
// last value (a code or an inner radius) that `fits` has judged. All must be finite, the
// radius usable and the flattening not 0.
template <EntityKind K, typename Last>
void AddRoundSolid(TJGdata& d, int32_t col, bool fits, double ax, double ay, double ar, double ah,
                   double aka, double asa, double ada, Last last) {
  if (!AllFinite({ax, ay, ar, ah, aka, asa, ada, static_cast<double>(last)})) return;
  if (!fits || !UsableRadius(ar) || IsZero(ah)) return;
  AddSolid<K>(d, col, ax, ay, ar, ah, aka, asa, ada, last);
}

// Where A_DimOffset puts a dimension of the line (x1, y1)-(x2, y2): the line moved by offset
// to its left, the text at that line's midpoint along it, never upside down; label is the
// line's measured length when m is blank. False for a line A_Dim would not take.
struct DimPlacement {
  double lx1 = 0.0, ly1 = 0.0, lx2 = 0.0, ly2 = 0.0;
  double tx = 0.0, ty = 0.0, ux = 0.0, uy = 0.0;
  std::u16string label;
};
bool PlaceDim(double x1, double y1, double x2, double y2, double offset, const std::u16string& m,
              DimPlacement& p) {
  if (!AllFinite({x1, y1, x2, y2, offset}) || Coincide(x1, y1, x2, y2)) return false;
  const double d = std::hypot(x2 - x1, y2 - y1);
  if (!std::isfinite(d)) return false;
  const double ux = (x2 - x1) / d;
  const double uy = (y2 - y1) / d;
  const double nx = -uy * offset;
  const double ny = ux * offset;
  p.lx1 = x1 + nx;
  p.ly1 = y1 + ny;
  p.lx2 = x2 + nx;
  p.ly2 = y2 + ny;
  p.tx = p.lx1 + (p.lx2 - p.lx1) / 2;
  p.ty = p.ly1 + (p.ly2 - p.ly1) / 2;
  // A line drawn leftwards, or straight down, is labelled from its other end.
  const bool flip = ux < -kt53::detail::kEps || (IsZero(ux) && uy < 0);
  p.ux = flip ? -ux : ux;
  p.uy = flip ? -uy : uy;
  if (StripBlanks(m).empty()) {
    const double length = kt53::detail::MeasuredLength(x1, y1, x2, y2);
    if (!std::isfinite(length)) return false;
    p.label = RealToText(length);
  } else {
    p.label = m;
  }
  return true;
}

}  // namespace

// A text never takes its colour from the colour line: a style of the table brings its own,
// any other style number the free style's.
void TJGdata::SetTextStyle(TJwwEntText& t) const {
  t.cc = w_Mbs;
  t.cn = w_Mjs;
  if (w_Mjs >= 1 && w_Mjs <= 10) {
    const TJwwMojisyu& e = Mojisyu[static_cast<size_t>(w_Mjs)];
    t.mw = e.MjsW;
    t.mh = e.MjsH;
    t.md = e.MjsD;
    t.att.Col = e.MjsC;
  } else {
    t.mw = w_MjsW;
    t.mh = w_MjsH;
    t.md = w_MjsD;
    t.att.Col = w_MjsC;
  }
}

void TJGdata::A_Line(double ax1, double ay1, double ax2, double ay2) noexcept {
  if (!AllFinite({ax1, ay1, ax2, ay2}) || Coincide(ax1, ay1, ax2, ay2)) return;
  TJwwEntLine* r = AddRecord<EntityKind::Line>(*this);
  if (r == nullptr) return;
  LineValues(*r) = std::tuple(ax1, ay1, ax2, ay2);
}

void TJGdata::A_Ten(double ax, double ay) noexcept {
  if (!AllFinite({ax, ay})) return;
  TJwwEntPnt* r = AddRecord<EntityKind::Point>(*this);
  if (r == nullptr) return;
  r->att.Col = w_PtCol;
  LineValues(*r) = std::tuple(ax, ay);
}

void TJGdata::A_Mark(double ax, double ay, double abai, double aang, int32_t acod) noexcept {
  if (!AllFinite({ax, ay, abai, aang})) return;
  acod = kt53::detail::MarkCodeArg(acod);
  abai = kt53::detail::MarkScaleArg(abai);
  TJwwEntMark* r = AddRecord<EntityKind::Mark>(*this);
  if (r == nullptr) return;
  r->att.Col = w_PtCol;
  LineValues(*r) = std::tuple(ax, ay, abai, aang, acod);
}

void TJGdata::A_Circle(double ax, double ay, double ar) noexcept {
  if (!AllFinite({ax, ay, ar}) || !UsableRadius(ar)) return;
  TJwwEntCircle* r = AddRecord<EntityKind::Circle>(*this);
  if (r == nullptr) return;
  LineValues(*r) = std::tuple(ax, ay, ar);
}

void TJGdata::A_Arc(double ax, double ay, double ar, double asa, double aea, double ah,
                    double aka) noexcept {
  if (!AllFinite({ax, ay, ar, asa, aea, ah, aka}) || !UsableRadius(ar)) return;
  ah = kt53::detail::ArcBuilderFactor(ah);
  TJwwEntArc* r = AddRecord<EntityKind::Arc>(*this);
  if (r == nullptr) return;
  LineValues(*r) = std::tuple(ax, ay, ar, asa, aea, ah, aka);
}

// The strings are copied before the record is added, so that running out of memory for
// them lists nothing rather than a text without its string.
void TJGdata::A_Text(int32_t ano, double ax1, double ay1, double ax2, double ay2,
                     const std::u16string& am) noexcept {
  if (!AllFinite({ax1, ay1, ax2, ay2})) return;
  if (IsZero(ax2) && IsZero(ay2)) return;
  ano = kt53::detail::TextKindArg(ano);
  kt53::detail::NoThrow([&] {
    if (StripBlanks(am).empty()) return;
    std::u16string font = w_Font;
    std::u16string text = am;
    TJwwEntText* r = AddRecord<EntityKind::Text>(*this);
    if (r == nullptr) return;
    LineValues(*r) = std::forward_as_tuple(ano, ax1, ay1, ax2, ay2, std::move(text));
    SetTextStyle(*r);
    r->fo = std::move(font);
  });
}

void TJGdata::A_Dim(double lx1, double ly1, double lx2, double ly2, double tx1, double ty1,
                    double tx2, double ty2, const std::u16string& m) noexcept {
  if (!AllFinite({lx1, ly1, lx2, ly2, tx1, ty1, tx2, ty2})) return;
  if (Coincide(lx1, ly1, lx2, ly2)) return;
  if (IsZero(tx2) && IsZero(ty2)) return;
  kt53::detail::NoThrow([&] {
    std::u16string label = m;
    if (StripBlanks(m).empty()) {
      // A line longer than the largest double has no length to write.
      const double length = kt53::detail::MeasuredLength(lx1, ly1, lx2, ly2);
      if (!std::isfinite(length)) return;
      label = RealToText(length);
    }
    std::u16string font = w_Font;
    TJwwEntDim* r = AddRecord<EntityKind::Dim>(*this);
    if (r == nullptr) return;
    SetEntAttr(r->lin.att);
    r->lin.CrvNo = 0;
    SetEntAttr(r->txt.att);
    r->txt.no = 2;
    SetTextStyle(r->txt);
    LineValues(*r) =
        std::forward_as_tuple(lx1, ly1, lx2, ly2, tx1, ty1, tx2, ty2, std::move(label));
    r->txt.fo = std::move(font);
  });
}

void TJGdata::A_Solid2(double ax1, double ay1, double ax2, double ay2) noexcept {
  if (!AllFinite({ax1, ay1, ax2, ay2}) || Coincide(ax1, ay1, ax2, ay2)) return;
  AddSolid<EntityKind::Solid2>(*this, w_SlCol, ax1, ay1, ax2, ay2);
}

void TJGdata::A_Solid3(double ax1, double ay1, double ax2, double ay2, double ax3,
                       double ay3) noexcept {
  if (!AllFinite({ax1, ay1, ax2, ay2, ax3, ay3})) return;
  if (Coincide(ax1, ay1, ax2, ay2) || Coincide(ax2, ay2, ax3, ay3) ||
      Coincide(ax3, ay3, ax1, ay1)) {
    return;
  }
  AddSolid<EntityKind::Solid3>(*this, w_SlCol, ax1, ay1, ax2, ay2, ax3, ay3);
}

void TJGdata::A_Solid4(double ax1, double ay1, double ax2, double ay2, double ax3, double ay3,
                       double ax4, double ay4) noexcept {
  if (!AllFinite({ax1, ay1, ax2, ay2, ax3, ay3, ax4, ay4})) return;
  // A repeated corner leaves a triangle, or nothing when the repeat folds it flat.
  kt53::detail::ForSolid4(
      {ax1, ay1, ax2, ay2, ax3, ay3, ax4, ay4}, [this](auto... t) { A_Solid3(t...); },
      [&] {
        AddSolid<EntityKind::Solid4>(*this, w_SlCol, ax1, ay1, ax2, ay2, ax3, ay3, ax4, ay4);
      });
}

void TJGdata::A_SolidC(double ax, double ay, double ar, double ah, double aka, double asa,
                       double ada, int32_t acod) noexcept {
  AddRoundSolid<EntityKind::SolidC>(*this, w_SlCol, kt53::detail::SolidCCode(acod), ax, ay, ar, ah,
                                    aka, asa, ada, acod);
}

void TJGdata::A_SolidD(double ax, double ay, double ar, double ah, double aka, double asa,
                       double ada, int32_t acod) noexcept {
  AddRoundSolid<EntityKind::SolidE>(*this, w_SlCol, kt53::detail::SolidDCode(acod), ax, ay, ar, ah,
                                    aka, asa, ada, acod);
}

// A ring's inner radius must lie inside the outer one.
void TJGdata::A_SolidO(double ax, double ay, double ar, double ah, double aka, double asa,
                       double ada, double ari) noexcept {
  AddRoundSolid<EntityKind::SolidO>(*this, w_SlCol, UsableInnerRadius(ar, ari), ax, ay, ar, ah, aka,
                                    asa, ada, ari);
}

void TJGdata::A_SolidG(double ax, double ay, double ar, double ah, double aka, double asa,
                       double ada, double ari) noexcept {
  AddRoundSolid<EntityKind::SolidG>(*this, w_SlCol, UsableInnerRadius(ar, ari), ax, ay, ar, ah, aka,
                                    asa, ada, ari);
}

// Explicit-attribute overloads. `at` is a copy, so it may come from a record of the very
// list that the addition reallocates.

void TJGdata::A_Line(TJwwEntAttr at, double ax1, double ay1, double ax2, double ay2) noexcept {
  AddWithAttr<EntityKind::Line>(*this, at, [&] { A_Line(ax1, ay1, ax2, ay2); });
}

void TJGdata::A_Ten(TJwwEntAttr at, double ax, double ay) noexcept {
  AddWithAttr<EntityKind::Point>(*this, at, [&] { A_Ten(ax, ay); });
}

void TJGdata::A_Mark(TJwwEntAttr at, double ax, double ay, double abai, double aang,
                     int32_t acod) noexcept {
  AddWithAttr<EntityKind::Mark>(*this, at, [&] { A_Mark(ax, ay, abai, aang, acod); });
}

void TJGdata::A_Circle(TJwwEntAttr at, double ax, double ay, double ar) noexcept {
  AddWithAttr<EntityKind::Circle>(*this, at, [&] { A_Circle(ax, ay, ar); });
}

void TJGdata::A_Arc(TJwwEntAttr at, double ax, double ay, double ar, double asa, double aea,
                    double ah, double aka) noexcept {
  AddWithAttr<EntityKind::Arc>(*this, at, [&] { A_Arc(ax, ay, ar, asa, aea, ah, aka); });
}

void TJGdata::A_Text(TJwwEntAttr at, int32_t ano, double ax1, double ay1, double ax2, double ay2,
                     const std::u16string& am) noexcept {
  AddWithAttr<EntityKind::Text>(*this, at, [&] { A_Text(ano, ax1, ay1, ax2, ay2, am); });
}

void TJGdata::A_Dim(TJwwEntAttr at, double lx1, double ly1, double lx2, double ly2, double tx1,
                    double ty1, double tx2, double ty2, const std::u16string& m) noexcept {
  const int32_t before = EntDimN;
  A_Dim(lx1, ly1, lx2, ly2, tx1, ty1, tx2, ty2, m);
  if (!OverwriteAdded<EntityKind::Dim>(*this, before, at)) return;
  TJwwEntDim& r = EntDim[static_cast<size_t>(EntDimN) - 1];
  r.lin.att = at;
  r.txt.att = at;
  // A style of the table keeps its own colour; a free style takes the caller's.
  if (r.txt.cn >= 1 && r.txt.cn <= 10) {
    r.txt.att.Col = Mojisyu[static_cast<size_t>(r.txt.cn)].MjsC;
  }
}

void TJGdata::A_Solid2(TJwwEntAttr at, double ax1, double ay1, double ax2, double ay2) noexcept {
  AddWithAttr<EntityKind::Solid2>(*this, at, [&] { A_Solid2(ax1, ay1, ax2, ay2); });
}

void TJGdata::A_Solid3(TJwwEntAttr at, double ax1, double ay1, double ax2, double ay2, double ax3,
                       double ay3) noexcept {
  AddWithAttr<EntityKind::Solid3>(*this, at, [&] { A_Solid3(ax1, ay1, ax2, ay2, ax3, ay3); });
}

// A reduced call adds to EntSld3 instead; that triangle is the caller's entity too and
// takes the same attributes.
void TJGdata::A_Solid4(TJwwEntAttr at, double ax1, double ay1, double ax2, double ay2, double ax3,
                       double ay3, double ax4, double ay4) noexcept {
  const int32_t before4 = EntSld4N;
  const int32_t before3 = EntSld3N;
  A_Solid4(ax1, ay1, ax2, ay2, ax3, ay3, ax4, ay4);
  if (!OverwriteAdded<EntityKind::Solid4>(*this, before4, at)) {
    OverwriteAdded<EntityKind::Solid3>(*this, before3, at);
  }
}

void TJGdata::A_SolidC(TJwwEntAttr at, double ax, double ay, double ar, double ah, double aka,
                       double asa, double ada, int32_t acod) noexcept {
  AddWithAttr<EntityKind::SolidC>(*this, at,
                                  [&] { A_SolidC(ax, ay, ar, ah, aka, asa, ada, acod); });
}

void TJGdata::A_SolidD(TJwwEntAttr at, double ax, double ay, double ar, double ah, double aka,
                       double asa, double ada, int32_t acod) noexcept {
  AddWithAttr<EntityKind::SolidE>(*this, at,
                                  [&] { A_SolidD(ax, ay, ar, ah, aka, asa, ada, acod); });
}

void TJGdata::A_SolidO(TJwwEntAttr at, double ax, double ay, double ar, double ah, double aka,
                       double asa, double ada, double ari) noexcept {
  AddWithAttr<EntityKind::SolidO>(*this, at, [&] { A_SolidO(ax, ay, ar, ah, aka, asa, ada, ari); });
}

void TJGdata::A_SolidG(TJwwEntAttr at, double ax, double ay, double ar, double ah, double aka,
                       double asa, double ada, double ari) noexcept {
  AddWithAttr<EntityKind::SolidG>(*this, at, [&] { A_SolidG(ax, ay, ar, ah, aka, asa, ada, ari); });
}

void TJGdata::A_DimOffset(double x1, double y1, double x2, double y2, double offset,
                          const std::u16string& m) noexcept {
  kt53::detail::NoThrow([&] {
    DimPlacement p;
    if (!PlaceDim(x1, y1, x2, y2, offset, m, p)) return;
    A_Dim(p.lx1, p.ly1, p.lx2, p.ly2, p.tx, p.ty, p.ux, p.uy, p.label);
  });
}

void TJGdata::A_DimOffset(TJwwEntAttr at, double x1, double y1, double x2, double y2, double offset,
                          const std::u16string& m) noexcept {
  kt53::detail::NoThrow([&] {
    DimPlacement p;
    if (!PlaceDim(x1, y1, x2, y2, offset, m, p)) return;
    A_Dim(at, p.lx1, p.ly1, p.lx2, p.ly2, p.tx, p.ty, p.ux, p.uy, p.label);
  });
}

kt53::Polyline kt53::PolylineOf(const TJGdata& jg, int32_t crv) {
  kt53::Polyline out;
  if (crv <= 0) return out;
  const auto lines = Entities<EntityKind::Line>(jg);
  size_t segments = 0;
  for (const TJwwEntNo& e : IndexEntries(jg)) {
    if (e.yn != Code(EntityKind::Line) || e.no < 0 || static_cast<size_t>(e.no) >= lines.size()) {
      continue;
    }
    const TJwwEntLine& l = lines[static_cast<size_t>(e.no)];
    if (l.CrvNo != crv) continue;
    if (out.points.empty()) {
      out.points.push_back({l.x1, l.y1});
    } else if (!Coincide(out.points.back().x, out.points.back().y, l.x1, l.y1)) {
      return {};  // a gap: these segments are no one polyline
    }
    out.points.push_back({l.x2, l.y2});
    ++segments;
  }
  // Back at its start after three segments or more: the closing point is not repeated, so
  // that A_PLine(points, closed) builds the same segments again.
  const Point& first = out.points.empty() ? Point{} : out.points.front();
  if (segments >= 3 && Coincide(first.x, first.y, out.points.back().x, out.points.back().y)) {
    out.points.pop_back();
    out.closed = true;
  }
  return out;
}
