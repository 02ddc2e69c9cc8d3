// The drawing as curves and back. Selection tries each entity's outline against the window,
// fence or boundary after a test of boxes, so that far-off entities cost one comparison.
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

bool Meets(const Curve& c, std::span<const Curve> others) {
  const Box b = BoxOf(c);
  return std::any_of(others.begin(), others.end(), [&](const Curve& o) {
    return BoxOf(o).Overlaps(b) && !Intersections(c, o).empty();
  });
}

bool MeetsAny(const Outline& o, std::span<const Curve> others) {
  return std::any_of(o.curves.begin(), o.curves.end(),
                     [&](const Curve& c) { return Meets(c, others); });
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

std::vector<EntityRef> SelectByFence(const TJGdata& jg, std::span<const Point> fence) {
  std::vector<EntityRef> out;
  if (fence.size() < 2) return out;
  std::vector<Curve> sides;
  Box box;
  for (size_t i = 0; i < fence.size(); ++i) {
    if (!IsFinite(fence[i])) return out;
    box.Add(fence[i]);
    if (i > 0 && fence[i] != fence[i - 1]) sides.push_back(SegmentOf(fence[i - 1], fence[i]));
  }
  ForEachOutline(jg, [&](EntityRef ref, const Outline& o) {
    if (o.box.empty() || !o.box.Overlaps(box)) return;
    const bool on =
        MeetsAny(o, sides) || std::any_of(o.points.begin(), o.points.end(), [&](Point p) {
          return std::any_of(sides.begin(), sides.end(), [&](const Curve& s) {
            return Distance(p, s) <= IntersectionTolerance(s, s);
          });
        });
    if (on) out.push_back(ref);
  });
  return out;
}

std::vector<EntityRef> SelectInside(const TJGdata& jg, const Chain& boundary) {
  std::vector<EntityRef> out;
  if (!boundary.closed || !IsUsable(boundary)) return out;
  const Box box = BoxOf(boundary);
  ForEachOutline(jg, [&](EntityRef ref, const Outline& o) {
    if (o.box.empty() || !box.Contains(o.box)) return;
    if (MeetsAny(o, boundary.parts)) return;
    const auto inside = [&](Point p) { return WindingNumber(boundary, p) != 0; };
    const bool in = std::all_of(o.points.begin(), o.points.end(), inside) &&
                    std::all_of(o.curves.begin(), o.curves.end(),
                                [&](const Curve& c) { return inside(StartOf(c)); });
    if (in) out.push_back(ref);
  });
  return out;
}

}  // namespace kt53
