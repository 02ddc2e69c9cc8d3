// What tools build from curves: offsets, trims and extensions to a boundary, breaks, fillets
// and chamfers. Every function refuses what it cannot do (input that is not finite, a radius
// or distance that does not fit, a degenerate figure) with an empty result or nullopt, never
// a wrong figure. Segments, circles and circular arcs are treated exactly; elliptic arcs are
// offset within a tolerance and are not filleted.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "geometry/Curves.h"
#include "geometry/Point.h"

namespace kt53 {

// The default tolerance of an offset's elliptic arcs, as a fraction of the figure's size
// (its bounding box's diagonal plus |d|).
inline constexpr double kOffsetTolerance = 1e-6;

// How Offset works.
struct OffsetOptions {
  // The largest distance between an elliptic arc's exact offset and the circular arcs that
  // stand for it; 0 for kOffsetTolerance of the figure's size.
  double tolerance = 0.0;
  // Convex corners between two segments as the moved segments carried on to where they meet
  // (cut straight across where that lies more than 10 |d| from the corner), not round: a
  // polyline's offset stays a polyline.
  bool sharp_corners = false;
};

// What an offset command draws at distance d to the left of c's travel (d < 0: to the right).
// Segments move parallel, arcs and circles keep their centres; convex corners get round
// joins about the corner; the loops where the moved parts cross are removed, so that every
// point is |d| from c and no part crosses another. An arc whose radius is used up goes with
// the loops. A closed chain gives closed chains (one or more, or none when d uses it up), an
// open one open chains (and a closed one where it all but closes on itself). Elliptic arcs
// come back as circular arcs within the tolerance of their exact offset (biarcs fitted to the
// ellipse between its vertices and halved until each lies within it, checked at eight points
// of each). Empty when d is 0 or anything is not finite.
// Each chain is checked before it comes back: one with a point (of nine along each part)
// that lies nearer to c than |d| less 4e-8 of the figure's size (its bounding box's diagonal
// plus |d|) is left out whole, so that what comes back may lack a chain but never shows a
// wrong one. That happens only in rare figures where an arc whose radius |d| uses up lies
// between other arcs; a closed figure's offset then comes back without that loop (empty
// when it was the only one).
std::vector<Chain> Offset(const Chain& c, double d, const OffsetOptions& options);
std::vector<Chain> Offset(const Chain& c, double d);
// The offset of one curve: a whole circle or ellipse counts as closed.
std::vector<Chain> Offset(const Curve& c, double d);

// c cut back to the boundaries: the piece between its crossings with them that holds the
// point of c nearest to keep. c as it is when it crosses none; nullopt when an input is not
// finite.
std::optional<Curve> Trim(const Curve& c, std::span<const Curve> boundaries, Point keep);
// c lengthened at the end nearer to `end` along its own line, circle or ellipse until it meets
// the first boundary there; nullopt when it meets none (or c is a whole circle or ellipse).
std::optional<Curve> Extend(const Curve& c, std::span<const Curve> boundaries, Point end);
// c cut at each point that lies on it (within 1e-9 of its size), the pieces in order along c.
// A whole circle or ellipse is cut into arcs between the points (one point: one arc from it
// round to it). c alone when no point lies inside it.
std::vector<Curve> BreakAt(const Curve& c, std::span<const Point> points);

// A piece of BreakAtCrossings: part of curves[source].
struct BrokenCurve {
  Curve curve;
  size_t source = 0;
};
// Every curve cut wherever it crosses or touches another, in O((n + k) log n) for k
// crossings; the pieces of each curve in order along it, the curves in the order given.
std::vector<BrokenCurve> BreakAtCrossings(std::span<const Curve> curves);

// A fillet: the tangent arc of the given radius from first to second, and the two curves
// trimmed to its tangent points.
struct FilletResult {
  Curve first;
  EllipseArc arc;
  Curve second;
};
// The fillet between two segments or circular arcs (circles among them). Its tangent points
// lie on the curves as given (no extension); each curve keeps the side of its end farther
// from the corner (their shared end, else their crossing or nearest approach), and a whole
// circle comes back whole, starting at its tangent point. Where several fillets fit, the one
// whose tangent points lie nearest to the corner. nullopt when none fits (radius too large,
// parallel or tangent curves, an elliptic arc, input not finite).
std::optional<FilletResult> Fillet(const Curve& first, const Curve& second, double radius);

// A chamfer: the segment cutting the corner and the two segments trimmed to it.
struct ChamferResult {
  Segment first;
  Segment chamfer;
  Segment second;
};
// The chamfer between two segments whose lines meet: its ends at distances d1 and d2 from the
// corner where the lines meet, on the first and second segment as given; each keeps the side
// of its end farther from the corner. nullopt when the lines are parallel, a distance is not
// positive, or an end would fall off its segment.
std::optional<ChamferResult> Chamfer(const Segment& first, const Segment& second, double d1,
                                     double d2);

// A chain with its corners rounded.
struct FilletedChain {
  Chain chain;
  size_t rounded = 0;  // corners that got a fillet
  size_t left = 0;     // corners where none fits, left sharp
};
// Every corner of c (where two parts meet at an angle; for a closed chain the last with the
// first too) rounded with radius, in order of travel; a corner where the fillet does not fit
// between its neighbours' fillets stays as it is. Empty when radius is not positive and
// finite.
FilletedChain FilletCorners(const Chain& c, double radius);

}  // namespace kt53
