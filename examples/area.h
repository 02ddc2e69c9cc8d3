// area: the area and perimeter of each closed figure the drawing's lines, circles and arcs
// form, written beside it. The tool's work on a drawing that is already read, apart from its
// files, so that a test can run it on a drawing in memory; area.cpp is the tool around it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/GeometryIO.h"
#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"
#include "geometry/Geometry.h"
#include "util/MyFunc.h"

namespace area {

// Digits after the decimal point when no DIGITS is given, and the most there may be.
inline constexpr int32_t kDefaultDigits = 2;
inline constexpr int32_t kMostDigits = 9;

// Ends within this fraction of the drawing's size meet.
inline constexpr double kJoinTolerance = 1e-9;

// One closed figure: where its texts go, its area (counted positive whichever way it runs)
// and its perimeter.
struct Figure {
  kt53::Point centroid;
  double area = 0.0;
  double perimeter = 0.0;
};

// The digits of the arguments [DIGITS]: kDefaultDigits without one; nothing when there are
// more, or when it is no whole number from 0 to kMostDigits (with the reason in error when it
// is no number at all).
inline std::optional<int32_t> ParseDigits(const std::vector<std::u16string>& args,
                                          std::string& error) {
  if (args.empty()) return kDefaultDigits;
  if (args.size() > 1) return std::nullopt;
  const std::optional<int32_t> digits = kt53::IntArgument(args[0], error);
  if (!digits || *digits < 0 || *digits > kMostDigits) return std::nullopt;
  return digits;
}

// The closed figures the lines (polylines' segments among them), circles and arcs of jg
// form, joined where their ends meet, in the order JoinCurves gives them. A figure that
// bounds no area is left out.
inline std::vector<Figure> Figures(const TJGdata& jg) {
  std::vector<kt53::Curve> curves;
  kt53::Box all;
  const auto take = [&](const auto& records) {
    for (const auto& rec : records) {
      for (const kt53::Curve& c : kt53::CurvesOf(rec)) {
        curves.push_back(c);
        all.Add(kt53::BoxOf(c));
      }
    }
  };
  take(kt53::Entities<kt53::EntityKind::Line>(jg));
  take(kt53::Entities<kt53::EntityKind::Circle>(jg));
  take(kt53::Entities<kt53::EntityKind::Arc>(jg));
  std::vector<Figure> figures;
  if (all.empty()) return figures;
  const double size = std::max(all.x2 - all.x1, all.y2 - all.y1);
  for (const kt53::Chain& c : kt53::JoinCurves(curves, kJoinTolerance * size)) {
    const std::optional<kt53::Point> centroid = kt53::Centroid(c);
    if (!c.closed || !centroid) continue;
    figures.push_back({*centroid, std::fabs(kt53::Area(c)), kt53::Length(c)});
  }
  return figures;
}

// v rounded to digits after the point, as the exchange format writes numbers.
inline std::u16string Number(double v, int32_t digits) {
  const double scale = std::pow(10.0, digits);
  const double r = std::round(v * scale) / scale;
  return RealToText(r == 0.0 ? 0.0 : r);
}

// The whole answer for the drawing read into jg with the tool's arguments: every entity back
// as it was and, at the centroid of each closed figure, a text "A=<area> P=<perimeter>" in
// the drawing's current layer, colour and text style; a comment counts the figures and sums
// their areas and perimeters. False, with jg holding only a comment that says why, when the
// arguments are wrong or Escape stopped it.
inline bool Answer(TJGdata& jg, const std::vector<std::u16string>& args) {
  std::string error;
  const std::optional<int32_t> digits = ParseDigits(args, error);
  jg.S_Init();
  if (!digits) {
    jg.S_Comment(u"usage: area [DIGITS]: " + (error.empty() ? u"" : kt53::FromUtf8(error) + u"; ") +
                 u"the digits after the point, 0 to 9 (2 by default)");
    return false;
  }
  const std::vector<Figure> figures = Figures(jg);
  jg.A_Current();
  TJwwEntAttr at;
  jg.SetEntAttr(at);
  double total_area = 0.0, total_perimeter = 0.0;
  for (const Figure& f : figures) {
    jg.A_Text(at, 0, f.centroid.x, f.centroid.y, 1, 0,
              u"A=" + Number(f.area, *digits) + u" P=" + Number(f.perimeter, *digits));
    total_area += f.area;
    total_perimeter += f.perimeter;
  }
  if (!jg.S_EntAllp(kt53::EntOverrides{})) {
    jg.StopJwwGaibu();
    jg.S_Comment(u"area: stopped by Escape");
    return false;
  }
  const std::u16string count = IntToText(static_cast<int32_t>(figures.size()));
  jg.S_Comment(u"area: " + count + (figures.size() == 1 ? u" closed figure" : u" closed figures") +
               u", area " + Number(total_area, *digits) + u", perimeter " +
               Number(total_perimeter, *digits));
  return true;
}

}  // namespace area
