// move_all: moves every entity that the host handed over by (dx, dy) and sends them back,
// polylines as polylines.
//
//   move_all [--file PATH] dx dy
//
// The host's file is JWC_TEMP.TXT beside the executable unless --file names another; it is
// answered in place. dx and dy are decimal reals in drawing units. When the file cannot be
// read or the arguments are wrong, the answer is one comment line saying why. Exit code 0
// when the entities were sent, 1 otherwise.
#include <optional>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"
#include "util/MyFunc.h"

namespace {

// One overload per record: the points that place it. Directions (a text's vector) and
// sizes stay.
void Move(double& x, double& y, double dx, double dy) {
  x += dx;
  y += dy;
}
void Move(TJwwEntLine& e, double dx, double dy) {
  Move(e.x1, e.y1, dx, dy);
  Move(e.x2, e.y2, dx, dy);
}
void Move(TJwwEntCircle& e, double dx, double dy) { Move(e.cx, e.cy, dx, dy); }
void Move(TJwwEntArc& e, double dx, double dy) { Move(e.cx, e.cy, dx, dy); }
void Move(TJwwEntText& e, double dx, double dy) { Move(e.x1, e.y1, dx, dy); }
void Move(TJwwEntPnt& e, double dx, double dy) { Move(e.px, e.py, dx, dy); }
void Move(TJwwEntMark& e, double dx, double dy) { Move(e.px, e.py, dx, dy); }
void Move(TJwwEntDim& e, double dx, double dy) {
  Move(e.lin, dx, dy);
  Move(e.txt, dx, dy);
}
void Move(TJwwEntBlk& e, double dx, double dy) { Move(e.px, e.py, dx, dy); }
void Move(TJwwEntSld2& e, double dx, double dy) {
  Move(e.x1, e.y1, dx, dy);
  Move(e.x2, e.y2, dx, dy);
}
void Move(TJwwEntSld3& e, double dx, double dy) {
  Move(e.x1, e.y1, dx, dy);
  Move(e.x2, e.y2, dx, dy);
  Move(e.x3, e.y3, dx, dy);
}
void Move(TJwwEntSld4& e, double dx, double dy) {
  Move(e.x1, e.y1, dx, dy);
  Move(e.x2, e.y2, dx, dy);
  Move(e.x3, e.y3, dx, dy);
  Move(e.x4, e.y4, dx, dy);
}
void Move(TJwwEntSldC& e, double dx, double dy) { Move(e.cx, e.cy, dx, dy); }
void Move(TJwwEntSldD& e, double dx, double dy) { Move(e.cx, e.cy, dx, dy); }

int Run(std::vector<std::u16string> args) {
  const std::u16string file = kt53::TakeExchangeFile(args);
  TJGdata jw;
  const kt53::OpenResult opened = jw.OpenTempFileEx(file);
  if (!opened.ok()) {
    return kt53::SaveFailureAnswer(jw, file, kt53::OpenFailureMessage(u"move_all", opened.status))
               ? 1
               : 2;
  }
  if (args.size() != 2) {
    return kt53::SaveFailureAnswer(jw, file, u"move_all: give dx and dy") ? 1 : 2;
  }
  std::string error;
  const std::optional<double> dx = kt53::RealArgument(args[0], error);
  const std::optional<double> dy = dx ? kt53::RealArgument(args[1], error) : std::nullopt;
  if (!dx || !dy) {
    const std::u16string why = u"move_all: " + kt53::FromUtf8(error) + u"; give dx and dy";
    return kt53::SaveFailureAnswer(jw, file, why) ? 1 : 2;
  }

  kt53::ForEachEntity(jw, [&](kt53::EntityRef, auto& rec) { Move(rec, *dx, *dy); });

  jw.S_Init();
  kt53::LeftOut left;
  if (!jw.S_EntAllp(kt53::EntOverrides{}, left)) {
    return kt53::SaveFailureAnswer(jw, file, u"move_all: stopped by Escape") ? 1 : 2;
  }
  if (!left.empty()) jw.S_Comment(u"move_all: " + kt53::LeftOutText(left));
  return jw.SaveTempFile(file) ? 0 : 1;
}

}  // namespace

KT53_TOOL_MAIN
