// offset: copies of the lines, circles and arcs of the drawing at a distance, polylines kept
// joined. The tool's work on a drawing that is already read, apart from its files, so that a
// test can run it on a drawing in memory; offset.cpp is the tool around it.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"
#include "util/MyFunc.h"

namespace offset {

// What Offset added, and what it left as it was.
struct Counts {
  int32_t lines = 0;  // plain lines, and the segments of a polyline that does not join
  int32_t polylines = 0;
  int32_t circles = 0;
  int32_t arcs = 0;
  int32_t left = 0;  // circles and arcs with no offset: elliptical, or the radius used up
};

// The distance of the arguments DISTANCE: nothing unless there is exactly one, a distance
// other than 0 (with the reason in error when it is no number at all).
inline std::optional<double> ParseDistance(const std::vector<std::u16string>& args,
                                           std::string& error) {
  if (args.size() != 1) return std::nullopt;
  const std::optional<double> d = kt53::RealArgument(args[0], error);
  if (!d || *d == 0.0) return std::nullopt;
  return d;
}

namespace detail {

// A segment moved by d to the left of its direction, from a to b.
struct Shifted {
  kt53::Point a, b;
};
inline Shifted Shift(kt53::Point a, kt53::Point b, double d) {
  const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
  const double ox = -dy / length * d, oy = dx / length * d;
  return {{a.x + ox, a.y + oy}, {b.x + ox, b.y + oy}};
}

// Where the lines through s and t meet: the joint of two shifted neighbours. The end of s
// when they run parallel (a straight joint; a segment that doubles back keeps its end).
inline kt53::Point Join(const Shifted& s, const Shifted& t) {
  const double rx = s.b.x - s.a.x, ry = s.b.y - s.a.y;
  const double qx = t.b.x - t.a.x, qy = t.b.y - t.a.y;
  const double cross = rx * qy - ry * qx;
  if (std::abs(cross) <= 1e-12 * std::hypot(rx, ry) * std::hypot(qx, qy)) return s.b;
  const double u = ((t.a.x - s.a.x) * qy - (t.a.y - s.a.y) * qx) / cross;
  return {s.a.x + rx * u, s.a.y + ry * u};
}

inline bool HasLength(kt53::Point a, kt53::Point b) {
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  return length > 0 && std::isfinite(length);
}

// Adds the offset of a polyline through points (closed: back to the first) as a polyline
// through the joints of its shifted segments, with the attributes at.
inline bool OffsetPolyline(TJGdata& jg, const TJwwEntAttr& at, const kt53::Polyline& p, double d) {
  // A segment of no length has no direction to move along: its neighbours meet instead.
  std::vector<kt53::Point> points;
  for (const kt53::Point& q : p.points) {
    if (points.empty() || HasLength(points.back(), q)) points.push_back(q);
  }
  if (p.closed && points.size() > 1 && !HasLength(points.back(), points.front())) {
    points.pop_back();
  }
  const bool closed = p.closed && points.size() >= 3;
  std::vector<Shifted> shifted;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    shifted.push_back(Shift(points[i], points[i + 1], d));
  }
  if (closed) shifted.push_back(Shift(points.back(), points.front(), d));
  if (shifted.empty()) return false;
  const size_t last = shifted.size() - 1;
  std::vector<kt53::Point> moved;
  moved.push_back(closed ? Join(shifted[last], shifted[0]) : shifted[0].a);
  for (size_t i = 0; i < last; ++i) moved.push_back(Join(shifted[i], shifted[i + 1]));
  if (!closed) moved.push_back(shifted[last].b);
  return jg.A_PLine(at, moved, closed) != 0;
}

// "1 line", "2 lines": a count with its word, for the answer's comment.
inline std::u16string Many(int32_t count, const std::u16string& one, std::u16string many = u"") {
  if (many.empty()) many = one + u"s";
  return IntToText(count) + u" " + (count == 1 ? one : many);
}

}  // namespace detail

