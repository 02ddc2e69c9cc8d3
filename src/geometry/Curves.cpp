// Points as vectors and the curves' own small functions. Angles are reduced to one turn
// before they become radians, so that a huge angle keeps its exact remainder.
#include "geometry/Curves.h"

#include <cmath>

#include "geometry/Angles.h"

namespace kt53 {

constexpr double kDegree = detail::kDegreeInRadians;
using detail::Turn;

Point Unit(Point a) noexcept {
  const double n = Length(a);
  if (!(n > 0.0) || !std::isfinite(n)) return {};
  return a / n;
}

Point Direction(double degrees) noexcept {
  const double r = Turn(degrees) * kDegree;
  return {std::cos(r), std::sin(r)};
}

Point Rotate(Point a, double degrees) noexcept {
  const Point d = Direction(degrees);
  return {a.x * d.x - a.y * d.y, a.x * d.y + a.y * d.x};
}

Point Rotate(Point a, double degrees, Point centre) noexcept {
  return centre + Rotate(a - centre, degrees);
}

double Angle(Point a) noexcept {
  if (a.x == 0.0 && a.y == 0.0) return 0.0;
  const double d = std::atan2(a.y, a.x) / kDegree;
  return d <= -180.0 ? 180.0 : d;
}

Point PointAt(const EllipseArc& a, double t) noexcept {
  const double r = Turn(t) * kDegree, k = a.tilt * kDegree;
  const double ex = a.rx * std::cos(r), ey = a.ry * std::sin(r);
  const double ck = std::cos(k), sk = std::sin(k);
  return {a.cx + ex * ck - ey * sk, a.cy + ex * sk + ey * ck};
}

bool OnArc(const EllipseArc& a, double t) noexcept {
  return a.whole() || Turn(Turn(t) - a.start) <= a.sweep;
}

Point StartOf(const Curve& c) noexcept {
  if (const auto* s = std::get_if<Segment>(&c)) return {s->x1, s->y1};
  const auto& a = std::get<EllipseArc>(c);
  return PointAt(a, a.start);
}

Point EndOf(const Curve& c) noexcept {
  if (const auto* s = std::get_if<Segment>(&c)) return {s->x2, s->y2};
  const auto& a = std::get<EllipseArc>(c);
  return PointAt(a, a.start + a.sweep);
}

std::vector<bool> TravelsBackward(const Chain& c) {
  const size_t n = c.parts.size();
  std::vector<bool> back(n, false);
  if (n < 2) return back;
  // The first part: entered at the end farther from the second part. A closed chain of two
  // parts has both ends of each at the other, and which is nearer is a matter of rounding
  // (an arc's computed end is not its neighbour's exact point): the first keeps its own way.
  if (!(c.closed && n == 2)) {
    const Point s = StartOf(c.parts[0]), e = EndOf(c.parts[0]);
    const Point s1 = StartOf(c.parts[1]), e1 = EndOf(c.parts[1]);
    const double ds = std::fmin(Distance(s, s1), Distance(s, e1));
    const double de = std::fmin(Distance(e, s1), Distance(e, e1));
    back[0] = ds < de;
  }
  Point at = back[0] ? StartOf(c.parts[0]) : EndOf(c.parts[0]);
  for (size_t i = 1; i < n; ++i) {
    const Point s = StartOf(c.parts[i]), e = EndOf(c.parts[i]);
    back[i] = Distance(e, at) < Distance(s, at);
    at = back[i] ? s : e;
  }
  return back;
}

}  // namespace kt53
