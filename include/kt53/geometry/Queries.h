// What a curve or chain is like: its points and tangents along it, its length, the area it
// bounds and its centroid, the nearest point to a given one, its box, and whether it winds
// round a point. A curve's parameter is its own kind's: for a segment the fraction t of the
// way from (x1, y1) to (x2, y2), for an elliptic arc the angle t in degrees of PointAt.
// A chain travels its parts as TravelsBackward says.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "geometry/Box.h"
#include "geometry/Curves.h"
#include "geometry/Point.h"

namespace kt53 {

// True when every value of the curve is finite and it is no mere point: a segment of two
// distinct ends, an arc with rx and ry above 0 and sweep in (0, 360]. The queries and
// operations refuse (empty or NaN results) what is not usable.
bool IsUsable(const Curve& c) noexcept;
bool IsUsable(const Chain& c) noexcept;

// The point at fraction t along s.
constexpr Point PointAt(const Segment& s, double t) noexcept {
  return {s.x1 + (s.x2 - s.x1) * t, s.y1 + (s.y2 - s.y1) * t};
}
// The point at parameter t of c.
Point PointAt(const Curve& c, double t) noexcept;
// The unit tangent at parameter t, in the curve's own direction (counter-clockwise for an
// arc); (0, 0) where there is none.
Point TangentAt(const Curve& c, double t) noexcept;
// The first and last parameter: 0 and 1 for a segment, start and start + sweep for an arc.
double StartParameter(const Curve& c) noexcept;
double EndParameter(const Curve& c) noexcept;
// The parameter of the point of c nearest to p (within its range).
double ParameterOf(const Curve& c, Point p) noexcept;

// The length of a curve: exact for segments and circular arcs, an ellipse's by Legendre's
// incomplete elliptic integral of the second kind (to about 1e-15 relative). NaN when the
// curve is not usable.
double Length(const Curve& c) noexcept;
// The sum of the parts' lengths.
double Length(const Chain& c) noexcept;
// The parameter at distance s along c from its start, s clamped to [0, Length(c)].
double ParameterAtLength(const Curve& c, double s) noexcept;
// The point and the unit tangent at distance s along c.
Point PointAtLength(const Curve& c, double s) noexcept;
Point TangentAtLength(const Curve& c, double s) noexcept;
// The point and the unit tangent in the direction of travel at distance s along a chain
// (clamped to its length); nullopt for an empty or unusable chain.
std::optional<Point> PointAtLength(const Chain& c, double s) noexcept;
std::optional<Point> TangentAtLength(const Chain& c, double s) noexcept;

// The signed area a closed chain bounds: counter-clockwise positive, an arc's part by the
// exact area of its elliptic sector. 0 for an open or unusable chain.
double Area(const Chain& c) noexcept;
// The centroid of the region a closed chain bounds, in closed form for elliptic sectors;
// nullopt for an open or unusable chain and for one that bounds no area.
std::optional<Point> Centroid(const Chain& c) noexcept;

// The point of a curve or chain nearest to a given point.
struct Nearest {
  Point point;             // on the curve
  double distance = 0.0;   // from the given point
  double parameter = 0.0;  // of point on its curve
  size_t part = 0;         // for a chain, the part it lies on
};
// Exact in closed form for segments and circles; for an ellipse, among the feet of the
// normals through p (the roots of a quartic) and the arc's ends. nullopt when c is not usable
// or p is not finite.
std::optional<Nearest> NearestPoint(const Curve& c, Point p) noexcept;
std::optional<Nearest> NearestPoint(const Chain& c, Point p) noexcept;
// The distance from p to c; NaN when nullopt would be the nearest point.
double Distance(Point p, const Curve& c) noexcept;
double Distance(Point p, const Chain& c) noexcept;

// The smallest box holding the curve or chain (an arc by its true extremes); empty when not
// usable.
Box BoxOf(const Curve& c) noexcept;
Box BoxOf(const Chain& c) noexcept;

// How many times a closed chain winds counter-clockwise round p (negative for clockwise); 0
// for an open or unusable chain, and for a point within 1e-9 of the chain's size of it.
int WindingNumber(const Chain& c, Point p) noexcept;
// True when p lies inside a closed chain (its winding number is not 0) or on it (within 1e-9
// of the chain's size).
bool Contains(const Chain& c, Point p) noexcept;

// A closed chain prepared for many points: WindingNumber and Contains as above, each point
// trying only the parts that reach its height (the parts are filed in horizontal bands, as
// many as there are parts), so that n points cost about n times the parts a horizontal line
// through them crosses. An open or unusable chain holds no point.
class ChainIndex {
 public:
  explicit ChainIndex(const Chain& c);
  int WindingNumber(Point p) const noexcept;
  bool Contains(Point p) const noexcept;

 private:
  size_t BandOf(double y) const noexcept;
  bool OnBoundary(Point p) const noexcept;

  Chain chain_;
  std::vector<bool> backward_;
  Box box_;
  double tol_ = 0.0, y0_ = 0.0, band_ = 1.0;
  std::vector<size_t> first_;  // band k's parts are parts_[first_[k], first_[k + 1])
  std::vector<size_t> parts_;
};

}  // namespace kt53
