// Fillets and chamfers. A fillet's centre lies at the radius from both curves, on the same
// side of each as travelled through the corner: it is found where the two curves' lines or
// circles, moved by the radius to that side, meet (Intersections), and kept only when both
// tangent points fall on the curves as given.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "geometry/Constructions.h"
#include "geometry/CurveParts.h"
#include "geometry/Geometry.h"
#include "geometry/Pieces.h"

namespace kt53 {
namespace {

using detail::Piece;
constexpr double kDegrees = 180.0 / std::numbers::pi;

// The line or whole circle a piece lies on, in its direction; a line as a segment reaching
// `reach` past both ends.
Piece Carrier(const Piece& p, double reach) {
  if (!p.arc) {
    const Point u = Unit(p.b - p.a);
    return detail::SegmentPiece(p.a - u * reach, p.b + u * reach);
  }
  return detail::ArcPiece(p.c, p.r, p.a0, p.sweep >= 0 ? detail::kTwoPi : -detail::kTwoPi);
}

// The foot of q on the piece's line or circle.
Point Foot(const Piece& p, Point q) {
  if (p.arc) return p.c + Unit(q - p.c) * p.r;
  const Point v = p.b - p.a;
  return p.a + v * (DotProduct(q - p.a, v) / DotProduct(v, v));
}

// The part of c (in its own direction) from the end travelled first to position t, or from t
// to the last: what is kept of a curve ending at, or starting from, a tangent point.
Curve Kept(const Curve& c, bool back, bool before, Point at) {
  if (detail::IsWhole(c)) {
    // A whole circle stays whole, starting at the point.
    EllipseArc e = std::get<EllipseArc>(c);
    e.start = detail::Turn(ParameterOf(c, at));
    return e;
  }
  const double t = std::clamp(detail::PositionOf(c, at), 0.0, 1.0);
  // Travelled backward, "before" the point in travel is after it in c's own direction.
  if (before != back) return detail::PartOf(c, 0.0, t, StartOf(c), at);
  return detail::PartOf(c, t, 1.0, at, EndOf(c));
}

struct Choice {
  double score = std::numeric_limits<double>::infinity();
  Point centre, t1, t2;
  double sweep = 0.0;  // radians, signed
  bool first_back = false, second_back = false;
};

double Scale(const Curve& a, const Curve& b, double radius, Point corner) {
  return detail::SizeOf(a) + detail::SizeOf(b) + radius + Distance(corner, StartOf(a)) +
         Distance(corner, StartOf(b));
}

// The directions a curve may be travelled in: toward the corner (into it) or away from it;
// both for a whole circle.
std::vector<bool> Directions(const Curve& c, Point corner, bool into) {
  if (detail::IsWhole(c)) return {false, true};
  const double to_start = Distance(StartOf(c), corner), to_end = Distance(EndOf(c), corner);
  // Into the corner: forward when the end is the nearer; away: when the start is.
  return {into ? to_end > to_start : to_start > to_end};
}

std::optional<FilletResult> FilletAt(const Curve& first, const Curve& second, double radius,
                                     Point corner) {
  const double scale = Scale(first, second, radius, corner);
  if (!std::isfinite(scale)) return std::nullopt;
  const double tolerance = 1e-9 * scale;
  Choice best;
  for (const bool fb : Directions(first, corner, true)) {
    const std::optional<Piece> f = detail::PieceOf(first, fb);
    if (!f) return std::nullopt;
    for (const bool sb : Directions(second, corner, false)) {
      const std::optional<Piece> s = detail::PieceOf(second, sb);
      if (!s) return std::nullopt;
      for (const double side : {1.0, -1.0}) {
        const std::optional<Piece> cf = detail::Moved(Carrier(*f, 4 * scale), side * radius);
        const std::optional<Piece> cs = detail::Moved(Carrier(*s, 4 * scale), side * radius);
        if (!cf || !cs) continue;
        for (const Point& c : Intersections(detail::CurveOf(*cf), detail::CurveOf(*cs))) {
          const Point t1 = Foot(*f, c), t2 = Foot(*s, c);
          if (detail::DistanceTo(*f, t1) > tolerance || detail::DistanceTo(*s, t2) > tolerance) {
            continue;
          }
          // Something of each curve must be left beside the fillet, on the far side of the
          // corner: the tangent points lie between the corner and the far ends.
          if (!detail::IsWhole(first) &&
              (Distance(t1, f->a) <= tolerance ||
               detail::FractionOf(*f, t1) > detail::FractionOf(*f, corner) + 1e-9)) {
            continue;
          }
          if (!detail::IsWhole(second) &&
              (Distance(t2, s->b) <= tolerance ||
               detail::FractionOf(*s, t2) < detail::FractionOf(*s, corner) - 1e-9)) {
            continue;
          }
          double sweep = detail::TurnAngle(t1 - c, t2 - c);
          if (side > 0 && sweep < 0) sweep += detail::kTwoPi;
          if (side < 0 && sweep > 0) sweep -= detail::kTwoPi;
          if (std::fabs(sweep) * radius <= tolerance || std::fabs(sweep) >= detail::kTwoPi - 1e-9) {
            continue;
          }
          const double score = Distance(t1, corner) + Distance(t2, corner);
          if (score < best.score) best = {score, c, t1, t2, sweep, fb, sb};
        }
      }
    }
  }
  if (!std::isfinite(best.score)) return std::nullopt;
  const Point from = best.sweep > 0 ? best.t1 : best.t2;
  EllipseArc arc = CircleOf(best.centre, radius, detail::Turn(Angle(from - best.centre)),
                            std::fabs(best.sweep) * kDegrees);
  return FilletResult{Kept(first, best.first_back, true, best.t1), arc,
                      Kept(second, best.second_back, false, best.t2)};
}

bool Usable(const Curve& c) { return IsUsable(c) && detail::PieceOf(c, false).has_value(); }

// Where two curves make their corner: their shared end, else their crossing nearest to an end
// of first, else the middle of their nearest approach.
std::optional<Point> CornerOf(const Curve& first, const Curve& second) {
  const double tolerance = 1e-9 * (detail::SizeOf(first) + detail::SizeOf(second));
  std::vector<Point> first_ends, second_ends;
  if (!detail::IsWhole(first)) first_ends = {StartOf(first), EndOf(first)};
  if (!detail::IsWhole(second)) second_ends = {StartOf(second), EndOf(second)};
  for (const Point& p : first_ends) {
    for (const Point& q : second_ends) {
      if (Distance(p, q) <= tolerance) return Lerp(p, q, 0.5);
    }
  }
  const std::vector<Point> crossings = Intersections(first, second);
  if (!crossings.empty()) {
    const auto to_ends = [&](Point p) {
      double d = first_ends.empty() ? 0.0 : std::numeric_limits<double>::infinity();
      for (const Point& e : first_ends) d = std::min(d, Distance(p, e));
      return d;
    };
    return *std::min_element(crossings.begin(), crossings.end(),
                             [&](Point a, Point b) { return to_ends(a) < to_ends(b); });
  }
  const Piece f = *detail::PieceOf(first, false), s = *detail::PieceOf(second, false);
  std::optional<Point> corner;
  double best = std::numeric_limits<double>::infinity();
  const auto consider = [&](Point p, const Piece& other) {
    const Point q = other.At(detail::FractionOf(other, p));
    if (Distance(p, q) < best) best = Distance(p, q), corner = Lerp(p, q, 0.5);
  };
  for (const Point& p : first_ends) consider(p, s);
  for (const Point& p : second_ends) consider(p, f);
  if (!corner) {
    // Two whole circles: along the line of their centres.
    const Point a = f.c + Unit(s.c - f.c) * f.r, b = s.c + Unit(f.c - s.c) * s.r;
    corner = Lerp(a, b, 0.5);
  }
  return corner;
}

}  // namespace

std::optional<FilletResult> Fillet(const Curve& first, const Curve& second, double radius) {
  if (!(radius > 0) || !std::isfinite(radius) || !Usable(first) || !Usable(second)) {
    return std::nullopt;
  }
  const std::optional<Point> corner = CornerOf(first, second);
  if (!corner || !IsFinite(*corner)) return std::nullopt;
  return FilletAt(first, second, radius, *corner);
}

std::optional<ChamferResult> Chamfer(const Segment& first, const Segment& second, double d1,
                                     double d2) {
  if (!(d1 > 0) || !(d2 > 0) || !std::isfinite(d1) || !std::isfinite(d2) || !IsUsable(first) ||
      !IsUsable(second)) {
    return std::nullopt;
  }
  const Piece f = *detail::PieceOf(first, false), s = *detail::PieceOf(second, false);
  const double reach =
      4 * (detail::SizeOf(first) + detail::SizeOf(second) + d1 + d2 + Distance(f.a, s.a));
  const std::vector<Point> meet =
      Intersections(detail::CurveOf(Carrier(f, reach)), detail::CurveOf(Carrier(s, reach)));
  if (meet.size() != 1) return std::nullopt;  // parallel, or one line
  const Point corner = meet.front();
  // Each keeps the side of its end farther from the corner.
  const auto cut = [&](const Piece& p, double along) -> std::optional<std::pair<Point, bool>> {
    const bool far_is_start = Distance(p.a, corner) >= Distance(p.b, corner);
    const Point far = far_is_start ? p.a : p.b;
    const Point at = corner + Unit(far - corner) * along;
    const double tolerance = 1e-9 * reach;
    if (Distance(far, corner) - along <= tolerance || detail::DistanceTo(p, at) > tolerance) {
      return std::nullopt;
    }
    return std::pair{at, far_is_start};
  };
  const auto a = cut(f, d1), b = cut(s, d2);
  if (!a || !b) return std::nullopt;
  const Segment kept_first = a->second ? SegmentOf(f.a, a->first) : SegmentOf(a->first, f.b);
  const Segment kept_second = b->second ? SegmentOf(s.a, b->first) : SegmentOf(b->first, s.b);
  return ChamferResult{kept_first, SegmentOf(a->first, b->first), kept_second};
}

FilletedChain FilletCorners(const Chain& c, double radius) {
  if (!(radius > 0) || !std::isfinite(radius)) return {};
  FilletedChain out;
  std::vector<Curve> parts = c.parts;
  const size_t n = parts.size();
  const std::vector<bool> back = TravelsBackward(c);
  std::vector<std::optional<EllipseArc>> arcs(n);
  const size_t corners = c.closed && n > 1 ? n : (n == 0 ? 0 : n - 1);
  for (size_t i = 0; i < corners; ++i) {
    const size_t j = (i + 1) % n;
    const std::optional<Piece> p = detail::PieceOf(parts[i], back[i]);
    const std::optional<Piece> q = detail::PieceOf(parts[j], back[j]);
    if (!p || !q) {
      ++out.left;
      continue;
    }
    // Where the parts meet smoothly there is no corner.
    if (std::fabs(detail::TurnAngle(p->TangentAt(1.0), q->TangentAt(0.0))) <= 1e-9) continue;
    const std::optional<FilletResult> f = FilletAt(parts[i], parts[j], radius, p->b);
    if (!f) {
      ++out.left;
      continue;
    }
    parts[i] = f->first;
    parts[j] = f->second;
    arcs[i] = f->arc;
    ++out.rounded;
  }
  out.chain.closed = c.closed;
  for (size_t i = 0; i < n; ++i) {
    out.chain.parts.push_back(parts[i]);
    if (arcs[i]) out.chain.parts.push_back(*arcs[i]);
  }
  return out;
}

}  // namespace kt53
