// dimlines: a dimension beside every line of the drawing. The tool's work on a drawing that
// is already read, apart from its files, so that a test can run it on a drawing in memory;
// dimlines.cpp is the tool around it.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"
#include "util/MyFunc.h"

namespace dimlines {

// Drawing units between a line and its dimension when no OFFSET is given.
inline constexpr double kDefaultOffset = 5.0;

// The offset of the arguments [OFFSET]: kDefaultOffset without one; nothing when there are
// more, or when it is not a distance other than 0 (with the reason in error when it is no
// number at all).
inline std::optional<double> ParseOffset(const std::vector<std::u16string>& args,
                                         std::string& error) {
  if (args.empty()) return kDefaultOffset;
  if (args.size() > 1) return std::nullopt;
  const std::optional<double> offset = kt53::RealArgument(args[0], error);
  if (!offset || *offset == 0.0) return std::nullopt;
  return offset;
}

// Adds a dimension beside every line of jg (the segments of polylines too) with A_DimOffset:
// its dimension line parallel to the line, offset to its left (to its right for a negative
// offset), its text the measured length at the middle of the dimension line. Each dimension
// goes on its line's layer group and layer, in the drawing's current colour, line type and
// text style (A_Current: call it after S_Init). The number of dimensions added.
inline int32_t AddDimensions(TJGdata& jg, double offset) {
  // Copied first: the builders add to the lists that a view would walk.
  const auto view = kt53::Entities<kt53::EntityKind::Line>(jg);
  const std::vector<TJwwEntLine> lines(view.begin(), view.end());
  jg.A_Current();
  TJwwEntAttr current;
  jg.SetEntAttr(current);
  const int32_t before = jg.EntDimN;
  for (const TJwwEntLine& l : lines) {
    TJwwEntAttr at = current;
    at.LGrp = l.att.LGrp;
    at.Lay = l.att.Lay;
    jg.A_DimOffset(at, l.x1, l.y1, l.x2, l.y2, offset);  // a line of no length adds none
  }
  return jg.EntDimN - before;
}

// The whole answer for the drawing read into jg with the tool's arguments: every entity back
// as it was and a dimension beside every line, polylines kept as polylines. False, with jg
// holding only a comment that says why, when the arguments are wrong or Escape stopped it.
inline bool Answer(TJGdata& jg, const std::vector<std::u16string>& args) {
  std::string error;
  const std::optional<double> offset = ParseOffset(args, error);
  jg.S_Init();
  if (!offset) {
    jg.S_Comment(u"usage: dimlines [OFFSET]: " +
                 (error.empty() ? u"" : kt53::FromUtf8(error) + u"; ") +
                 u"OFFSET a distance other than 0 (default 5)");
    return false;
  }
  const int32_t added = AddDimensions(jg, *offset);
  kt53::LeftOut left;
  if (!jg.S_EntAllp(kt53::EntOverrides{}, left)) {
    jg.StopJwwGaibu();
    jg.S_Comment(u"dimlines: stopped by Escape");
    return false;
  }
  jg.S_Comment(u"dimlines: " + IntToText(added) + (added == 1 ? u" dimension" : u" dimensions"));
  if (!left.empty()) jg.S_Comment(u"dimlines: " + kt53::LeftOutText(left));
  return true;
}

}  // namespace dimlines
