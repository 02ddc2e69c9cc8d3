// Intersections: each pair of kinds proposes candidate points (the closed-form or quartic
// roots, the points of tangency, and the curves' ends that lie on the other curve); every
// candidate is then kept only when it lies within the tolerance of both curves, snapped to an
// end it is within the tolerance of, and merged with the candidates near it. Proposing ends
// is what gives the overlaps' ends, and merging is what gives a tangency once. The pair is put
// in one fixed order first, so that the same arithmetic runs whichever curve comes first.
#include "geometry/Intersections.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>
#include <variant>

#include "geometry/Angles.h"
#include "geometry/Box.h"
#include "geometry/Queries.h"
#include "geometry/Solve.h"

namespace kt53 {

namespace {

constexpr double kDegree = detail::kDegreeInRadians;
constexpr double kRelative = 1e-9;
constexpr double kRounding = 0x1p-40;

double Extent(const Box& b) { return std::max(b.x2 - b.x1, b.y2 - b.y1); }
double Magnitude(const Box& b) {
  return std::max({std::fabs(b.x1), std::fabs(b.x2), std::fabs(b.y1), std::fabs(b.y2)});
}

double ToleranceOf(const Box& a, const Box& b) {
  return kRelative * std::max(Extent(a), Extent(b)) +
         kRounding * std::max(Magnitude(a), Magnitude(b));
}

// A fixed order of curves: by kind, then field by field.
auto Key(const Curve& c) {
  if (const auto* s = std::get_if<Segment>(&c)) {
    return std::make_tuple(0, s->x1, s->y1, s->x2, s->y2, 0.0, 0.0, 0.0);
  }
  const auto& a = std::get<EllipseArc>(c);
  return std::make_tuple(1, a.cx, a.cy, a.rx, a.ry, a.tilt, a.start, a.sweep);
}

bool HasEnds(const Curve& c) {
  const auto* a = std::get_if<EllipseArc>(&c);
  return !a || !a->whole();
}

// The candidates of one pair, and what makes one good: its distances to both curves.
struct Candidates {
  const Curve& a;
  const Curve& b;
  double tol;
  std::array<Point, 32> p{};
  size_t n = 0;

