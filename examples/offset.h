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
#include "exchange/Toolkit.h"
#include "util/MyFunc.h"

namespace offset {

// What Offset added, and what it left as it was.
struct Counts {
  int32_t lines = 0;      // plain lines, and polylines of one segment
  int32_t polylines = 0;  // polylines of two segments or more
  int32_t circles = 0;
  int32_t arcs = 0;
  int32_t left = 0;  // circles and arcs with no offset: elliptical, or the radius used up
};

// The distance of the arguments DISTANCE: nothing unless there is exactly one, a finite
// distance other than 0.
inline std::optional<double> ParseDistance(const std::vector<std::u16string>& args) {
  if (args.size() != 1) return std::nullopt;
  const double d = TextToReal(args[0]);
  if (!std::isfinite(d) || d == 0.0) return std::nullopt;
  return d;
}

namespace detail {

// Points closer than this are one joint of a polyline.
inline constexpr double kJoin = 1e-9;

inline bool Same(kt53::Point p, kt53::Point q) {
  return std::abs(p.x - q.x) < kJoin && std::abs(p.y - q.y) < kJoin;
}

// A segment moved by d to the left of its direction (a, b).
struct Shifted {
  kt53::Point a, b;
};
inline Shifted Shift(const TJwwEntLine& l, double d) {
  const double dx = l.x2 - l.x1, dy = l.y2 - l.y1, length = std::hypot(dx, dy);
  const double ox = -dy / length * d, oy = dx / length * d;
  return {{l.x1 + ox, l.y1 + oy}, {l.x2 + ox, l.y2 + oy}};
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

inline bool HasLength(const TJwwEntLine& l) {
  const double length = std::hypot(l.x2 - l.x1, l.y2 - l.y1);
  return length > 0 && std::isfinite(length);
}

// Adds the offset of a run of segments, each starting where the one before ends: one line,
// or a polyline through the joints of the shifted segments, closed when the run ends where
// it starts.
inline void OffsetRun(TJGdata& jg, const std::vector<TJwwEntLine>& run, double d, Counts& n) {
  if (run.size() == 1) {
    const Shifted s = Shift(run[0], d);
    jg.A_Line(run[0].att, s.a.x, s.a.y, s.b.x, s.b.y);
    ++n.lines;
    return;
  }
  std::vector<Shifted> shifted;
  for (const TJwwEntLine& l : run) shifted.push_back(Shift(l, d));
  const size_t last = shifted.size() - 1;
  const bool closed = run.size() >= 3 && Same({run[last].x2, run[last].y2}, {run[0].x1, run[0].y1});
  std::vector<kt53::Point> points;
  points.push_back(closed ? Join(shifted[last], shifted[0]) : shifted[0].a);
  for (size_t i = 0; i < last; ++i) points.push_back(Join(shifted[i], shifted[i + 1]));
  if (!closed) points.push_back(shifted[last].b);
  if (jg.A_PLine(run[0].att, points, closed) != 0) ++n.polylines;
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

  // The segments of each polyline in drawing order, cut into runs where a gap opens.
  std::map<int32_t, std::vector<std::vector<TJwwEntLine>>> curves;
  for (const TJwwEntLine& l : lines) {
    if (!detail::HasLength(l)) continue;
    if (l.CrvNo <= 0) {
      detail::OffsetRun(jg, {l}, d, n);
      continue;
    }
    std::vector<std::vector<TJwwEntLine>>& runs = curves[l.CrvNo];
    if (runs.empty() ||
        !detail::Same({runs.back().back().x2, runs.back().back().y2}, {l.x1, l.y1})) {
      runs.emplace_back();
    }
    runs.back().push_back(l);
  }
  for (const auto& [crv, runs] : curves) {
    for (const std::vector<TJwwEntLine>& run : runs) detail::OffsetRun(jg, run, d, n);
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
  const std::optional<double> d = ParseDistance(args);
  jg.S_Init();
  if (!d) {
    jg.S_Comment(u"usage: offset DISTANCE: a distance other than 0, to the left of each line");
    return false;
  }
  const Counts n = Offset(jg, *d);
  if (!jg.S_EntAllp(kt53::EntOverrides{})) {
    jg.StopJwwGaibu();
    jg.S_Comment(u"offset: stopped by Escape");
    return false;
  }
  jg.S_Comment(u"offset: " + IntToText(n.lines) + u" lines, " + IntToText(n.polylines) +
               u" polylines, " + IntToText(n.circles) + u" circles, " + IntToText(n.arcs) +
               u" arcs; " + IntToText(n.left) + u" circles and arcs left without a copy");
  return true;
}

}  // namespace offset
