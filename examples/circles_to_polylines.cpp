// circles_to_polylines: replaces every circle that the host handed over by a closed
// polyline of N segments through points on it, keeping the circle's attributes, and sends
// the drawing back. The host deletes what it handed over and draws the answer.
//
//   circles_to_polylines [--file PATH] [N]
//
// The host's file is JWC_TEMP.TXT beside the executable unless --file names another; it is
// answered in place. N is 3 to 3600, 32 when not given; the first point lies at angle 0 and
// the points follow counter-clockwise. Arcs and ellipses stay as they are. When the file
// cannot be read or N is wrong, the answer is one comment line saying why. Exit code 0 when
// the drawing was sent, 1 otherwise.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"
#include "util/MyFunc.h"

namespace {

constexpr int32_t kDefaultSegments = 32;
constexpr int32_t kMaxSegments = 3600;

// Cosine and sine of k / n of a full turn. Quarter turns are exact, so that points on the
// axes of the circle carry no 1e-16 residue into the answer.
kt53::Point UnitPoint(int32_t k, int32_t n) {
  if ((4 * static_cast<int64_t>(k)) % n == 0) {
    static constexpr kt53::Point kQuarters[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    return kQuarters[(4 * static_cast<int64_t>(k) / n) % 4];
  }
  const double a = 2.0 * std::numbers::pi * k / n;
  return {std::cos(a), std::sin(a)};
}

int Run(std::vector<std::u16string> args) {
  const std::u16string file = kt53::TakeExchangeFile(args);
  TJGdata jw;
  const kt53::OpenResult opened = jw.OpenTempFileEx(file);
  if (!opened.ok()) {
    return kt53::SaveFailureAnswer(jw, file,
                                   kt53::OpenFailureMessage(u"circles_to_polylines", opened.status))
               ? 1
               : 2;
  }
  std::string error;
  const std::optional<int32_t> given =
      args.empty() ? kDefaultSegments : kt53::IntArgument(args[0], error);
  if (args.size() > 1 || !given || *given < 3 || *given > kMaxSegments) {
    const std::u16string why = u"circles_to_polylines: " +
                               (error.empty() ? u"" : kt53::FromUtf8(error) + u"; ") +
                               u"N must be 3 to 3600";
    return kt53::SaveFailureAnswer(jw, file, why) ? 1 : 2;
  }
  const int32_t n = *given;

  // The circles are copied before they are deleted: the lists move up on deletion.
  const auto circles = kt53::Entities<kt53::EntityKind::Circle>(jw);
  const std::vector<TJwwEntCircle> taken(circles.begin(), circles.end());
  kt53::DeleteEntities(
      jw, [](kt53::EntityRef ref, const auto&) { return ref.kind == kt53::EntityKind::Circle; });
  std::vector<kt53::Point> pts(static_cast<size_t>(n));
  for (const TJwwEntCircle& c : taken) {
    for (int32_t k = 0; k < n; ++k) {
      const kt53::Point u = UnitPoint(k, n);
      pts[static_cast<size_t>(k)] = {c.cx + c.cr * u.x, c.cy + c.cr * u.y};
    }
    jw.A_PLine(c.att, pts, true);
  }

  jw.S_Init();
  kt53::LeftOut left;
  if (!jw.S_EntAllp(kt53::EntOverrides{}, left)) {
    return kt53::SaveFailureAnswer(jw, file, u"circles_to_polylines: stopped by Escape") ? 1 : 2;
  }
  if (!left.empty()) jw.S_Comment(u"circles_to_polylines: " + kt53::LeftOutText(left));
  return jw.SaveTempFile(file) ? 0 : 1;
}

}  // namespace

KT53_TOOL_MAIN
