// The drawing as curves and back. A window tries each entity's outline against its four
// sides after a test of boxes; a fence or a boundary, which may have many parts, is met by
// all entities at once (AllIntersections) and a boundary's inside told by a ChainIndex.
#include "exchange/GeometryIO.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace kt53 {

namespace {

constexpr double kSmallest = 1e-10;  // the builders' least radius

// An entity's outline: its curves, and the points that stand for it.
struct Outline {
  std::vector<Curve> curves;
  std::vector<Point> points;
  Box box;
};

template <typename R>
Outline OutlineOf(const R& rec) {
  Outline o;
  const Shapes s = ShapesOf(rec);
  if (!s.drawable) return o;
  o.curves = CurvesOf(s);
  if (s.text) {
    for (int32_t k = 0; k < 4; ++k) {
      const Point a = s.text->Corner(k), b = s.text->Corner((k + 1) % 4);
      if (a != b) o.curves.push_back(SegmentOf(a, b));
    }
    o.points.push_back({s.text->x, s.text->y});
  }
  if (s.dot) o.points.push_back({s.dot->x, s.dot->y});
  if (s.mark) o.points.push_back({s.mark->x, s.mark->y});
  if (s.insert) o.points.push_back({s.insert->x, s.insert->y});
  for (const Curve& c : o.curves) o.box.Add(BoxOf(c));
  for (const Point p : o.points) o.box.Add(p);
  return o;
}

// Calls f(ref, outline) for every live entity.
template <typename F>
void ForEachOutline(const TJGdata& jg, F&& f) {
  ForEachEntity(jg, [&](EntityRef ref, const auto& rec) { f(ref, OutlineOf(rec)); });
}

// True when a curve of o meets one of the (few) others.
bool MeetsAny(const Outline& o, std::span<const Curve> others) {
  return std::any_of(o.curves.begin(), o.curves.end(), [&](const Curve& c) {
    const Box b = BoxOf(c);
    return std::any_of(others.begin(), others.end(), [&](const Curve& s) {
      return BoxOf(s).Overlaps(b) && !Intersections(c, s).empty();
    });
  });
}

std::vector<Curve> SidesOf(const Box& w) {
  const Point a{w.x1, w.y1}, b{w.x2, w.y1}, c{w.x2, w.y2}, d{w.x1, w.y2};
  std::vector<Curve> sides;
  for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, d}, std::pair{d, a}}) {
    if (p != q) sides.push_back(SegmentOf(p, q));
  }
  return sides;
}

void AddRegion(const Region& g, std::vector<Curve>& out) {
  switch (g.kind) {
    case RegionKind::Polygon: {
      if (g.count == 2) {
        out.push_back(SegmentOf(g.corners[0], g.corners[1]));
        return;
      }
      for (int32_t k = 0; k < g.count; ++k) {
        const Point a = g.corners[static_cast<size_t>(k)];
        const Point b = g.corners[static_cast<size_t>((k + 1) % g.count)];
        if (a != b) out.push_back(SegmentOf(a, b));
      }
      return;
    }
    case RegionKind::Ellipse:
      out.push_back(g.outer);
      return;
    case RegionKind::Sector:
      out.push_back(g.outer);
      out.push_back(SegmentOf(EndOf(g.outer), CentreOf(g.outer)));
      out.push_back(SegmentOf(CentreOf(g.outer), StartOf(g.outer)));
      return;
    case RegionKind::Chord:
      out.push_back(g.outer);
      if (!g.outer.whole()) out.push_back(SegmentOf(EndOf(g.outer), StartOf(g.outer)));
      return;
    case RegionKind::Ring:
      out.push_back(g.outer);
      out.push_back(g.inner);
      if (!g.outer.whole()) {
        out.push_back(SegmentOf(EndOf(g.outer), EndOf(g.inner)));
        out.push_back(SegmentOf(StartOf(g.inner), StartOf(g.outer)));
      }
      return;
  }
}

}  // namespace

std::vector<Curve> CurvesOf(const Shapes& s) {
  std::vector<Curve> out;
  if (!s.drawable) return out;
  if (s.segment) out.push_back(*s.segment);
  if (s.arc) out.push_back(*s.arc);
  if (s.region) AddRegion(*s.region, out);
  std::erase_if(out, [](const Curve& c) { return !IsUsable(c); });
  return out;
}

Chain ChainOf(const TJGdata& jg, int32_t crv) {
  const Polyline p = PolylineOf(jg, crv);
  Chain c;
  for (size_t i = 0; i + 1 < p.points.size(); ++i) {
    c.parts.push_back(SegmentOf(p.points[i], p.points[i + 1]));
  }
  if (p.closed && p.points.size() > 2) {
    c.parts.push_back(SegmentOf(p.points.back(), p.points.front()));
    c.closed = true;
  }
  return c;
}

bool AddCurve(TJGdata& jg, const TJwwEntAttr& at, const Curve& c) {
  if (!IsUsable(c)) return false;
  if (const auto* s = std::get_if<Segment>(&c)) {
    jg.A_Line(at, s->x1, s->y1, s->x2, s->y2);
    return true;
  }
  const auto& a = std::get<EllipseArc>(c);
  if (!(a.rx > kSmallest)) return false;
  if (a.whole() && a.rx == a.ry) {
    jg.A_Circle(at, a.cx, a.cy, a.rx);
    return true;
  }
  // The arc line's angles are the ellipse's parameters; equal ones make the whole ellipse.
  const double end = a.whole() ? a.start : std::fmod(a.start + a.sweep, 360.0);
  jg.A_Arc(at, a.cx, a.cy, a.rx, a.start, end, a.ry / a.rx, a.tilt);
  return true;
}

