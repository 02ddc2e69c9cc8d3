// rotate: turns every entity that the host handed over by ANGLE degrees (counter-clockwise)
// about (CX, CY) and sends them back, polylines as polylines.
//
//   rotate [--file PATH] ANGLE [CX CY]
//
// Without a centre the drawing's numbered point 1 is the centre when the host sent one, the
// origin otherwise. A comment line tells what the answer leaves out (block placements, which
// are never sent back, and entities the output drops) and the entities that could not turn.
// When the file cannot be read, the arguments are wrong or the turn is out of the range of
// numbers, the answer is one comment line saying why. Exit code 0 when the entities were sent,
// 1 when a failure answer was written instead, 2 when not even that could be written.
#include <optional>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"
#include "exchange/Transform.h"
#include "util/MyFunc.h"

namespace {

int Run(std::vector<std::u16string> args) {
  const std::u16string file = kt53::TakeExchangeFile(args);
  TJGdata jw;
  const kt53::OpenResult opened = jw.OpenTempFileEx(file);
  if (!opened.ok()) {
    return kt53::SaveFailureAnswer(jw, file, kt53::OpenFailureMessage(u"rotate", opened.status))
               ? 1
               : 2;
  }
  if (args.size() != 1 && args.size() != 3) {
    return kt53::SaveFailureAnswer(jw, file, u"rotate: give ANGLE, or ANGLE CX CY") ? 1 : 2;
  }
  // Every argument is a number: "abc" is an error, never a turn by 0.
  std::vector<double> numbers;
  for (const std::u16string& a : args) {
    std::string error;
    const std::optional<double> n = kt53::RealArgument(a, error);
    if (!n) {
      const std::u16string why =
          u"rotate: " + kt53::FromUtf8(error) + u"; give ANGLE, or ANGLE CX CY";
      return kt53::SaveFailureAnswer(jw, file, why) ? 1 : 2;
    }
    numbers.push_back(*n);
  }
  const double angle = numbers[0];
  double cx = 0.0, cy = 0.0;
  if (numbers.size() == 3) {
    cx = numbers[1];
    cy = numbers[2];
  } else if (jw.IPoints.size() > 1 && jw.IPoints[1].flg) {
    cx = jw.IPoints[1].x;
    cy = jw.IPoints[1].y;
  }
  const kt53::Affine turn = kt53::Affine::Rotate(angle, cx, cy);
  if (!turn.IsFinite()) {
    return kt53::SaveFailureAnswer(jw, file,
                                   u"rotate: the angle or the centre is out of the range of "
                                   u"numbers; nothing was turned")
               ? 1
               : 2;
  }
  const kt53::TransformReport report = kt53::Transform(jw, turn);
  jw.S_Init();
  if (!report.notFinite.empty()) {
    jw.S_Comment(u"rotate: entities left in place, out of the range of numbers: " +
                 IntToText(static_cast<int32_t>(report.notFinite.size())));
  }
  // A turn refuses only what rounding would shrink to nothing: a small entity far from the
  // centre, whose turned ends coincide in doubles.
  if (!report.refused.empty()) {
    jw.S_Comment(u"rotate: entities left in place, too small to turn so far from the centre: " +
                 IntToText(static_cast<int32_t>(report.refused.size())));
  }
  kt53::LeftOut left;
  if (!jw.S_EntAllp(kt53::EntOverrides{}, left)) {
    return kt53::SaveFailureAnswer(jw, file, u"rotate: stopped by Escape") ? 1 : 2;
  }
  if (!left.empty()) jw.S_Comment(u"rotate: " + kt53::LeftOutText(left));
  return jw.SaveTempFile(file) ? 0 : 1;
}

}  // namespace

KT53_TOOL_MAIN
