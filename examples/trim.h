// trim: the lines of the drawing that cross a boundary cut back to it. The tool's work on a
// drawing that is already read, apart from its files, so that a test can run it on a drawing
// in memory; trim.cpp is the tool around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/Shapes.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"
#include "geometry/Geometry.h"
#include "util/MyFunc.h"

namespace trim {

// True when the entity's layer (group * 16 + layer) is named name.
inline bool OnLayer(const TJGdata& jg, const TJwwEntAttr& at, const std::u16string& name) {
  if (at.LGrp < 0 || at.LGrp > 15 || at.Lay < 0 || at.Lay > 15) return false;
  const auto index = static_cast<size_t>(at.LGrp * 16 + at.Lay);
  return index < jg.LayName.size() && jg.LayName[index] == name;
}

// The boundary: the lines (polylines' segments among them), circles and arcs on the layers
// named name, as curves.
inline std::vector<kt53::Curve> Boundary(const TJGdata& jg, const std::u16string& name) {
  std::vector<kt53::Curve> curves;
  for (const TJwwEntLine& l : kt53::Entities<kt53::EntityKind::Line>(jg)) {
    if (OnLayer(jg, l.att, name)) curves.push_back(kt53::SegmentOf({l.x1, l.y1}, {l.x2, l.y2}));
  }
  const auto add_arc = [&](const kt53::Shapes& s) {
    if (s.drawable && s.arc) curves.push_back(*s.arc);
  };
  for (const TJwwEntCircle& c : kt53::Entities<kt53::EntityKind::Circle>(jg)) {
    if (OnLayer(jg, c.att, name)) add_arc(kt53::ShapesOf(c));
  }
  for (const TJwwEntArc& a : kt53::Entities<kt53::EntityKind::Arc>(jg)) {
    if (OnLayer(jg, a.att, name)) add_arc(kt53::ShapesOf(a));
  }
  return curves;
}

// Cuts back every plain line of jg (not a polyline's segment, not on the boundary's layers)
// that crosses the boundary: it keeps its first point and ends at the first crossing from
// there. The number of lines cut.
inline int32_t TrimLines(TJGdata& jg, const std::vector<kt53::Curve>& boundary,
                         const std::u16string& name) {
  int32_t cut = 0;
  for (TJwwEntLine& l : kt53::Entities<kt53::EntityKind::Line>(jg)) {
    if (l.CrvNo > 0 || OnLayer(jg, l.att, name)) continue;
    const kt53::Curve line = kt53::SegmentOf({l.x1, l.y1}, {l.x2, l.y2});
    const std::optional<kt53::Curve> kept = kt53::Trim(line, boundary, {l.x1, l.y1});
    if (!kept) continue;
    const kt53::Point end = kt53::EndOf(*kept);
    if (end.x == l.x2 && end.y == l.y2) continue;  // crosses nothing
    l.x2 = end.x;
    l.y2 = end.y;
    ++cut;
  }
  return cut;
}

// The whole answer for the drawing read into jg with the tool's arguments LAYER: every entity
// back, the lines crossing the boundary on the layers named LAYER cut back to it, and a
// comment that counts them (and one
// that names what the answer leaves out, if anything). False, with jg holding only a comment that
// says why, when the arguments are wrong, no layer has the name or Escape stopped it.
inline bool Answer(TJGdata& jg, const std::vector<std::u16string>& args) {
  jg.S_Init();
  if (args.size() != 1 || args[0].empty()) {
    jg.S_Comment(u"usage: trim LAYER: the name of the layer that holds the boundary");
    return false;
  }
  const std::u16string& name = args[0];
  bool named = false;
  for (const std::u16string& n : jg.LayName) named = named || n == name;
  if (!named) {
    jg.S_Comment(u"trim: no layer is named " + name);
    return false;
  }
  const std::vector<kt53::Curve> boundary = Boundary(jg, name);
  const int32_t cut = TrimLines(jg, boundary, name);
  kt53::LeftOut left;
  if (!jg.S_EntAllp(kt53::EntOverrides{}, left)) {
    jg.StopJwwGaibu();
    jg.S_Comment(u"trim: stopped by Escape");
    return false;
  }
  jg.S_Comment(u"trim: " + IntToText(cut) + (cut == 1 ? u" line" : u" lines") +
               u" cut back to layer " + name);
  if (!left.empty()) jg.S_Comment(u"trim: " + kt53::LeftOutText(left));
  return true;
}

}  // namespace trim
