// Between the drawing and the geometry layer (geometry/Geometry.h): the curves each record
// draws, a polyline as a chain, curves and chains added back with the builders, and entities
// picked by a window, a fence or a closed chain, all from each entity's shapes
// (exchange/Shapes.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "exchange/Bounds.h"
#include "exchange/JwwGaibu.h"
#include "exchange/Shapes.h"
#include "exchange/Toolkit.h"
#include "geometry/Geometry.h"

namespace kt53 {

// The curves of shapes: a line's segment; a circle's or an arc's elliptic arc, any
// flattening and tilt; a solid's outline (a polygon's sides, or the one segment of a band; an
// ellipse whole; a sector's arc and the two radii; a chord's arc and the chord; a ring's two
// arcs with the two radial sides of a part ring). Points, marks, texts and block placements
// have none; nor has an undrawable record.
std::vector<Curve> CurvesOf(const Shapes& s);
template <detail::KindRecord R>
std::vector<Curve> CurvesOf(const R& e) {
  return CurvesOf(ShapesOf(e));
}

// Polyline crv (kt53::PolylineOf) as a chain of segments, closed as it is; no parts when
// there is no such polyline.
Chain ChainOf(const TJGdata& jg, int32_t crv);

// Adds c with attributes at: a segment as a line, a whole circle as a circle, any other arc
// (elliptic, tilted, part) as an arc. False, adding nothing, when c is not usable (IsUsable)
// or its radius is too small for a builder (1e-10 or less).
bool AddCurve(TJGdata& jg, const TJwwEntAttr& at, const Curve& c);
// Adds a chain: each run of segments as one polyline (closed when the whole chain is and has
// only segments), each arc on its own. False, adding nothing, when a part is not usable.
bool AddChain(TJGdata& jg, const TJwwEntAttr& at, const Chain& c);

// How a window picks.
enum class WindowPick {
  Inside,    // entities whose extent lies wholly in the window
  Crossing,  // those, and entities that have some point of their shapes in it
};

// The live entities a window picks, in drawing order. An entity's shapes count by their
// outline: its curves, a text by its box, a point, mark or block placement by its point. An
// empty window picks nothing.
std::vector<EntityRef> SelectByWindow(const TJGdata& jg, const Box& window, WindowPick pick);
// The live entities whose outline meets the fence (a polyline through the points), in
// drawing order; nothing for a fence of fewer than two points or with a point not finite.
std::vector<EntityRef> SelectByFence(const TJGdata& jg, std::span<const Point> fence);
// The live entities whose outline lies inside a closed chain and does not meet it, in drawing
// order; nothing for an open or unusable chain.
std::vector<EntityRef> SelectInside(const TJGdata& jg, const Chain& boundary);

}  // namespace kt53
