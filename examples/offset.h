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
#include "exchange/Shapes.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"
#include "geometry/Geometry.h"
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

// The offset of a polyline as the geometry library draws it with sharp corners, added as
// polylines through the ends of its parts (one for each piece the offset leaves) with the
// attributes at. True when one was added.
inline bool OffsetPolyline(TJGdata& jg, const TJwwEntAttr& at, const kt53::Polyline& p, double d) {
  kt53::Chain chain;
  chain.closed = p.closed;
  for (size_t i = 0; i + 1 < p.points.size(); ++i) {
    chain.parts.push_back(kt53::SegmentOf(p.points[i], p.points[i + 1]));
  }
  if (p.closed && p.points.size() > 1) {
    chain.parts.push_back(kt53::SegmentOf(p.points.back(), p.points.front()));
  }
  bool added = false;
  for (const kt53::Chain& moved : kt53::Offset(chain, d, {.sharp_corners = true})) {
    std::vector<kt53::Point> points;
    for (const kt53::Curve& part : moved.parts) points.push_back(kt53::StartOf(part));
    if (!moved.closed) points.push_back(kt53::EndOf(moved.parts.back()));
    added = jg.A_PLine(at, points, moved.closed) != 0 || added;
  }
  return added;
}

// The radius of the offset of a circle or circular arc, which keeps its centre and angles;
// nothing for an elliptical one, for a record whose radius is not positive, and where the
// radius is used up.
inline std::optional<double> OffsetRadius(double radius, const kt53::Shapes& shapes, double d) {
  if (!shapes.drawable || !shapes.arc || shapes.arc->rx != shapes.arc->ry) return std::nullopt;
  if (!(radius > 0)) return std::nullopt;  // a negative radius draws the figure it mirrors
  const std::vector<kt53::Chain> moved = kt53::Offset(kt53::Curve{*shapes.arc}, d);
  if (moved.size() != 1 || moved[0].parts.size() != 1) return std::nullopt;
  return std::get<kt53::EllipseArc>(moved[0].parts[0]).rx;
}

// "1 line", "2 lines": a count with its word, for the answer's comment.
inline std::u16string Many(int32_t count, const std::u16string& one, std::u16string many = u"") {
  if (many.empty()) many = one + u"s";
  return IntToText(count) + u" " + (count == 1 ? one : many);
}

}  // namespace detail

// Adds, for every line, circle and arc of jg, a copy at distance d to the left of the
// direction it is drawn in, with its own attributes, as kt53::Offset draws it: a line's left
// as it runs from its first point to its second; circles and arcs run counter-clockwise, so
// a positive d makes them smaller. The segments of a polyline are moved together and meet
// again where the moved segments cross (sharp corners), the loops where they run over each
// other removed, so the copy is a polyline too (closed if the original was; more than one
// where the distance pinches it apart). An elliptical arc has no elliptical offset, and a
// radius of d or less leaves none: those get no copy. Every other entity is left as it is.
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
    if (l.CrvNo > 0 && !joined[l.CrvNo].points.empty()) continue;
    for (const kt53::Chain& moved :
         kt53::Offset(kt53::Curve{kt53::SegmentOf({l.x1, l.y1}, {l.x2, l.y2})}, d)) {
      const kt53::Point a = kt53::StartOf(moved.parts[0]), b = kt53::EndOf(moved.parts[0]);
      jg.A_Line(l.att, a.x, a.y, b.x, b.y);
      ++n.lines;
    }
  }
  for (const auto& [crv, att] : curves) {
    const kt53::Polyline& p = joined[crv];
    if (!p.points.empty() && detail::OffsetPolyline(jg, att, p, d)) ++n.polylines;
  }

  for (const TJwwEntCircle& c : circles) {
    if (const std::optional<double> r = detail::OffsetRadius(c.cr, kt53::ShapesOf(c), d)) {
      jg.A_Circle(c.att, c.cx, c.cy, *r);
      ++n.circles;
    } else {
      ++n.left;
    }
  }
  for (const TJwwEntArc& a : arcs) {
    if (const std::optional<double> r = detail::OffsetRadius(a.cr, kt53::ShapesOf(a), d)) {
      jg.A_Arc(a.att, a.cx, a.cy, *r, a.sa, a.ea, a.he, a.ka);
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
  kt53::LeftOut left;
  if (!jg.S_EntAllp(kt53::EntOverrides{}, left)) {
    jg.StopJwwGaibu();
    jg.S_Comment(u"offset: stopped by Escape");
    return false;
  }
  jg.S_Comment(u"offset: copies of " + detail::Many(n.lines, u"line") + u", " +
               detail::Many(n.polylines, u"polyline") + u", " + detail::Many(n.circles, u"circle") +
               u" and " + detail::Many(n.arcs, u"arc") + u"; " +
               detail::Many(n.left, u"circle or arc", u"circles or arcs") + u" without one");
  if (!left.empty()) jg.S_Comment(u"offset: " + kt53::LeftOutText(left));
  return true;
}

}  // namespace offset
