// Axis-parallel boxes: the extent of curves, of drawings and of selection windows.
#pragma once

#include <cmath>
#include <limits>

#include "geometry/Point.h"

namespace kt53 {

// An axis-parallel box from (x1, y1) to (x2, y2). A default box is empty: it holds no point,
// and its corners are infinities, so that an empty drawing never passes for one at (0, 0).
struct Box {
  double x1 = std::numeric_limits<double>::infinity();
  double y1 = std::numeric_limits<double>::infinity();
  double x2 = -std::numeric_limits<double>::infinity();
  double y2 = -std::numeric_limits<double>::infinity();

  // True when no point was added.
  bool empty() const noexcept { return !(x1 <= x2 && y1 <= y2); }
  // Grows the box to hold (x, y); a point with a value that is not finite is passed over.
  void Add(double x, double y) noexcept {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    x1 = std::fmin(x1, x);
    y1 = std::fmin(y1, y);
    x2 = std::fmax(x2, x);
    y2 = std::fmax(y2, y);
  }
  // Grows the box to hold b; an empty b changes nothing.
  void Add(const Box& b) noexcept {
    if (b.empty()) return;
    Add(b.x1, b.y1);
    Add(b.x2, b.y2);
  }
  void Add(Point p) noexcept { Add(p.x, p.y); }
  // True when p lies in the box or on its edge.
  bool Contains(Point p) const noexcept { return x1 <= p.x && p.x <= x2 && y1 <= p.y && p.y <= y2; }
  // True when b lies wholly in the box (edges included); false for an empty b.
  bool Contains(const Box& b) const noexcept {
    return !b.empty() && x1 <= b.x1 && b.x2 <= x2 && y1 <= b.y1 && b.y2 <= y2;
  }
  // True when the two boxes share a point (edges included).
  bool Overlaps(const Box& b) const noexcept {
    return x1 <= b.x2 && b.x1 <= x2 && y1 <= b.y2 && b.y1 <= y2;
  }
  // The box grown by d on every side; an empty box stays empty.
  Box Grown(double d) const noexcept {
    if (empty()) return *this;
    return {x1 - d, y1 - d, x2 + d, y2 + d};
  }
};

}  // namespace kt53