bool AddChain(TJGdata& jg, const TJwwEntAttr& at, const Chain& c) {
  if (!IsUsable(c)) return false;
  for (const Curve& p : c.parts) {
    const auto* a = std::get_if<EllipseArc>(&p);
    if (a && !(a->rx > kSmallest)) return false;
  }
  const bool all_segments = std::all_of(c.parts.begin(), c.parts.end(), [](const Curve& p) {
    return std::holds_alternative<Segment>(p);
  });
  const std::vector<bool> back = TravelsBackward(c);
  std::vector<Point> run;
  const auto flush = [&](bool closed) {
    if (run.size() >= 2) jg.A_PLine(at, run, closed);
    run.clear();
  };
  for (size_t i = 0; i < c.parts.size(); ++i) {
    if (const auto* s = std::get_if<Segment>(&c.parts[i])) {
      const Segment t = back[i] ? Reversed(*s) : *s;
      if (run.empty()) run.push_back({t.x1, t.y1});
      run.push_back({t.x2, t.y2});
    } else {
      flush(false);
      AddCurve(jg, at, c.parts[i]);
    }
  }
  // A closed polyline is given without its last point repeated.
  if (all_segments && c.closed && run.size() > 3) run.pop_back();
  flush(all_segments && c.closed);
  return true;
}

std::vector<EntityRef> SelectByWindow(const TJGdata& jg, const Box& window, WindowPick pick) {
  std::vector<EntityRef> out;
  if (window.empty()) return out;
  const std::vector<Curve> sides = SidesOf(window);
  ForEachOutline(jg, [&](EntityRef ref, const Outline& o) {
    if (o.box.empty()) return;
    bool in = window.Contains(o.box);
    if (!in && pick == WindowPick::Crossing && window.Overlaps(o.box)) {
      in = std::any_of(o.points.begin(), o.points.end(),
                       [&](Point p) { return window.Contains(p); }) ||
           std::any_of(o.curves.begin(), o.curves.end(),
                       [&](const Curve& c) { return window.Contains(StartOf(c)); }) ||
           MeetsAny(o, sides);
    }
    if (in) out.push_back(ref);
  });
  return out;
}

namespace {

// The outlines of every live entity, and which of them meet one of the given curves: all
// meetings found at once (AllIntersections), not entity by entity.
struct Outlines {
  std::vector<EntityRef> refs;
  std::vector<Outline> outlines;
  std::vector<bool> meets;
};

Outlines OutlinesMeeting(const TJGdata& jg, std::span<const Curve> by) {
  Outlines o;
  ForEachOutline(jg, [&](EntityRef ref, const Outline& outline) {
    o.refs.push_back(ref);
    o.outlines.push_back(outline);
  });
  std::vector<Curve> curves(by.begin(), by.end());
  std::vector<size_t> owner(curves.size(), 0);
  for (size_t i = 0; i < o.outlines.size(); ++i) {
    for (const Curve& c : o.outlines[i].curves) {
      curves.push_back(c);
      owner.push_back(i);
    }
  }
  o.meets.assign(o.outlines.size(), false);
  for (const Crossing& x : AllIntersections(curves)) {
    if (x.a < by.size() && x.b >= by.size()) o.meets[owner[x.b]] = true;
  }
  return o;
}

}  // namespace

std::vector<EntityRef> SelectByFence(const TJGdata& jg, std::span<const Point> fence) {
  std::vector<EntityRef> out;
  if (fence.size() < 2) return out;
  std::vector<Curve> sides;
  for (size_t i = 0; i < fence.size(); ++i) {
    if (!IsFinite(fence[i])) return out;
    if (i > 0 && fence[i] != fence[i - 1]) sides.push_back(SegmentOf(fence[i - 1], fence[i]));
  }
  const Outlines o = OutlinesMeeting(jg, sides);
  // A point stands on the fence when it lies within the tolerance of a side; the fence's
  // sides, few as fences go, are tried for the few entities that are points.
  const auto on_fence = [&](Point p) {
    return std::any_of(sides.begin(), sides.end(), [&](const Curve& s) {
      return Distance(p, s) <= IntersectionTolerance(s, s);
    });
  };
  for (size_t i = 0; i < o.refs.size(); ++i) {
    const Outline& e = o.outlines[i];
    if (o.meets[i] ||
        (e.curves.empty() && std::any_of(e.points.begin(), e.points.end(), on_fence))) {
      out.push_back(o.refs[i]);
    }
  }
  return out;
}

std::vector<EntityRef> SelectInside(const TJGdata& jg, const Chain& boundary) {
  std::vector<EntityRef> out;
  if (!boundary.closed || !IsUsable(boundary)) return out;
  const Box box = BoxOf(boundary);
  const Outlines o = OutlinesMeeting(jg, boundary.parts);
  const ChainIndex index(boundary);
  const auto inside = [&](Point p) { return index.WindingNumber(p) != 0; };
  for (size_t i = 0; i < o.refs.size(); ++i) {
    const Outline& e = o.outlines[i];
    if (o.meets[i] || e.box.empty() || !box.Contains(e.box)) continue;
    // An outline that does not meet the boundary lies wholly on one side of it.
    const bool in = std::all_of(e.points.begin(), e.points.end(), inside) &&
                    std::all_of(e.curves.begin(), e.curves.end(),
                                [&](const Curve& c) { return inside(StartOf(c)); });
    if (in) out.push_back(o.refs[i]);
  }
  return out;
}

}  // namespace kt53
