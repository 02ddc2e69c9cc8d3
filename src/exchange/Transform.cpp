// Records mapped by an affine map. A similarity is a rotation by theta scaled by s, after a
// reflection across the x axis when it mirrors; an arc's point c + r Rot(ka) (cos t, he sin t)
// then maps to c' + s r Rot(ka + theta) (cos t, he sin t), or under a mirror to
// c' + s r Rot(theta - ka) (cos(-t), he sin(-t)): the same flattening, the angles -ea to -sa.
#include "exchange/Transform.h"

#include <array>
#include <cmath>
#include <initializer_list>

#include "exchange/Geometry.h"
#include "exchange/PenRules.h"

namespace kt53 {

namespace {

using detail::kDegree;

bool Finite(std::initializer_list<double> values) { return detail::AllFinite(values); }

// sin and cos of an angle in degrees, exact at multiples of 90.
void SinCos(double degrees, double& s, double& c) {
  double r = std::fmod(degrees, 360.0);
  if (r < 0) r += 360.0;
  if (r == 0.0 || r == 90.0 || r == 180.0 || r == 270.0) {
    const int q = static_cast<int>(r / 90.0);
    s = q == 1 ? 1.0 : q == 3 ? -1.0 : 0.0;
    c = q == 0 ? 1.0 : q == 2 ? -1.0 : 0.0;
    return;
  }
  s = std::sin(r * kDegree);
  c = std::cos(r * kDegree);
}

// A similarity as its scale, its turn (degrees) and whether it mirrors.
struct Similarity {
  double s, theta;
  bool mirror;
};

Similarity Decompose(const Affine& m) {
  Similarity g{std::hypot(m.a, m.d), 0.0, m.Mirrors()};
  if (m.d == 0.0) {
    g.theta = m.a >= 0.0 ? 0.0 : 180.0;
  } else if (m.a == 0.0) {
    g.theta = m.d > 0.0 ? 90.0 : 270.0;
  } else {
    g.theta = std::atan2(m.d, m.a) / kDegree;
  }
  return g;
}

// Whether a scale is 1 within rounding: sizes are then kept exactly.
bool Unscaled(double s) { return std::fabs(s - 1.0) <= 1e-12; }

// Whether the whole-drawing output sends the record, by the tests of its entity command
// (a negative radius goes out as the positive one turned, exchange/Geometry.h). A record
// that a map would make degenerate is refused, so that what is reported done reaches the
// answer.
using detail::Coincide;
using detail::IsZero;
using detail::UsableRadius;

bool Sends(const TJwwEntLine& e) { return !Coincide(e.x1, e.y1, e.x2, e.y2); }
bool Sends(const TJwwEntCircle& e) { return UsableRadius(std::fabs(e.cr)); }
bool Sends(const TJwwEntArc& e) {
  return UsableRadius(std::fabs(e.cr)) && !detail::ArcCommandDrops(e.he);
}
bool Sends(const TJwwEntSld2& e) { return !Coincide(e.x1, e.y1, e.x2, e.y2); }
bool Sends(const TJwwEntSld3& e) {
  return !Coincide(e.x1, e.y1, e.x2, e.y2) && !Coincide(e.x2, e.y2, e.x3, e.y3) &&
         !Coincide(e.x3, e.y3, e.x1, e.y1);
}
bool Sends(const TJwwEntSld4& e) {
  const std::array<double, 8> p{e.x1, e.y1, e.x2, e.y2, e.x3, e.y3, e.x4, e.y4};
  const detail::Solid4Corners c = detail::ReduceSolid4(p);
  if (c.count != 3) return c.count == 4;
  const std::array<double, 6> t = detail::TriangleOf(p, c);
  return Sends(TJwwEntSld3{{}, 0, t[0], t[1], t[2], t[3], t[4], t[5]});
}
bool Sends(const TJwwEntSldC& e) { return UsableRadius(std::fabs(e.cr)) && !IsZero(e.he); }
bool Sends(const TJwwEntSldD& e) {
  const double r = std::fabs(e.cr);
  return UsableRadius(r) && detail::UsableInnerRadius(r, e.ri) && !IsZero(e.he);
}

// The status of a record mapped: one that was sent before and would be dropped after is
// given back as it was and refused.
template <class R>
TransformStatus Kept(R& e, const R& before, TransformStatus s) {
  if (s == TransformStatus::Done && Sends(before) && !Sends(e)) {
    e = before;
    return TransformStatus::NotSimilar;
  }
  return s;
}

TransformStatus MapPoints(const Affine& m, std::initializer_list<double*> xy) {
  std::array<double, 8> out{};
  size_t n = 0;
  for (auto it = xy.begin(); it != xy.end(); it += 2) {
    const Point p = m.Apply({**it, **(it + 1)});
    if (!Finite({p.x, p.y})) return TransformStatus::NotFinite;
    out[n++] = p.x;
    out[n++] = p.y;
  }
  n = 0;
  for (double* v : xy) *v = out[n++];
  return TransformStatus::Done;
}

// The general map of an ellipse arc. Its point c + A (cos t, sin t), A = Rot(ka) diag(r, he r),
// becomes c' + B (cos t, sin t) with B = L A; B = Rot(phi) diag(s1, s2) Rot(theta) (a closed
// form of the 2x2 singular value decomposition, s2 negative when B mirrors), so the image is
// the ellipse of half-axes s1 and |s2| tilted phi, at parameter t + theta, or at
// -(t + theta) when it mirrors.
TransformStatus MapEllipse(const Affine& m, double& cx, double& cy, double& cr, double& he,
                           double& ka, double& sa, double& ea, double* ri) {
  double sk = 0, ck = 1;
  SinCos(ka, sk, ck);
  // A's columns: the first half-axis r (cos ka, sin ka), the second he r (-sin ka, cos ka).
  const Point u = m.ApplyVector(cr * ck, cr * sk), v = m.ApplyVector(-he * cr * sk, he * cr * ck);
  const double p = u.x, q = v.x, s = u.y, w = v.y;
  const double e = (p + w) / 2, f = (p - w) / 2, g = (s + q) / 2, h = (s - q) / 2;
  const double big = std::hypot(e, h), small = std::hypot(f, g);
  const double s1 = big + small, s2 = big - small;
  if (!(s1 > 0.0) || !std::isfinite(s1)) return TransformStatus::NotSimilar;
  const double a1 = std::atan2(g, f), a2 = std::atan2(h, e);
  const double theta = (a2 - a1) / 2 / kDegree, phi = (a2 + a1) / 2 / kDegree;
  const Point c = m.Apply({cx, cy});
  const bool mirror = s2 < 0.0;
  double s0 = mirror ? -(ea + theta) : sa + theta, e0 = mirror ? -(sa + theta) : ea + theta;
  // A whole ellipse is whole from any parameter: its angles stay as they were, since shifted
  // ones, written with 15 digits, could read back as a sliver instead.
  if (detail::WholeTurn(sa, ea)) {
    s0 = sa;
    e0 = ea;
  }
  // The inner outline turns with the outer one, so it scales by the radius's size.
  const double inner = ri == nullptr ? 0.0 : *ri / std::fabs(cr) * s1;
  const double flat = std::fabs(s2) / s1;
  if (!Finite({c.x, c.y, s1, flat, phi, s0, e0, inner})) return TransformStatus::NotFinite;
  cx = c.x;
  cy = c.y;
  cr = s1;
  he = flat;
  ka = phi;
  sa = s0;
  ea = e0;
  if (ri != nullptr) *ri = inner;
  return TransformStatus::Done;
}

// The round kinds' common values; ri is null for those without an inner radius, he for a
// circle, which cannot become an ellipse.
TransformStatus MapRound(const Affine& m, double& cx, double& cy, double& cr, double* he,
                         double& ka, double& sa, double& ea, double* ri) {
  if (!Finite({cx, cy, cr, ka, sa, ea, he == nullptr ? 0.0 : *he, ri == nullptr ? 0.0 : *ri})) {
    return TransformStatus::NotFinite;
  }
  if (!m.IsSimilarity()) {
    // A map that flattens the plane would make a segment of the ellipse.
    if (he == nullptr || m.a * m.e - m.b * m.d == 0.0) return TransformStatus::NotSimilar;
    return MapEllipse(m, cx, cy, cr, *he, ka, sa, ea, ri);
  }
  const Similarity g = Decompose(m);
  const Point c = m.Apply({cx, cy});
  const double r = Unscaled(g.s) ? cr : cr * g.s;
  const double inner = ri == nullptr ? 0.0 : Unscaled(g.s) ? *ri : *ri * g.s;
  const double k = g.mirror ? g.theta - ka : ka + g.theta;
  const double s0 = g.mirror ? -ea : sa, e0 = g.mirror ? -sa : ea;
  if (!Finite({c.x, c.y, r, inner, k, s0, e0})) return TransformStatus::NotFinite;
  cx = c.x;
  cy = c.y;
  cr = r;
  if (ri != nullptr) *ri = inner;
  ka = k;
  sa = s0;
  ea = e0;
  return TransformStatus::Done;
}

// A text's point, direction and sizes. Under a mirror the point goes to where the box's top
// edge began, so that the box is the mirrored box and the text still reads forwards.
TransformStatus MapText(const Affine& m, TJwwEntText& t) {
  if (!m.IsSimilarity()) return TransformStatus::NotSimilar;
  if (!Finite({t.x1, t.y1, t.x2, t.y2, t.mw, t.mh, t.md})) return TransformStatus::NotFinite;
  const Similarity g = Decompose(m);
  double len = std::hypot(t.x2, t.y2);
  double ux = 1.0, uy = 0.0;  // a text of no direction runs along x
  if (len > 0.0 && std::isfinite(len)) {
    ux = t.x2 / len;
    uy = t.y2 / len;
  } else {
    len = 1.0;
  }
  const Point at = g.mirror ? m.Apply({t.x1 - t.mh * uy, t.y1 + t.mh * ux}) : m.Apply({t.x1, t.y1});
  const Point v = m.ApplyVector(ux, uy);
  const double dx = v.x / g.s * len, dy = v.y / g.s * len;
  const bool same = Unscaled(g.s);
  const double mw = same ? t.mw : t.mw * g.s, mh = same ? t.mh : t.mh * g.s;
  const double md = same ? t.md : t.md * g.s;
  if (!Finite({at.x, at.y, dx, dy, mw, mh, md})) return TransformStatus::NotFinite;
  t.x1 = at.x;
  t.y1 = at.y;
  t.x2 = dx;
  t.y2 = dy;
  if (!same) {
    t.mw = mw;
    t.mh = mh;
    t.md = md;
    t.cn = 0;  // a style of the table would bring its own sizes back
  }
  return TransformStatus::Done;
}

}  // namespace

Affine Affine::Translate(double dx, double dy) noexcept { return {1, 0, dx, 0, 1, dy}; }

Affine Affine::Rotate(double degrees, double cx, double cy) noexcept {
  double s = 0, c = 1;
  SinCos(degrees, s, c);
  return {c, -s, cx - c * cx + s * cy, s, c, cy - s * cx - c * cy};
}

Affine Affine::Scale(double s, double cx, double cy) noexcept {
  return {s, 0, cx - s * cx, 0, s, cy - s * cy};
}

Affine Affine::Mirror(double x1, double y1, double x2, double y2) noexcept {
  double dx = x2 - x1, dy = y2 - y1;
  // Points far apart on either side of 0 overflow the difference; half of it has the same
  // direction.
  if (!std::isfinite(dx) || !std::isfinite(dy)) {
    dx = x2 / 2 - x1 / 2;
    dy = y2 / 2 - y1 / 2;
  }
  // The unit direction through hypot, which neither overflows nor underflows where the
  // squared length would (points 1e200 or 1e-200 apart).
  const double h = std::hypot(dx, dy);
  if (!(h > 0.0) || !std::isfinite(h)) return {};
  const double ux = dx / h, uy = dy / h;
  // Reflection about a line of unit direction (ux, uy): [[ux²-uy², 2uxuy], [2uxuy, uy²-ux²]].
  const double a = ux * ux - uy * uy, b = 2 * ux * uy;
  return {a, b, x1 - a * x1 - b * y1, b, -a, y1 - b * x1 + a * y1};
}

Affine Affine::Then(const Affine& n) const noexcept {
  return {n.a * a + n.b * d, n.a * b + n.b * e, n.a * c + n.b * f + n.c,
          n.d * a + n.e * d, n.d * b + n.e * e, n.d * c + n.e * f + n.f};
}

Affine Affine::Inverse() const noexcept {
  if (!IsFinite()) return {};
  // Each row scaled to a largest entry of 1 first, so that the determinant of a map that
  // scales by 1e-200 or 1e200 stays in range: M = diag(k1, k2) N, M^-1 = N^-1 diag(1/k1, 1/k2).
  const double k1 = std::fmax(std::fabs(a), std::fabs(b)),
               k2 = std::fmax(std::fabs(d), std::fabs(e));
  if (k1 == 0.0 || k2 == 0.0) return {};
  const double na = a / k1, nb = b / k1, nd = d / k2, ne = e / k2;
  const double det = na * ne - nb * nd;
  if (det == 0.0 || !std::isfinite(det)) return {};
  const double ia = ne / det / k1, ib = -nb / det / k2, id = -nd / det / k1, ie = na / det / k2;
  const Affine inv{ia, ib, -(ia * c + ib * f), id, ie, -(id * c + ie * f)};
  return inv.IsFinite() ? inv : Affine{};
}

Point Affine::Apply(Point p) const noexcept {
  return {a * p.x + b * p.y + c, d * p.x + e * p.y + f};
}

Point Affine::ApplyVector(double x, double y) const noexcept {
  return {a * x + b * y, d * x + e * y};
}

bool Affine::IsSimilarity() const noexcept {
  const double s = std::hypot(a, d);
  if (!(s > 0.0) || !std::isfinite(s)) return false;
  const double tol = 1e-12 * s;
  const bool turns = std::fabs(a - e) <= tol && std::fabs(b + d) <= tol;
  const bool mirrors = std::fabs(a + e) <= tol && std::fabs(b - d) <= tol;
  return turns || mirrors;
}

bool Affine::Mirrors() const noexcept { return a * e - b * d < 0.0; }

bool Affine::IsFinite() const noexcept { return detail::AllFinite({a, b, c, d, e, f}); }

// A map that is not finite leaves every record as it was, whatever its kind.
TransformStatus TransformRecord(TJwwEntLine& e, const Affine& m) noexcept {
  if (!m.IsFinite()) return TransformStatus::NotFinite;
  const TJwwEntLine before = e;
  return Kept(e, before, MapPoints(m, {&e.x1, &e.y1, &e.x2, &e.y2}));
}

TransformStatus TransformRecord(TJwwEntCircle& e, const Affine& m) noexcept {
  if (!m.IsFinite()) return TransformStatus::NotFinite;
  const TJwwEntCircle before = e;
  double ka = 0, sa = 0, ea = 0;
  return Kept(e, before, MapRound(m, e.cx, e.cy, e.cr, nullptr, ka, sa, ea, nullptr));
}

TransformStatus TransformRecord(TJwwEntArc& e, const Affine& m) noexcept {
  if (!m.IsFinite()) return TransformStatus::NotFinite;
  const TJwwEntArc before = e;
  return Kept(e, before, MapRound(m, e.cx, e.cy, e.cr, &e.he, e.ka, e.sa, e.ea, nullptr));
}

TransformStatus TransformRecord(TJwwEntText& e, const Affine& m) noexcept {
  if (!m.IsFinite()) return TransformStatus::NotFinite;
  return MapText(m, e);
}

TransformStatus TransformRecord(TJwwEntPnt& e, const Affine& m) noexcept {
  if (!m.IsFinite()) return TransformStatus::NotFinite;
  return MapPoints(m, {&e.px, &e.py});
}

// A mark keeps its angle to the drawing: its direction turns (or mirrors) with the map.
TransformStatus TransformRecord(TJwwEntMark& e, const Affine& m) noexcept {
  if (!m.IsFinite()) return TransformStatus::NotFinite;
  if (!m.IsSimilarity()) return TransformStatus::NotSimilar;
  const Similarity g = Decompose(m);
  const double ang = g.mirror ? g.theta - e.ang : e.ang + g.theta;
  if (!Finite({ang, e.bai})) return TransformStatus::NotFinite;
  const TransformStatus s = MapPoints(m, {&e.px, &e.py});
  if (s == TransformStatus::Done) e.ang = ang;
  return s;
}

TransformStatus TransformRecord(TJwwEntDim& e, const Affine& m) noexcept {
  if (!m.IsFinite()) return TransformStatus::NotFinite;
  TJwwEntDim out = e;
  TransformStatus s = MapText(m, out.txt);
  if (s == TransformStatus::Done) s = TransformRecord(out.lin, m);
  if (s == TransformStatus::Done) e = std::move(out);
  return s;
}

// A placement holds a point and a name: any turn, scale or mirror of the block is lost.
TransformStatus TransformRecord(TJwwEntBlk& e, const Affine& m) noexcept {
  if (!m.IsFinite()) return TransformStatus::NotFinite;
  const TransformStatus s = MapPoints(m, {&e.px, &e.py});
  if (s != TransformStatus::Done) return s;
  const bool moves_only = m.a == 1.0 && m.b == 0.0 && m.d == 0.0 && m.e == 1.0;
  return moves_only ? TransformStatus::Done : TransformStatus::BlockTurned;
}

TransformStatus TransformRecord(TJwwEntSld2& e, const Affine& m) noexcept {
  if (!m.IsFinite()) return TransformStatus::NotFinite;
  const TJwwEntSld2 before = e;
  return Kept(e, before, MapPoints(m, {&e.x1, &e.y1, &e.x2, &e.y2}));
}

TransformStatus TransformRecord(TJwwEntSld3& e, const Affine& m) noexcept {
  if (!m.IsFinite()) return TransformStatus::NotFinite;
  const TJwwEntSld3 before = e;
  return Kept(e, before, MapPoints(m, {&e.x1, &e.y1, &e.x2, &e.y2, &e.x3, &e.y3}));
}

TransformStatus TransformRecord(TJwwEntSld4& e, const Affine& m) noexcept {
  if (!m.IsFinite()) return TransformStatus::NotFinite;
  const TJwwEntSld4 before = e;
  return Kept(e, before, MapPoints(m, {&e.x1, &e.y1, &e.x2, &e.y2, &e.x3, &e.y3, &e.x4, &e.y4}));
}

TransformStatus TransformRecord(TJwwEntSldC& e, const Affine& m) noexcept {
  if (!m.IsFinite()) return TransformStatus::NotFinite;
  const TJwwEntSldC before = e;
  return Kept(e, before, MapRound(m, e.cx, e.cy, e.cr, &e.he, e.ka, e.sa, e.da, nullptr));
}

TransformStatus TransformRecord(TJwwEntSldD& e, const Affine& m) noexcept {
  if (!m.IsFinite()) return TransformStatus::NotFinite;
  const TJwwEntSldD before = e;
  return Kept(e, before, MapRound(m, e.cx, e.cy, e.cr, &e.he, e.ka, e.sa, e.da, &e.ri));
}

void detail::Count(TransformReport& r, TransformStatus s, EntityRef ref) {
  const int32_t index = ref.index;
  // The answer never carries a placement, however exactly it was mapped in memory.
  if (ref.kind == EntityKind::Block && s != TransformStatus::NotFinite) {
    r.blocks.push_back(index);
    return;
  }
  switch (s) {
    case TransformStatus::Done:
      ++r.done;
      break;
    case TransformStatus::NotSimilar:
      r.refused.push_back(index);
      break;
    case TransformStatus::BlockTurned:
      r.blocks.push_back(index);
      break;
    case TransformStatus::NotFinite:
      r.notFinite.push_back(index);
      break;
  }
}

TransformReport Transform(TJGdata& jg, const Affine& m) {
  return TransformIf(jg, m, [](EntityRef, const auto&) { return true; });
}

}  // namespace kt53
