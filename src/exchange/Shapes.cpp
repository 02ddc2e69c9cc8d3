// Each kind's shapes. Angles are reduced to one turn before they become radians, so that a
// huge angle keeps its exact remainder instead of losing it in a product; an extent that
// would overflow makes the entity undrawable rather than infinite.
#include "exchange/Shapes.h"

#include <cmath>
#include <initializer_list>

#include "exchange/Geometry.h"
#include "util/MyFunc.h"

namespace kt53 {

namespace {

using detail::kDegree;

bool Finite(std::initializer_list<double> values) { return detail::AllFinite(values); }

// t in [0, 360), exactly for any finite t.
double Turn(double t) { return detail::TurnOf(t); }

// A centre and half-axis whose every point stays finite.
bool Reachable(double c, double r) { return std::isfinite(std::fabs(c) + r); }

Shapes Drawable() {
  Shapes s;
  s.drawable = true;
  return s;
}

Shapes Round(double cx, double cy, double r, double he, double ka, double sa, double ea,
             std::optional<RegionKind> fill) {
  Shapes s;
  const std::optional<EllipseArc> a = ArcOf(cx, cy, r, he, ka, sa, ea);
  if (!a) return s;
  s.drawable = true;
  if (!fill) {
    s.arc = a;
  } else {
    Region g;
    g.kind = a->whole() && *fill != RegionKind::Ring ? RegionKind::Ellipse : *fill;
    g.outer = *a;
    s.region = g;
  }
  return s;
}

Shapes Polygon(std::initializer_list<Point> corners) {
  Shapes s;
  Region g;
  for (const Point& p : corners) {
    if (!Finite({p.x, p.y})) return s;
    g.corners[static_cast<size_t>(g.count++)] = p;
  }
  s = Drawable();
  s.region = g;
  return s;
}

// The width of a run of characters in character units: a half-width character counts half,
// a surrogate pair one.
struct RunUnits {
  double chars = 0.0;  // every character
  double last = 0.0;   // the last one, which has no spacing after it
};

RunUnits Units(std::u16string_view s) {
  RunUnits u;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool pair = i + 1 < s.size() && SurrogateKind(s.substr(i, 1)) == 1 &&
                      SurrogateKind(s.substr(i + 1, 1)) == 2;
    u.last = !pair && IsHalfWidthChar(s.substr(i, 1)) ? 0.5 : 1.0;
    u.chars += u.last;
    if (pair) ++i;
  }
  return u;
}

std::optional<TextBox> TextOf(const TJwwEntText& e) {
  if (!Finite({e.x1, e.y1, e.x2, e.y2, e.mw, e.mh, e.md})) return std::nullopt;
  TextBox t;
  t.x = e.x1;
  t.y = e.y1;
  const double n = std::hypot(e.x2, e.y2);
  if (n > 0.0 && std::isfinite(n)) {
    t.ux = e.x2 / n;
    t.uy = e.y2 / n;
  }
  const RunUnits u = Units(e.st);
  t.length = u.chars * e.mw + (u.chars - u.last) * e.md;
  t.height = e.mh;
  t.text = e.st;
  const double reach = std::fabs(t.length) + std::fabs(t.height);
  if (!Reachable(t.x, reach) || !Reachable(t.y, reach)) return std::nullopt;
  return t;
}

}  // namespace

Point TextBox::Corner(int32_t k) const noexcept {
  const double u = (k == 1 || k == 2) ? length : 0.0;
  const double v = k >= 2 ? height : 0.0;
  return {x + u * ux - v * uy, y + u * uy + v * ux};
}

double TextBox::Angle() const noexcept { return std::atan2(uy, ux) / kDegree; }

std::optional<EllipseArc> ArcOf(double cx, double cy, double r, double he, double ka, double sa,
                                double ea) noexcept {
  if (!Finite({cx, cy, r, he, ka, sa, ea})) return std::nullopt;
  EllipseArc a;
  a.cx = cx;
  a.cy = cy;
  a.tilt = ka;
  // A negative radius is the figure turned half a turn about its centre.
  if (r < 0.0) a.tilt += 180.0;
  a.tilt = Turn(a.tilt);
  a.rx = std::fabs(r);
  a.ry = std::fabs(he) * a.rx;
  const double s = Turn(sa);
  double sweep = Turn(ea) - s;
  if (sweep <= 0.0) sweep += 360.0;
  a.sweep = sweep;
  // A negative flattening mirrors the figure across its first half-axis: parameter t becomes
  // -t, so the same points run counter-clockwise from -(sa + sweep).
  a.start = he < 0.0 ? Turn(-(s + sweep)) : s;
  const double reach = std::fmax(a.rx, a.ry);
  if (!std::isfinite(reach) || !Reachable(cx, reach) || !Reachable(cy, reach)) {
    return std::nullopt;
  }
  return a;
}

