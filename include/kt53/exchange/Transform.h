// Moving, turning, scaling and mirroring entities. kt53::Affine is a 2D affine map; each kind's
// record is mapped by it exactly for every similarity (translation, rotation, uniform scale,
// mirror, and what they compose to), so that the record's shapes (exchange/Shapes.h) are the
// mapped shapes of the record before. What a record cannot hold is reported, never
// approximated, and what is reported done reaches the answer: a record that the whole-drawing
// output would drop after the map (a line shrunk to a point, an ellipse flattened to a
// segment) is refused and left as it was. Angles are in degrees, counter-clockwise.
#pragma once

#include <concepts>
#include <cstdint>
#include <utility>
#include <vector>

#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "exchange/Toolkit.h"
#include "exchange/ToolkitTypes.h"

namespace kt53 {

// (x, y) -> (a x + b y + c, d x + e y + f). The default map is the identity.
struct Affine {
  double a = 1.0, b = 0.0, c = 0.0;
  double d = 0.0, e = 1.0, f = 0.0;

  // Moves by (dx, dy).
  static Affine Translate(double dx, double dy) noexcept;
  // Turns by degrees about (cx, cy); multiples of 90 degrees are exact.
  static Affine Rotate(double degrees, double cx = 0.0, double cy = 0.0) noexcept;
  // Scales by s about (cx, cy).
  static Affine Scale(double s, double cx = 0.0, double cy = 0.0) noexcept;
  // Mirrors about the line through (x1, y1) and (x2, y2), however near or far apart they are;
  // the identity when they coincide (or a coordinate is not finite).
  static Affine Mirror(double x1, double y1, double x2, double y2) noexcept;

  // The map that applies this one, then next.
  Affine Then(const Affine& next) const noexcept;
  // The map that undoes this one, also for scales of 1e-200 or 1e200; the identity when it has
  // none that doubles can hold (it flattens the plane, or its values are not finite).
  Affine Inverse() const noexcept;
  // The point p mapped.
  Point Apply(Point p) const noexcept;
  // The vector (x, y) mapped by the linear part alone.
  Point ApplyVector(double x, double y) const noexcept;
  // True when the map keeps every shape's form: it only moves, turns, scales uniformly and
  // perhaps mirrors (within a relative 1e-12).
  bool IsSimilarity() const noexcept;
  // True when the map reverses the sense of rotation.
  bool Mirrors() const noexcept;
  // True when all six numbers are finite; a map that is not (Rotate(NaN), Scale(inf)) leaves
  // every record as it was, reported NotFinite.
  bool IsFinite() const noexcept;
};

// What became of one record.
enum class TransformStatus : uint8_t {
  Done,         // mapped exactly
  NotSimilar,   // the record cannot hold what the map makes of it: it is unchanged
  BlockTurned,  // a block placement moved with its point; its turn, scale or mirror is lost
  NotFinite,    // the map, or a value it makes (or one already there), is not finite: the
                // record is unchanged
};

// Each kind's record mapped by m. Lines, points and solids of corner points take any affine
// map, arcs and round solids any that does not flatten the plane (the image of an ellipse is
// an ellipse, with its own tilt and flattening; a whole one stays whole, its angles kept);
// circles, texts, marks and dimensions take a similarity. A negative radius stays negative:
// the whole-drawing output sends it as the positive radius turned half a turn. Under a mirror
// an arc or round solid keeps its outline with its angles swapped and negated (it still runs
// counter-clockwise), a text stays readable with its base line where its box's top edge was,
// and a mark's angle is mirrored. A text or dimension text scaled takes the free style (cn 0)
// so that its own sizes go out with it. A mark's scale is the symbol's, not a length, and
// stays.
TransformStatus TransformRecord(TJwwEntLine& e, const Affine& m) noexcept;
TransformStatus TransformRecord(TJwwEntCircle& e, const Affine& m) noexcept;
TransformStatus TransformRecord(TJwwEntArc& e, const Affine& m) noexcept;
TransformStatus TransformRecord(TJwwEntText& e, const Affine& m) noexcept;
TransformStatus TransformRecord(TJwwEntPnt& e, const Affine& m) noexcept;
TransformStatus TransformRecord(TJwwEntMark& e, const Affine& m) noexcept;
TransformStatus TransformRecord(TJwwEntDim& e, const Affine& m) noexcept;
TransformStatus TransformRecord(TJwwEntBlk& e, const Affine& m) noexcept;
TransformStatus TransformRecord(TJwwEntSld2& e, const Affine& m) noexcept;
TransformStatus TransformRecord(TJwwEntSld3& e, const Affine& m) noexcept;
TransformStatus TransformRecord(TJwwEntSld4& e, const Affine& m) noexcept;
TransformStatus TransformRecord(TJwwEntSldC& e, const Affine& m) noexcept;
TransformStatus TransformRecord(TJwwEntSldD& e, const Affine& m) noexcept;

// Every kind's record can be mapped: a kind added to the table without it fails here.
static_assert(
    [] {
      bool all = true;
      ForEachKind([&](auto k) {
        all = all && requires(Record<decltype(k)::value> & r, const Affine& m) {
          { TransformRecord(r, m) } -> std::same_as<TransformStatus>;
        };
      });
      return all;
    }(),
    "every kind's record has a TransformRecord");

// What Transform did: how many entities it mapped exactly (each of them reaches the answer),
// and the index positions of the others: refused (unchanged), notFinite (unchanged) and every
// block placement, apart, since the answer never carries one: moved with its point in memory
// (any turn, scale or mirror lost) unless the map is not finite.
struct TransformReport {
  int32_t done = 0;
  std::vector<int32_t> refused;
  std::vector<int32_t> blocks;
  std::vector<int32_t> notFinite;

  // True when every entity was mapped exactly and reaches the answer.
  bool exact() const noexcept { return refused.empty() && blocks.empty() && notFinite.empty(); }
};

namespace detail {
void Count(TransformReport& r, TransformStatus s, EntityRef ref);
}  // namespace detail

// Maps every live entity for which pick(EntityRef, const record&) is true. Polyline numbers,
// attributes and the entity index stay as they are.
template <typename F>
TransformReport TransformIf(TJGdata& jg, const Affine& m, F&& pick) {
  TransformReport report;
  ForEachEntity(jg, [&](EntityRef ref, auto& rec) {
    if (pick(ref, std::as_const(rec))) detail::Count(report, TransformRecord(rec, m), ref);
  });
  return report;
}

// Maps every live entity of the drawing.
TransformReport Transform(TJGdata& jg, const Affine& m);

}  // namespace kt53
