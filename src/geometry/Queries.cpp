// Lengths, areas, nearest points, boxes and winding. Areas and centroids add up signed fans
// from one reference point on the chain (so that far-off coordinates cancel before they are
// multiplied); an arc's fan is its elliptic sector plus the two triangles to its centre.
#include "geometry/Queries.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <variant>

#include "geometry/Angles.h"
#include "geometry/ArcBox.h"
#include "geometry/Predicates.h"
#include "geometry/Solve.h"

namespace kt53 {

namespace {

constexpr double kDegree = detail::kDegreeInRadians;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool Finite(std::initializer_list<double> values) {
  for (const double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// The unit vectors of an arc's axes.
struct Axes {
  Point u, v;
};
Axes AxesOf(const EllipseArc& a) {
  const Point u = Direction(a.tilt);
  return {u, Perp(u)};
}

// p in the arc's frame: along u and v from the centre.
Point Local(const EllipseArc& a, const Axes& ax, Point p) {
  const Point d = p - CentreOf(a);
  return {DotProduct(d, ax.u), DotProduct(d, ax.v)};
}

Point ArcTangent(const EllipseArc& a, double t) {
  const double r = detail::Turn(t) * kDegree;
  const Axes ax = AxesOf(a);
  return Unit(ax.u * (-a.rx * std::sin(r)) + ax.v * (a.ry * std::cos(r)));
}

// The length of the ellipse's perimeter from parameter 0 to t (radians, any value).
double ArcLengthTo(const EllipseArc& a, double t) {
  if (a.rx >= a.ry) {
    // ds = rx sqrt(1 - k^2 cos^2 t) dt: with t = pi/2 - phi, Legendre's E(phi, k).
    const double k = std::sqrt(std::max(0.0, 1.0 - (a.ry / a.rx) * (a.ry / a.rx)));
    const double half = std::numbers::pi / 2;
    return a.rx * (std::ellint_2(k, half) - std::ellint_2(k, half - t));
  }
  const double k = std::sqrt(std::max(0.0, 1.0 - (a.rx / a.ry) * (a.rx / a.ry)));
  return a.ry * std::ellint_2(k, t);
}

double ArcLength(const EllipseArc& a) {
  if (a.rx == a.ry) return a.rx * a.sweep * kDegree;
  const double t0 = detail::Turn(a.start) * kDegree;
  return ArcLengthTo(a, t0 + a.sweep * kDegree) - ArcLengthTo(a, t0);
}

Nearest NearestOnSegment(const Segment& s, Point p) {
  const Point a{s.x1, s.y1}, d = Point{s.x2, s.y2} - a;
  double t = DotProduct(p - a, d) / DotProduct(d, d);
  t = std::clamp(t, 0.0, 1.0);
  const Point q = t == 1.0 ? Point{s.x2, s.y2} : PointAt(s, t);
  return {q, Distance(p, q), t, 0};
}

// The nearest of the candidate parameters (degrees) of a.
template <typename Range>
Nearest NearestOf(const EllipseArc& a, Point p, const Range& candidates) {
  Nearest best{{}, std::numeric_limits<double>::infinity(), a.start, 0};
  const auto take = [&](double t) {
    const Point q = PointAt(a, t);
    const double d = Distance(p, q);
    if (d < best.distance) best = {q, d, t, 0};
  };
  // The ends count without OnArc, which rounding may deny the end.
  take(a.start);
  if (!a.whole()) take(a.start + a.sweep);
  for (const double t : candidates) {
    if (OnArc(a, t)) take(t);
  }
  // Parameters are given in [start, start + sweep).
  best.parameter = a.start + detail::Turn(best.parameter - a.start);
  if (!a.whole() && best.point == PointAt(a, a.start + a.sweep) && best.parameter == a.start) {
    best.parameter = a.start + a.sweep;
  }
  return best;
}

Nearest NearestOnArc(const EllipseArc& a, Point p) {
  const Axes ax = AxesOf(a);
  const Point q = Local(a, ax, p);
  if (a.rx == a.ry) {
    if (q.x == 0.0 && q.y == 0.0) return NearestOf(a, p, std::array<double, 0>{});
    return NearestOf(a, p, std::array<double, 1>{std::atan2(q.y, q.x) / kDegree});
  }
  // The feet of the normals through p: (E(t) - q) . E'(t) = 0 with E(t) = (rx cos t, ry sin t).
  detail::TrigQuadratic f;
  f.b = a.ry * a.ry - a.rx * a.rx;
  f.d = -q.y * a.ry;
  f.e = q.x * a.rx;
  const double scale = std::fabs(f.b) + std::fabs(f.d) + std::fabs(f.e);
  detail::Roots r = detail::TrigRoots(f, 1e-12 * scale);
  for (size_t i = 0; i < r.n; ++i) r.t[i] /= kDegree;
  return NearestOf(a, p, r);
}

// A segment's or an arc's signed fan from r, and its first moment about r.
struct Fan {
  double area = 0.0;
  Point moment;
};

Fan Triangle(Point a, Point b) {
  const double area = 0.5 * CrossProduct(a, b);
  return {area, (a + b) * (area / 3.0)};
}

Fan FanOf(const Curve& c, bool backward, Point r) {
  Fan f;
  if (const auto* s = std::get_if<Segment>(&c)) {
    f = Triangle(Point{s->x1, s->y1} - r, Point{s->x2, s->y2} - r);
  } else {
    const auto& a = std::get<EllipseArc>(c);
    const Axes ax = AxesOf(a);
    const double t0 = detail::Turn(a.start) * kDegree, t1 = t0 + a.sweep * kDegree;
    const double sector = 0.5 * a.rx * a.ry * (t1 - t0);
    const Point local{a.rx * a.rx * a.ry * (std::sin(t1) - std::sin(t0)) / 3.0,
                      -a.rx * a.ry * a.ry * (std::cos(t1) - std::cos(t0)) / 3.0};
    const Point c0 = CentreOf(a) - r;
    f.area = sector;
    f.moment = ax.u * local.x + ax.v * local.y + c0 * sector;
    const Fan in = Triangle(PointAt(a, a.start) - r, c0);
    const Fan out = Triangle(c0, PointAt(a, a.start + a.sweep) - r);
    f.area += in.area + out.area;
    f.moment += in.moment + out.moment;
  }
  if (backward) {
    f.area = -f.area;
    f.moment = -f.moment;
  }
  return f;
}

Fan FanOfChain(const Chain& c, Point r) {
  Fan total;
  const std::vector<bool> back = TravelsBackward(c);
  for (size_t i = 0; i < c.parts.size(); ++i) {
    const Fan f = FanOf(c.parts[i], back[i], r);
    total.area += f.area;
    total.moment += f.moment;
  }
  return total;
}

// A chain's size, for the tolerance of its boundary.
double SizeOf(const Box& b) {
  return std::max({std::fabs(b.x1), std::fabs(b.x2), std::fabs(b.y1), std::fabs(b.y2), b.x2 - b.x1,
                   b.y2 - b.y1});
}

// How many times the curve crosses the ray from p to the right upwards minus downwards,
// counted as the winding of its travel direction.
int Crossings(const Curve& c, bool backward, Point p) {
  int w = 0;
  // A piece from a to b counts where it crosses the line through p rightwards of p: +1 going
  // up, -1 going down, its lower end included and its upper one not, the side decided
  // exactly.
  const auto piece = [&](Point a, Point b) {
    if (a.y <= p.y) {
      if (b.y > p.y && Orient(a, b, p) > 0) ++w;
    } else if (b.y <= p.y && Orient(a, b, p) < 0) {
      --w;
    }
  };
  if (const auto* s = std::get_if<Segment>(&c)) {
    Point a{s->x1, s->y1}, b{s->x2, s->y2};
    if (backward) std::swap(a, b);
    piece(a, b);
    return w;
  }
  // An arc is cut where its y is extreme, so that each piece is monotone in y; each piece
  // crosses the line through p at most once, on its right side when the arc's point at that
  // height lies right of p.
  const auto& a = std::get<EllipseArc>(c);
  const Axes ax = AxesOf(a);
  const double ty = std::atan2(a.ry * ax.u.x, a.rx * ax.u.y) / kDegree;  // dy/dt = 0
  std::array<double, 4> cuts{};
  size_t n = 0;
  cuts[n++] = a.start;
  for (const double t : {ty, ty + 180.0}) {
    const double off = detail::Turn(t - a.start);
    if (off > 0.0 && off < a.sweep) cuts[n++] = a.start + off;
  }
  if (n == 3 && cuts[1] > cuts[2]) std::swap(cuts[1], cuts[2]);
  cuts[n++] = a.start + a.sweep;
  int sum = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    const double t0 = cuts[i], t1 = cuts[i + 1];
    const Point p0 = PointAt(a, t0), p1 = PointAt(a, t1);
    const bool up = p1.y > p0.y;
    const double lo = std::min(p0.y, p1.y), hi = std::max(p0.y, p1.y);
    // Half open as for segments: the lower end counts, the upper does not.
    if (!(p.y >= lo && p.y < hi)) continue;
    // The parameter of the piece at height p.y, by bisection on the monotone piece.
    double a0 = t0, a1 = t1;
    for (int k = 0; k < 100; ++k) {
      const double m = 0.5 * (a0 + a1);
      if (!(m > a0 && m < a1)) break;
      if ((PointAt(a, m).y < p.y) == up) {
        a0 = m;
      } else {
        a1 = m;
      }
    }
    if (PointAt(a, 0.5 * (a0 + a1)).x > p.x) sum += up ? 1 : -1;
  }
  return backward ? -sum : sum;
}

}  // namespace

bool IsUsable(const Curve& c) noexcept {
  if (const auto* s = std::get_if<Segment>(&c)) {
    return Finite({s->x1, s->y1, s->x2, s->y2}) && (s->x1 != s->x2 || s->y1 != s->y2);
  }
  const auto& a = std::get<EllipseArc>(c);
  return Finite({a.cx, a.cy, a.rx, a.ry, a.tilt, a.start, a.sweep}) && a.rx > 0.0 && a.ry > 0.0 &&
         a.sweep > 0.0 && a.sweep <= 360.0 &&
         std::isfinite(std::fabs(a.cx) + std::fmax(a.rx, a.ry)) &&
         std::isfinite(std::fabs(a.cy) + std::fmax(a.rx, a.ry));
}

bool IsUsable(const Chain& c) noexcept {
  if (c.parts.empty()) return false;
  return std::all_of(c.parts.begin(), c.parts.end(), [](const Curve& p) { return IsUsable(p); });
}

Point PointAt(const Curve& c, double t) noexcept {
  if (const auto* s = std::get_if<Segment>(&c)) return PointAt(*s, t);
  return PointAt(std::get<EllipseArc>(c), t);
}

Point TangentAt(const Curve& c, double t) noexcept {
  if (const auto* s = std::get_if<Segment>(&c)) return Unit({s->x2 - s->x1, s->y2 - s->y1});
  return ArcTangent(std::get<EllipseArc>(c), t);
}

double StartParameter(const Curve& c) noexcept {
  if (std::holds_alternative<Segment>(c)) return 0.0;
  return std::get<EllipseArc>(c).start;
}

double EndParameter(const Curve& c) noexcept {
  if (std::holds_alternative<Segment>(c)) return 1.0;
  const auto& a = std::get<EllipseArc>(c);
  return a.start + a.sweep;
}

double ParameterOf(const Curve& c, Point p) noexcept {
  const std::optional<Nearest> n = NearestPoint(c, p);
  return n ? n->parameter : kNaN;
}

double Length(const Curve& c) noexcept {
  if (!IsUsable(c)) return kNaN;
  if (const auto* s = std::get_if<Segment>(&c)) return Distance({s->x1, s->y1}, {s->x2, s->y2});
  return ArcLength(std::get<EllipseArc>(c));
}

double Length(const Chain& c) noexcept {
  if (!IsUsable(c)) return kNaN;
  double sum = 0.0;
  for (const Curve& p : c.parts) sum += Length(p);
  return sum;
}

double ParameterAtLength(const Curve& c, double s) noexcept {
  const double length = Length(c);
  if (std::isnan(length) || std::isnan(s)) return kNaN;
  s = std::clamp(s, 0.0, length);
  if (std::holds_alternative<Segment>(c)) return s / length;
  const auto& a = std::get<EllipseArc>(c);
  if (a.rx == a.ry) return a.start + s / (a.rx * kDegree);
  // The length grows with the parameter: bisection to the last bit.
  const double t0 = detail::Turn(a.start) * kDegree;
  const double base = ArcLengthTo(a, t0);
  double lo = 0.0, hi = a.sweep * kDegree;
  for (int i = 0; i < 200; ++i) {
    const double m = 0.5 * (lo + hi);
    if (!(m > lo && m < hi)) break;
    if (ArcLengthTo(a, t0 + m) - base < s) {
      lo = m;
    } else {
      hi = m;
    }
  }
  return a.start + 0.5 * (lo + hi) / kDegree;
}

Point PointAtLength(const Curve& c, double s) noexcept {
  return PointAt(c, ParameterAtLength(c, s));
}

Point TangentAtLength(const Curve& c, double s) noexcept {
  return TangentAt(c, ParameterAtLength(c, s));
}

namespace {

// The part of a chain at distance s along it, and the distance along that part in its own
// direction.
struct Along {
  size_t part = 0;
  double s = 0.0;
  bool backward = false;
};

std::optional<Along> AlongChain(const Chain& c, double s) {
  if (!IsUsable(c) || std::isnan(s)) return std::nullopt;
  const std::vector<bool> back = TravelsBackward(c);
  s = std::max(s, 0.0);
  for (size_t i = 0; i < c.parts.size(); ++i) {
    const double length = Length(c.parts[i]);
    if (s <= length || i + 1 == c.parts.size()) {
      s = std::min(s, length);
      return Along{i, back[i] ? length - s : s, back[i]};
    }
    s -= length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Point> PointAtLength(const Chain& c, double s) noexcept {
  const std::optional<Along> at = AlongChain(c, s);
  if (!at) return std::nullopt;
  return PointAtLength(c.parts[at->part], at->s);
}

std::optional<Point> TangentAtLength(const Chain& c, double s) noexcept {
  const std::optional<Along> at = AlongChain(c, s);
  if (!at) return std::nullopt;
  const Point t = TangentAtLength(c.parts[at->part], at->s);
  return at->backward ? -t : t;
}

double Area(const Chain& c) noexcept {
  if (!c.closed || !IsUsable(c)) return 0.0;
  return FanOfChain(c, StartOf(c.parts[0])).area;
}

std::optional<Point> Centroid(const Chain& c) noexcept {
  if (!c.closed || !IsUsable(c)) return std::nullopt;
  const Point r = StartOf(c.parts[0]);
  const Fan f = FanOfChain(c, r);
  if (!(f.area != 0.0)) return std::nullopt;
  const Point g = r + f.moment / f.area;
  if (!IsFinite(g)) return std::nullopt;
  return g;
}

std::optional<Nearest> NearestPoint(const Curve& c, Point p) noexcept {
  if (!IsUsable(c) || !IsFinite(p)) return std::nullopt;
  if (const auto* s = std::get_if<Segment>(&c)) return NearestOnSegment(*s, p);
  return NearestOnArc(std::get<EllipseArc>(c), p);
}

std::optional<Nearest> NearestPoint(const Chain& c, Point p) noexcept {
  if (!IsUsable(c) || !IsFinite(p)) return std::nullopt;
  std::optional<Nearest> best;
  for (size_t i = 0; i < c.parts.size(); ++i) {
    std::optional<Nearest> n = NearestPoint(c.parts[i], p);
    if (n && (!best || n->distance < best->distance)) {
      best = n;
      best->part = i;
    }
  }
  return best;
}

double Distance(Point p, const Curve& c) noexcept {
  const std::optional<Nearest> n = NearestPoint(c, p);
  return n ? n->distance : kNaN;
}

double Distance(Point p, const Chain& c) noexcept {
  const std::optional<Nearest> n = NearestPoint(c, p);
  return n ? n->distance : kNaN;
}

void detail::AddArcBox(Box& box, const EllipseArc& a) noexcept {
  box.Add(PointAt(a, a.start));
  box.Add(PointAt(a, a.start + a.sweep));
  const Axes ax = AxesOf(a);
  const double tx = std::atan2(-a.ry * ax.u.y, a.rx * ax.u.x) / kDegree;
  const double ty = std::atan2(a.ry * ax.u.x, a.rx * ax.u.y) / kDegree;
  for (const double t : {tx, tx + 180.0, ty, ty + 180.0}) {
    if (OnArc(a, t)) box.Add(PointAt(a, t));
  }
}

Box BoxOf(const Curve& c) noexcept {
  Box box;
  if (!IsUsable(c)) return box;
  if (const auto* s = std::get_if<Segment>(&c)) {
    box.Add(s->x1, s->y1);
    box.Add(s->x2, s->y2);
    return box;
  }
  detail::AddArcBox(box, std::get<EllipseArc>(c));
  return box;
}

Box BoxOf(const Chain& c) noexcept {
  Box box;
  if (!IsUsable(c)) return box;
  for (const Curve& p : c.parts) box.Add(BoxOf(p));
  return box;
}

ChainIndex::ChainIndex(const Chain& c) {
  if (!c.closed || !IsUsable(c)) return;
  chain_ = c;
  backward_ = TravelsBackward(c);
  box_ = BoxOf(c);
  tol_ = 1e-9 * SizeOf(box_);
  const size_t n = c.parts.size();
  y0_ = box_.y1 - tol_;
  band_ = std::max((box_.y2 - box_.y1 + 2.0 * tol_) / static_cast<double>(n),
                   std::numeric_limits<double>::min());
  // Each part in the bands its box (grown by the tolerance) reaches: counted, then filed.
  std::vector<std::pair<size_t, size_t>> reach(n);
  first_.assign(n + 2, 0);
  for (size_t i = 0; i < n; ++i) {
    const Box b = BoxOf(c.parts[i]);
    reach[i] = {BandOf(b.y1 - tol_), BandOf(b.y2 + tol_)};
    for (size_t k = reach[i].first; k <= reach[i].second; ++k) ++first_[k + 1];
  }
  for (size_t k = 1; k < first_.size(); ++k) first_[k] += first_[k - 1];
  parts_.resize(first_.back());
  std::vector<size_t> at(first_.begin(), first_.end() - 1);
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = reach[i].first; k <= reach[i].second; ++k) parts_[at[k]++] = i;
  }
}

size_t ChainIndex::BandOf(double y) const noexcept {
  const double b = std::floor((y - y0_) / band_);
  if (!(b > 0.0)) return 0;
  const double last = static_cast<double>(first_.size() - 2);
  return b >= last ? first_.size() - 2 : static_cast<size_t>(b);
}

bool ChainIndex::OnBoundary(Point p) const noexcept {
  const size_t k = BandOf(p.y);
  for (size_t j = first_[k]; j < first_[k + 1]; ++j) {
    const Curve& part = chain_.parts[parts_[j]];
    if (!BoxOf(part).Grown(tol_).Contains(p)) continue;
    if (Distance(p, part) <= tol_) return true;
  }
  return false;
}

int ChainIndex::WindingNumber(Point p) const noexcept {
  if (chain_.parts.empty() || !IsFinite(p) || !box_.Grown(tol_).Contains(p)) return 0;
  if (OnBoundary(p)) return 0;
  const size_t k = BandOf(p.y);
  int w = 0;
  for (size_t j = first_[k]; j < first_[k + 1]; ++j) {
    const size_t i = parts_[j];
    w += Crossings(chain_.parts[i], backward_[i], p);
  }
  return w;
}

bool ChainIndex::Contains(Point p) const noexcept {
  if (chain_.parts.empty() || !IsFinite(p) || !box_.Grown(tol_).Contains(p)) return false;
  return OnBoundary(p) || WindingNumber(p) != 0;
}

int WindingNumber(const Chain& c, Point p) noexcept { return ChainIndex(c).WindingNumber(p); }

bool Contains(const Chain& c, Point p) noexcept { return ChainIndex(c).Contains(p); }

}  // namespace kt53
