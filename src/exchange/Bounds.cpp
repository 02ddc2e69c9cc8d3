// Bounding boxes, from each kind's shapes; an arc's box is the geometry layer's.
#include "exchange/Bounds.h"

#include "geometry/ArcBox.h"

namespace kt53 {

namespace {

void AddRegion(Box& box, const Region& g) {
  switch (g.kind) {
    case RegionKind::Polygon:
      for (int32_t k = 0; k < g.count; ++k) {
        box.Add(g.corners[static_cast<size_t>(k)].x, g.corners[static_cast<size_t>(k)].y);
      }
      return;
    case RegionKind::Sector:
      box.Add(g.outer.cx, g.outer.cy);
      break;
    case RegionKind::Ring:
      // A narrow ring sector's inner edge may reach beyond the outer arc's box.
      detail::AddArcBox(box, g.inner);
      break;
    case RegionKind::Ellipse:
    case RegionKind::Chord:
      break;
  }
  detail::AddArcBox(box, g.outer);
}

// The box of s; a text counts by its box, or by its point alone when by_point is set.
Box Extent(const Shapes& s, bool by_point) {
  Box box;
  if (s.segment) {
    box.Add(s.segment->x1, s.segment->y1);
    box.Add(s.segment->x2, s.segment->y2);
  }
  if (s.arc) detail::AddArcBox(box, *s.arc);
  if (s.region) AddRegion(box, *s.region);
  if (s.dot) box.Add(s.dot->x, s.dot->y);
  if (s.mark) box.Add(s.mark->x, s.mark->y);
  if (s.insert) box.Add(s.insert->x, s.insert->y);
  if (s.text) {
    for (int32_t k = 0; k < (by_point ? 1 : 4); ++k) {
      const Point p = s.text->Corner(k);
      box.Add(p.x, p.y);
    }
  }
  return box;
}

}  // namespace

Box BoundsOf(const Shapes& s) noexcept { return Extent(s, false); }

Box detail::BoundsOf(EntityKind kind, const void* rec) noexcept {
  Box box;
  VisitKind(Code(kind), [&](auto k) {
    box = Extent(ShapesOf(*static_cast<const Record<k.value>*>(rec)), true);
  });
  return box;
}

Box Bounds(const TJGdata& jg) noexcept {
  return BoundsIf(jg, [](EntityRef, const auto&) { return true; });
}

Box Bounds(const TJGdata& jg, EntityKind kind) noexcept {
  return BoundsIf(jg, [kind](EntityRef ref, const auto&) { return ref.kind == kind; });
}

Box DrawnBounds(const TJGdata& jg) noexcept {
  Box box;
  ForEachEntity(jg, [&](EntityRef, const auto& rec) { box.Add(BoundsOf(ShapesOf(rec))); });
  return box;
}

}  // namespace kt53