// Adds, for every line, circle and arc of jg, a copy at distance d to the left of the
// direction it is drawn in, with its own attributes: a line's left as it runs from its
// first point to its second; circles and arcs run counter-clockwise, so a positive d makes
// them smaller. The segments of a polyline are moved together and meet again where the
// moved segments cross, so the copy is a polyline too (closed if the original was). An
// elliptical arc has no elliptical offset, and a radius of d or less leaves none: those
// get no copy. Every other entity is left as it is.
inline Counts Offset(TJGdata& jg, double d) {
  Counts n;
  // Copied first: the builders add to the lists that a view would walk.
  const auto line_view = kt53::Entities<kt53::EntityKind::Line>(jg);
  const std::vector<TJwwEntLine> lines(line_view.begin(), line_view.end());
  const auto circle_view = kt53::Entities<kt53::EntityKind::Circle>(jg);
  const std::vector<TJwwEntCircle> circles(circle_view.begin(), circle_view.end());
  const auto arc_view = kt53::Entities<kt53::EntityKind::Arc>(jg);
  const std::vector<TJwwEntArc> arcs(arc_view.begin(), arc_view.end());

  // Each polyline whole, as the points kt53::PolylineOf reads back, taken before anything is
  // added; one whose segments do not join has none, and its segments go as plain lines.
  std::map<int32_t, TJwwEntAttr> curves;  // each curve number with its first segment's
  for (const TJwwEntLine& l : lines) {
    if (l.CrvNo > 0) curves.emplace(l.CrvNo, l.att);
  }
  std::map<int32_t, kt53::Polyline> joined;
  for (const auto& [crv, att] : curves) joined[crv] = kt53::PolylineOf(jg, crv);
  for (const TJwwEntLine& l : lines) {
    const kt53::Point a{l.x1, l.y1}, b{l.x2, l.y2};
    if (l.CrvNo > 0 && !joined[l.CrvNo].points.empty()) continue;
    if (!detail::HasLength(a, b)) continue;
    const detail::Shifted s = detail::Shift(a, b, d);
    jg.A_Line(l.att, s.a.x, s.a.y, s.b.x, s.b.y);
    ++n.lines;
  }
  for (const auto& [crv, att] : curves) {
    const kt53::Polyline& p = joined[crv];
    if (!p.points.empty() && detail::OffsetPolyline(jg, att, p, d)) ++n.polylines;
  }

  for (const TJwwEntCircle& c : circles) {
    if (c.cr - d > 1e-10 && c.cr > 0) {
      jg.A_Circle(c.att, c.cx, c.cy, c.cr - d);
      ++n.circles;
    } else {
      ++n.left;
    }
  }
  for (const TJwwEntArc& a : arcs) {
    if (a.he == 1.0 && a.cr > 0 && a.cr - d > 1e-10) {
      jg.A_Arc(a.att, a.cx, a.cy, a.cr - d, a.sa, a.ea, a.he, a.ka);
      ++n.arcs;
    } else {
      ++n.left;
    }
  }
  return n;
}

// The whole answer for the drawing read into jg with the tool's arguments: every entity back
// as it was and the copies, polylines kept as polylines, and a comment that counts them.
// False, with jg holding only a comment that says why, when the arguments are wrong or
// Escape stopped it.
inline bool Answer(TJGdata& jg, const std::vector<std::u16string>& args) {
  std::string error;
  const std::optional<double> d = ParseDistance(args, error);
  jg.S_Init();
  if (!d) {
    jg.S_Comment(u"usage: offset DISTANCE: " +
                 (error.empty() ? u"" : kt53::FromUtf8(error) + u"; ") +
                 u"a distance other than 0, to the left of each line");
    return false;
  }
  const Counts n = Offset(jg, *d);
  if (!jg.S_EntAllp(kt53::EntOverrides{})) {
    jg.StopJwwGaibu();
    jg.S_Comment(u"offset: stopped by Escape");
    return false;
  }
  jg.S_Comment(u"offset: copies of " + detail::Many(n.lines, u"line") + u", " +
               detail::Many(n.polylines, u"polyline") + u", " + detail::Many(n.circles, u"circle") +
               u" and " + detail::Many(n.arcs, u"arc") + u"; " +
               detail::Many(n.left, u"circle or arc", u"circles or arcs") + u" without one");
  return true;
}

}  // namespace offset