  void Add(Point q) {
    if (n < p.size() && IsFinite(q)) p[n++] = q;
  }
  // The ends of both curves (a whole ellipse has none).
  void AddEnds() {
    for (const Curve* c : {&a, &b}) {
      if (HasEnds(*c)) {
        Add(StartOf(*c));
        Add(EndOf(*c));
      }
    }
  }
};

std::vector<Point> Settle(Candidates& c) {
  struct Kept {
    Point p;
    double error;  // -1 for a curve's end
  };
  std::array<Kept, 32> kept{};
  size_t n = 0;
  std::array<Point, 4> ends{};
  size_t m = 0;
  for (const Curve* curve : {&c.a, &c.b}) {
    if (!HasEnds(*curve)) continue;
    ends[m++] = StartOf(*curve);
    ends[m++] = EndOf(*curve);
  }
  for (size_t i = 0; i < c.n; ++i) {
    Point q = c.p[i];
    // An end within the tolerance is the point itself.
    double nearest = c.tol;
    bool snapped = false;
    for (size_t k = 0; k < m; ++k) {
      const Point e = ends[k];
      const double d = Distance(q, e);
      if (d <= nearest) {
        nearest = d;
        q = e;
        snapped = true;
      }
    }
    const double da = Distance(q, c.a), db = Distance(q, c.b);
    if (!(da <= c.tol && db <= c.tol)) continue;
    kept[n++] = {q, snapped ? -1.0 : da + db};
  }
  // The best candidate of each cluster stands for it: ends first, then the nearest to both.
  std::sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(n),
            [](const Kept& x, const Kept& y) {
              return std::tie(x.error, x.p.x, x.p.y) < std::tie(y.error, y.p.x, y.p.y);
            });
  // Two points are one where the curves stay within the tolerance of each other between
  // them: a near tangency puts its two roots much further apart than the tolerance (by the
  // square root of it), but the lens between them is thinner than it. Two ends are never
  // one: they bound an overlap. "Between" is along each curve, not across the chord: two
  // concentric ellipses touching at both ends of their minor axis have the centre midway.
  const auto between = [](const Curve& curve, Point p, Point q) {
    const double tp = ParameterOf(curve, p), tq = ParameterOf(curve, q);
    double t = 0.5 * (tp + tq);
    const auto* e = std::get_if<EllipseArc>(&curve);
    if (e && e->whole() && std::fabs(tp - tq) > 180.0) t += 180.0;
    return PointAt(curve, t);
  };
  const auto lens = [&](Point p, Point q) {
    return Distance(between(c.a, p, q), c.b) <= c.tol && Distance(between(c.b, p, q), c.a) <= c.tol;
  };
  // A cluster is its first member (the best); one without an end comes out as the mean of
  // its members, which puts a tangency midway between the roots the rounding parted.
  struct Cluster {
    Kept first;
    Point sum;
    double count;
  };
  std::vector<Cluster> out;
  for (size_t i = 0; i < n; ++i) {
    const Kept& k = kept[i];
    const auto joins = [&](const Cluster& q) {
      return Distance(q.first.p, k.p) <= c.tol ||
             (!(q.first.error < 0 && k.error < 0) && lens(q.first.p, k.p));
    };
    const auto it = std::find_if(out.begin(), out.end(), joins);
    if (it == out.end()) {
      out.push_back({k, k.p, 1.0});
    } else if (k.error >= 0) {
      it->sum += k.p;
      it->count += 1.0;
    }
  }
  std::vector<Point> points;
  for (const Cluster& q : out) points.push_back(q.first.error < 0 ? q.first.p : q.sum / q.count);
  std::sort(points.begin(), points.end(),
            [](Point x, Point y) { return std::tie(x.x, x.y) < std::tie(y.x, y.y); });
  return points;
}

void SegmentSegment(const Segment& s, const Segment& t, Candidates& c) {
  const Point a0{s.x1, s.y1}, b0{t.x1, t.y1};
  const Point da{s.x2 - s.x1, s.y2 - s.y1}, db{t.x2 - t.x1, t.y2 - t.y1};
  const double denom = CrossProduct(da, db);
  if (denom != 0.0) {
    const double u = CrossProduct(b0 - a0, db) / denom;
    if (std::isfinite(u)) c.Add(PointAt(s, u));
  }
  c.AddEnds();
}

// The frame of an ellipse in which it is the unit circle.
struct UnitFrame {
  Point centre, u, v;
  double rx, ry;
  explicit UnitFrame(const EllipseArc& e)
      : centre(CentreOf(e)), u(Direction(e.tilt)), v(Perp(u)), rx(e.rx), ry(e.ry) {}
  Point To(Point p) const {
    const Point d = p - centre;
    return {DotProduct(d, u) / rx, DotProduct(d, v) / ry};
  }
  Point From(Point q) const { return centre + u * (q.x * rx) + v * (q.y * ry); }
};

void SegmentArc(const Segment& s, const EllipseArc& e, Candidates& c) {
  const UnitFrame f(e);
  const Point q0 = f.To({s.x1, s.y1}), dq = f.To({s.x2, s.y2}) - q0;
  const double a = DotProduct(dq, dq), b = DotProduct(q0, dq), k = DotProduct(q0, q0) - 1.0;
  if (a > 0.0) {
    // a t^2 + 2 b t + k = 0, the smaller root without cancellation and the other from it.
    const double disc = b * b - a * k;
    if (disc >= 0.0) {
      const double r = -b - std::copysign(std::sqrt(disc), b);
      if (r != 0.0) {
        c.Add(PointAt(s, r / a));
        c.Add(PointAt(s, k / r));
      } else {
        c.Add(PointAt(s, 0.0));
      }
    }
    // The point of the ellipse whose tangent is parallel to the line, nearest to it.
    const Point foot = q0 + dq * (-b / a);
    const double n = Length(foot);
    if (n > 0.0) c.Add(f.From(foot / n));
  }
  c.AddEnds();
}

void CircleCircle(const EllipseArc& e, const EllipseArc& g, Candidates& c) {
  const Point c1 = CentreOf(e), c2 = CentreOf(g);
  const Point d = c2 - c1;
  const double dist = Length(d);
  if (dist > 0.0) {
    const Point dir = d / dist;
    const double r1 = e.rx, r2 = g.rx;
    const double a = (dist * dist + (r1 - r2) * (r1 + r2)) / (2.0 * dist);
    const double h2 = (r1 - a) * (r1 + a);
    if (h2 > 0.0) {
      const double h = std::sqrt(h2);
      c.Add(c1 + dir * a + Perp(dir) * h);
      c.Add(c1 + dir * a - Perp(dir) * h);
    }
    // The touching point, or the nearest approach of circles that nearly touch.
    c.Add(c1 + dir * std::copysign(r1, a));
  }
  c.AddEnds();
}

void ArcArc(const EllipseArc& e, const EllipseArc& g, Candidates& c) {
  if (e.rx == e.ry && g.rx == g.ry) {
    CircleCircle(e, g, c);
    return;
  }
  // e's point at t in g's unit frame: X = X0 + X1 cos t + X2 sin t, and Y alike; g's
  // equation X^2 + Y^2 = 1 becomes a quadratic in cos t and sin t.
  const UnitFrame fg(g);
  const UnitFrame fe(e);
  const Point o = fg.To(fe.centre);
  const Point ex = fg.To(fe.centre + fe.u * e.rx) - o;
  const Point ey = fg.To(fe.centre + fe.v * e.ry) - o;
  detail::TrigQuadratic q;
  q.a = ex.x * ex.x + ex.y * ex.y;
  q.b = 2.0 * (ex.x * ey.x + ex.y * ey.y);
  q.c = ey.x * ey.x + ey.y * ey.y;
  q.d = 2.0 * (o.x * ex.x + o.y * ex.y);
  q.e = 2.0 * (o.x * ey.x + o.y * ey.y);
  q.f = o.x * o.x + o.y * o.y - 1.0;
  // A value of q of about 2 d / min(rx, ry) is a distance d from g: extrema within ten
  // tolerances are proposed, and the distance test decides.
  const double touch = 20.0 * c.tol / std::min(g.rx, g.ry);
  // With cos^2 + sin^2 = 1, q is a sum of cos 2t, sin 2t, cos t, sin t and a constant; when
  // all of them vanish the ellipses are one, and only the ends bound their overlaps.
  const double most = std::max({std::fabs(q.a - q.c) / 2, std::fabs(q.b) / 2, std::fabs(q.d),
                                std::fabs(q.e), std::fabs(q.f + (q.a + q.c) / 2)});
  if (most <= touch) {
    c.AddEnds();
    return;
  }
  for (const double t : detail::TrigRoots(q, touch)) c.Add(PointAt(e, t / kDegree));
  c.AddEnds();
}

}  // namespace

double IntersectionTolerance(const Curve& a, const Curve& b) noexcept {
  if (!IsUsable(a) || !IsUsable(b)) return std::numeric_limits<double>::quiet_NaN();
  return ToleranceOf(BoxOf(a), BoxOf(b));
}

std::vector<Point> Intersections(const Curve& first, const Curve& second) {
  if (!IsUsable(first) || !IsUsable(second)) return {};
  const bool swap = Key(second) < Key(first);
  const Curve& a = swap ? second : first;
  const Curve& b = swap ? first : second;
  const Box ba = BoxOf(a), bb = BoxOf(b);
  const double tol = ToleranceOf(ba, bb);
  if (!ba.Grown(tol).Overlaps(bb)) return {};
  Candidates c{a, b, tol};
  if (const auto* s = std::get_if<Segment>(&a)) {
    if (const auto* t = std::get_if<Segment>(&b)) {
      SegmentSegment(*s, *t, c);
    } else {
      SegmentArc(*s, std::get<EllipseArc>(b), c);
    }
  } else {
    // The order puts segments first: b is an arc too.
    ArcArc(std::get<EllipseArc>(a), std::get<EllipseArc>(b), c);
  }
  return Settle(c);
}

}  // namespace kt53
