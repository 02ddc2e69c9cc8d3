// fillet: every corner of the drawing's polylines rounded to a radius. The tool's work on a
// drawing that is already read, apart from its files, so that a test can run it on a drawing
// in memory; fillet.cpp is the tool around it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"
#include "geometry/Geometry.h"
#include "util/MyFunc.h"

namespace fillet {

// What RoundPolylines did.
struct Counts {
  int32_t polylines = 0;  // polylines with a corner rounded
  int32_t rounded = 0;    // corners rounded
  int32_t left = 0;       // corners where the radius does not fit
};

// The radius of the arguments RADIUS: nothing unless there is exactly one, a radius above 0
// (with the reason in error when it is no number at all).
inline std::optional<double> ParseRadius(const std::vector<std::u16string>& args,
                                         std::string& error) {
  if (args.size() != 1) return std::nullopt;
  const std::optional<double> r = kt53::RealArgument(args[0], error);
  if (!r || !(*r > 0.0)) return std::nullopt;
  return r;
}

// The chain of a polyline's segments, in its order.
inline kt53::Chain ChainOf(const kt53::Polyline& p) {
  kt53::Chain chain;
  chain.closed = p.closed;
  for (size_t i = 0; i + 1 < p.points.size(); ++i) {
    chain.parts.push_back(kt53::SegmentOf(p.points[i], p.points[i + 1]));
  }
  if (p.closed && p.points.size() > 1) {
    chain.parts.push_back(kt53::SegmentOf(p.points.back(), p.points.front()));
  }
  return chain;
}

// Rounds every corner of each polyline of jg with kt53::FilletCorners. A polyline with a
// corner rounded gives way to its trimmed segments as lines and the fillets as arcs, with
// the attributes of its first segment (the host's polylines hold no arcs); one with none
// rounded stays as it is.
inline Counts RoundPolylines(TJGdata& jg, double radius) {
  std::map<int32_t, TJwwEntAttr> curves;  // each curve number with its first segment's
  for (const TJwwEntLine& l : kt53::Entities<kt53::EntityKind::Line>(jg)) {
    if (l.CrvNo > 0) curves.emplace(l.CrvNo, l.att);
  }
  Counts n;
  std::vector<std::pair<TJwwEntAttr, kt53::Chain>> rounded;
  std::set<int32_t> replaced;
  for (const auto& [crv, att] : curves) {
    const kt53::Polyline p = kt53::PolylineOf(jg, crv);
    if (p.points.empty()) continue;  // its segments do not join
    const kt53::FilletedChain f = kt53::FilletCorners(ChainOf(p), radius);
    n.left += static_cast<int32_t>(f.left);
    if (f.rounded == 0) continue;
    n.rounded += static_cast<int32_t>(f.rounded);
    ++n.polylines;
    rounded.emplace_back(att, f.chain);
    replaced.insert(crv);
  }
  kt53::DeleteEntities(jg, [&](kt53::EntityRef, const auto& rec) {
    if constexpr (std::is_same_v<std::decay_t<decltype(rec)>, TJwwEntLine>) {
      return rec.CrvNo > 0 && replaced.contains(rec.CrvNo);
    }
    return false;
  });
  for (const auto& [att, chain] : rounded) {
    for (const kt53::Curve& part : chain.parts) {
      if (const auto* s = std::get_if<kt53::Segment>(&part)) {
        jg.A_Line(att, s->x1, s->y1, s->x2, s->y2);
      } else {
        const auto& a = std::get<kt53::EllipseArc>(part);
        jg.A_Arc(att, a.cx, a.cy, a.rx, a.start, a.start + a.sweep, 1.0, 0.0);
      }
    }
  }
  return n;
}

// "1 corner", "2 corners": a count with its word, for the answer's comment.
inline std::u16string Many(int32_t count, const std::u16string& one) {
  return IntToText(count) + u" " + one + (count == 1 ? u"" : u"s");
}

// The whole answer for the drawing read into jg with the tool's arguments RADIUS: every
// entity back, the polylines' corners rounded, and a comment that counts them (and one
// that names what the answer leaves out, if anything). False, with
// jg holding only a comment that says why, when the arguments are wrong or Escape stopped
// it.
inline bool Answer(TJGdata& jg, const std::vector<std::u16string>& args) {
  std::string error;
  const std::optional<double> radius = ParseRadius(args, error);
  jg.S_Init();
  if (!radius) {
    jg.S_Comment(u"usage: fillet RADIUS: " + (error.empty() ? u"" : kt53::FromUtf8(error) + u"; ") +
                 u"the radius of the rounded corners, above 0");
    return false;
  }
  const Counts n = RoundPolylines(jg, *radius);
  kt53::LeftOut left;
  if (!jg.S_EntAllp(kt53::EntOverrides{}, left)) {
    jg.StopJwwGaibu();
    jg.S_Comment(u"fillet: stopped by Escape");
    return false;
  }
  jg.S_Comment(u"fillet: " + Many(n.rounded, u"corner") + u" rounded in " +
               Many(n.polylines, u"polyline") + u"; " + Many(n.left, u"corner") +
               u" left where the radius does not fit");
  if (!left.empty()) jg.S_Comment(u"fillet: " + kt53::LeftOutText(left));
  return true;
}

}  // namespace fillet
