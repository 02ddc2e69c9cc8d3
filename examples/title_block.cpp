// title_block: draws a sheet frame with a title block, built in memory, and sends it to the
// host. The block holds the drawing's file name, its scale, a dimension of the block's
// width and a red marker; its outline is one polyline.
//
//   title_block [file]
//
// file defaults to JWC_TEMP.TXT in the current folder and is answered in place. Sizes are
// paper millimetres at the scale of the drawing's current layer group, on its current
// layer group and layer. The entities that the host handed over are left as they are.
// Exit code 0 when the answer was written, 1 otherwise.
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"
#include "util/MyFunc.h"

namespace {

constexpr double kMargin = 10.0;
constexpr double kBlockW = 180.0;
constexpr double kBlockH = 40.0;
constexpr int32_t kFrameColour = 2;
constexpr int32_t kTitleStyle = 5;
constexpr int32_t kNoteStyle = 3;

// The name after the last folder separator of the host's drawing path.
std::u16string BaseName(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

int Run(const std::vector<std::u16string>& args) {
  const std::u16string file = args.empty() ? u"JWC_TEMP.TXT" : args[0];

  TJGdata host;
  if (!host.OpenTempFile(file)) return 1;

  // A second object holds only the new drawing, so that nothing the host handed over is
  // sent back; it takes the host's settings that the answer depends on.
  TJGdata jw;
  jw.MojiCode = host.MojiCode;
  jw.Mojisyu = host.Mojisyu;
  jw.WidF = host.WidF;
  jw.CurLGrp = host.CurLGrp;
  jw.CurLay = host.CurLay;
  jw.CurWid = host.CurWid;
  jw.CurFont = host.CurFont;

  const int32_t group = host.CurLGrp >= 0 && host.CurLGrp <= 15 ? host.CurLGrp : 0;
  double s = host.LGrpScale[static_cast<std::size_t>(group)];
  if (!(s > 0.0)) s = 1.0;
  const double w = host.ZumenXsize;
  const double h = host.ZumenYsize;

  jw.A_LGrp(host.CurLGrp);
  jw.A_Lay(host.CurLay);
  jw.A_Col(kFrameColour, 0);
  jw.A_Ltp(1, 0);
  jw.A_Wid(-1);
  if (!host.CurFont.empty()) jw.A_Font(host.CurFont);

  // The frame, counter-clockwise from the lower left corner.
  const double fx1 = kMargin * s, fy1 = kMargin * s;
  const double fx2 = (w - kMargin) * s, fy2 = (h - kMargin) * s;
  jw.A_Line(fx1, fy1, fx2, fy1);
  jw.A_Line(fx2, fy1, fx2, fy2);
  jw.A_Line(fx2, fy2, fx1, fy2);
  jw.A_Line(fx1, fy2, fx1, fy1);

  // The block sits in the lower right corner; the frame gives its bottom and right sides,
  // the two others form one polyline, sent as such by S_EntAllp.
  const double bx1 = (w - kMargin - kBlockW) * s, by1 = fy1;
  const double bx2 = fx2, by2 = (kMargin + kBlockH) * s;
  const double mid = (kMargin + kBlockH / 2) * s;
  const int32_t first = jw.EntLineN;
  jw.A_Line(bx1, by1, bx1, by2);
  jw.A_Line(bx1, by2, bx2, by2);
  for (int32_t i = first; i < jw.EntLineN; ++i) jw.EntLine[static_cast<std::size_t>(i)].CrvNo = 1;
  jw.A_Line(bx1, mid, bx2, mid);

  const std::u16string name = BaseName(host.ZumenFile);
  jw.A_Mjs(kTitleStyle, 0, 0, 0, 0, 0);
  jw.A_Text(0, bx1 + 5 * s, mid + 5 * s, 1, 0, name.empty() ? u"untitled" : name);
  jw.A_Mjs(kNoteStyle, 0, 0, 0, 0, 0);
  jw.A_Text(0, bx1 + 5 * s, by1 + 5 * s, 1, 0, u"S=1:" + RealToText(s));

  // The block's width above it; a blank text lets the builder write the measured length.
  jw.A_Dim(bx1, by2 + 5 * s, bx2, by2 + 5 * s, (bx1 + bx2) / 2, by2 + 6 * s, 1, 0, u"");

  // A red marker. Solids are drawn in their colour value only with line colour 10, given
  // here as explicit attributes so that the pen keeps the frame colour.
  jw.A_SColRGB(255, 0, 0);
  TJwwEntAttr marker;
  jw.SetEntAttr(marker);
  marker.Col = 10;
  jw.A_Solid3(marker, bx2 - 20 * s, by1 + 5 * s, bx2 - 10 * s, by1 + 5 * s, bx2 - 15 * s,
              by1 + 15 * s);

  jw.S_Init();
  jw.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1);
  return jw.SaveTempFile(file) ? 0 : 1;
}

}  // namespace

KT53_TOOL_MAIN
