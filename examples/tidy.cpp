// tidy: clears up what the host handed over: deletes the points and the lines shorter than
// MIN, moves layer 0 of every layer group to layer 15, and frames what is left with a closed
// polyline drawn in the drawing's current attributes.
//
//   tidy [--file PATH] [MIN]
//
// MIN defaults to 1 (drawing units). Block placements are never sent back, so the frame
// leaves them out. Exit code 0 when the answer was written, 1 when a failure answer was
// written instead, 2 when not even that could be written.
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "exchange/Bounds.h"
#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"
#include "util/MyFunc.h"

namespace {

constexpr double kDefaultMinLength = 1.0;
constexpr int32_t kFromLayer = 0;
constexpr int32_t kToLayer = 15;

bool IsShortLine(const TJwwEntLine& l, double min_length) {
  return std::hypot(l.x2 - l.x1, l.y2 - l.y1) < min_length;
}

int Run(std::vector<std::u16string> args) {
  const std::u16string file = kt53::TakeExchangeFile(args);
  TJGdata jw;
  const kt53::OpenResult opened = jw.OpenTempFileEx(file);
  if (!opened.ok()) {
    return kt53::SaveFailureAnswer(jw, file, kt53::OpenFailureMessage(u"tidy", opened.status)) ? 1
                                                                                               : 2;
  }
  std::string error;
  const std::optional<double> min_length =
      args.empty() ? kDefaultMinLength : kt53::RealArgument(args[0], error);
  if (args.size() > 1 || !min_length || !(*min_length >= 0)) {
    const std::u16string why = u"tidy: " + (error.empty() ? u"" : kt53::FromUtf8(error) + u"; ") +
                               u"MIN must be a length of 0 or more";
    return kt53::SaveFailureAnswer(jw, file, why) ? 1 : 2;
  }

  kt53::DeleteEntities(jw, [&](kt53::EntityRef ref, const auto& rec) {
    if (ref.kind == kt53::EntityKind::Point) return true;
    if constexpr (std::is_same_v<std::decay_t<decltype(rec)>, TJwwEntLine>) {
      return IsShortLine(rec, *min_length);
    }
    return false;
  });
  kt53::ForEachEntity(jw, [](kt53::EntityRef, auto& rec) {
    if (rec.att.Lay == kFromLayer) rec.att.Lay = kToLayer;
  });

  const kt53::Box box = kt53::BoundsIf(
      jw, [](kt53::EntityRef ref, const auto&) { return ref.kind != kt53::EntityKind::Block; });
  jw.S_Init();
  if (box.empty()) {
    jw.S_Comment(u"tidy: nothing left to frame");
  } else {
    jw.A_Current();  // the frame as the user would draw it now
    jw.A_PLine({{box.x1, box.y1}, {box.x2, box.y1}, {box.x2, box.y2}, {box.x1, box.y2}}, true);
  }
  kt53::LeftOut left;
  if (!jw.S_EntAllp(kt53::EntOverrides{}, left)) {
    return kt53::SaveFailureAnswer(jw, file, u"tidy: stopped by Escape") ? 1 : 2;
  }
  if (!left.empty()) jw.S_Comment(u"tidy: " + kt53::LeftOutText(left));
  return jw.SaveTempFile(file) ? 0 : 1;
}

}  // namespace

KT53_TOOL_MAIN
