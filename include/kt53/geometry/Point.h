// Points of the plane, which double as 2D vectors: sums, differences, scaling, dot and cross
// products, length, unit vector, perpendicular, rotation and direction. Angles are in
// degrees, counter-clockwise from the x axis, as everywhere in the exchange format.
#pragma once

#include <cmath>

namespace kt53 {

// A point of the plane, or the vector from the origin to it.
struct Point {
  double x = 0.0;
  double y = 0.0;

  friend constexpr bool operator==(const Point&, const Point&) = default;
};

constexpr Point operator+(Point a, Point b) noexcept { return {a.x + b.x, a.y + b.y}; }
constexpr Point operator-(Point a, Point b) noexcept { return {a.x - b.x, a.y - b.y}; }
constexpr Point operator-(Point a) noexcept { return {-a.x, -a.y}; }
constexpr Point operator*(Point a, double k) noexcept { return {a.x * k, a.y * k}; }
constexpr Point operator*(double k, Point a) noexcept { return {a.x * k, a.y * k}; }
constexpr Point operator/(Point a, double k) noexcept { return {a.x / k, a.y / k}; }
constexpr Point& operator+=(Point& a, Point b) noexcept { return a = a + b; }
constexpr Point& operator-=(Point& a, Point b) noexcept { return a = a - b; }
constexpr Point& operator*=(Point& a, double k) noexcept { return a = a * k; }

// a.x b.x + a.y b.y (named apart from Dot, the shape of exchange/Shapes.h).
constexpr double DotProduct(Point a, Point b) noexcept { return a.x * b.x + a.y * b.y; }
// a.x b.y - a.y b.x: positive when b lies counter-clockwise of a. Rounded, so that its sign
// can be wrong for vectors nearly parallel: Orient (geometry/Predicates.h) decides it exactly.
constexpr double CrossProduct(Point a, Point b) noexcept { return a.x * b.y - a.y * b.x; }
// The vector's length, without overflow or underflow in between.
inline double Length(Point a) noexcept { return std::hypot(a.x, a.y); }
// The distance between two points.
inline double Distance(Point a, Point b) noexcept { return Length(a - b); }
// a turned a quarter turn counter-clockwise.
constexpr Point Perp(Point a) noexcept { return {-a.y, a.x}; }
// a / |a|; the zero vector (and a vector that is not finite) gives (0, 0).
Point Unit(Point a) noexcept;
// a turned counter-clockwise by degrees about the origin, or about centre.
Point Rotate(Point a, double degrees) noexcept;
Point Rotate(Point a, double degrees, Point centre) noexcept;
// The direction of a in degrees, in (-180, 180]; 0 for the zero vector.
double Angle(Point a) noexcept;
// The unit vector at degrees.
Point Direction(double degrees) noexcept;
// The point a fraction t of the way from a to b.
constexpr Point Lerp(Point a, Point b, double t) noexcept { return a + (b - a) * t; }
// True when both coordinates are finite.
inline bool IsFinite(Point a) noexcept { return std::isfinite(a.x) && std::isfinite(a.y); }

}  // namespace kt53