Shapes ShapesOf(const TJwwEntLine& e) noexcept {
  if (!Finite({e.x1, e.y1, e.x2, e.y2})) return {};
  Shapes s = Drawable();
  s.segment = Segment{e.x1, e.y1, e.x2, e.y2};
  return s;
}

// A circle's radius counts by its size: the sign turns nothing on a whole circle.
Shapes ShapesOf(const TJwwEntCircle& e) noexcept {
  return Round(e.cx, e.cy, e.cr, 1.0, 0.0, 0.0, 0.0, std::nullopt);
}

Shapes ShapesOf(const TJwwEntArc& e) noexcept {
  return Round(e.cx, e.cy, e.cr, e.he, e.ka, e.sa, e.ea, std::nullopt);
}

Shapes ShapesOf(const TJwwEntText& e) noexcept {
  const std::optional<TextBox> t = TextOf(e);
  if (!t) return {};
  Shapes s = Drawable();
  s.text = t;
  return s;
}

Shapes ShapesOf(const TJwwEntPnt& e) noexcept {
  if (!Finite({e.px, e.py})) return {};
  Shapes s = Drawable();
  s.dot = Dot{e.px, e.py};
  return s;
}

Shapes ShapesOf(const TJwwEntMark& e) noexcept {
  if (!Finite({e.px, e.py, e.bai, e.ang})) return {};
  Shapes s = Drawable();
  s.mark = Mark{e.px, e.py, e.bai, e.ang, e.cod};
  return s;
}

Shapes ShapesOf(const TJwwEntDim& e) noexcept {
  const Shapes line = ShapesOf(e.lin);
  const std::optional<TextBox> t = TextOf(e.txt);
  if (!line.drawable || !t) return {};
  Shapes s = line;
  s.text = t;
  return s;
}

Shapes ShapesOf(const TJwwEntBlk& e) noexcept {
  if (!Finite({e.px, e.py})) return {};
  Shapes s = Drawable();
  s.insert = Insert{e.px, e.py, e.nam};
  return s;
}

Shapes ShapesOf(const TJwwEntSld2& e) noexcept { return Polygon({{e.x1, e.y1}, {e.x2, e.y2}}); }

Shapes ShapesOf(const TJwwEntSld3& e) noexcept {
  return Polygon({{e.x1, e.y1}, {e.x2, e.y2}, {e.x3, e.y3}});
}

Shapes ShapesOf(const TJwwEntSld4& e) noexcept {
  return Polygon({{e.x1, e.y1}, {e.x2, e.y2}, {e.x3, e.y3}, {e.x4, e.y4}});
}

// Code 100 fills the whole ellipse whatever the angles, 5 the part the chord cuts off, any
// other code the sector.
Shapes ShapesOf(const TJwwEntSldC& e) noexcept {
  const RegionKind kind = e.fl == 100 ? RegionKind::Ellipse
                          : e.fl == 5 ? RegionKind::Chord
                                      : RegionKind::Sector;
  const double da = e.fl == 100 ? e.sa : e.da;
  return Round(e.cx, e.cy, e.cr, e.he, e.ka, e.sa, da, kind);
}

// An inner radius above 0 leaves out the part inside it; without one the solid is a sector.
Shapes ShapesOf(const TJwwEntSldD& e) noexcept {
  if (!(e.ri > 0.0)) {
    return Round(e.cx, e.cy, e.cr, e.he, e.ka, e.sa, e.da, RegionKind::Sector);
  }
  Shapes s = Round(e.cx, e.cy, e.cr, e.he, e.ka, e.sa, e.da, RegionKind::Ring);
  // A negative radius turns the whole figure, its inner outline with it.
  const double ri = e.cr < 0.0 ? -e.ri : e.ri;
  const std::optional<EllipseArc> inner = ArcOf(e.cx, e.cy, ri, e.he, e.ka, e.sa, e.da);
  if (!s.drawable || !inner) return {};
  s.region->inner = *inner;
  return s;
}

}  // namespace kt53
