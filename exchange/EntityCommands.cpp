// Entity commands: one answer line (or a fixed group of lines) per entity, geometry only;
// the attribute lines before it decide how the host draws it. Degenerate input is dropped
// here rather than handed to the host.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/CommandLine.h"
#include "exchange/JwwGaibu.h"
#include "util/MyFunc.h"

namespace {

constexpr double kEps = 1e-10;

// Both coordinate differences strictly below the tolerance.
bool Same(double xa, double ya, double xb, double yb) {
  return std::fabs(xb - xa) < kEps && std::fabs(yb - ya) < kEps;
}

bool IsZero(double v) { return std::fabs(v) <= kEps; }

// Written so that a NaN radius is refused as well.
bool UsableRadius(double r) { return r > kEps; }

bool UsableInnerRadius(double r, double ri) { return ri > kEps && ri < r - kEps; }

std::u16string RealLine(std::u16string_view keyword, std::initializer_list<double> values) {
  std::u16string s(keyword);
  cmdline::AppendReals(s, values);
  return s;
}

// A string goes last, after a blank and one opening quote; the host takes the rest of the
// line as it stands.
void AppendQuoted(std::u16string& line, std::u16string_view text) {
  line += u" \"";
  cmdline::AppendSafeText(line, text);
}

std::u16string_view TextKeyword(int32_t no) {
  static constexpr std::u16string_view kKeywords[] = {u"ch", u"cv", u"cs", u"cr", u"co",
                                                      u"cp", u"ct", u"ck", u"cz", u"c2"};
  return (no >= 1 && no <= 9) ? kKeywords[no] : kKeywords[0];
}

// The measured length rounded half up to a multiple of the tolerance, so that noise in the
// last bits of the distance does not reach the text.
double RoundedLength(double lx1, double ly1, double lx2, double ly2) {
  const double d = PointDistance(lx1, ly1, lx2, ly2);
  const double q = d / kEps + 0.5;
  if (!std::isfinite(q)) return d;
  return std::floor(q) * kEps;
}

}  // namespace

void TJGdata::S_Line(double x1, double y1, double x2, double y2) {
  if (Same(x1, y1, x2, y2)) return;
  SendMem(RealLine(u"", {x1, y1, x2, y2}));
}

void TJGdata::S_PLineStart() { SendMem(u"pl"); }

void TJGdata::S_PLineEnd() { SendMem(u"#"); }

void TJGdata::S_PLine() {
  // A caller may have stored any count; only segments that exist are sent.
  const auto n = static_cast<std::size_t>(
      std::clamp<int64_t>(t_PLineN, 0, static_cast<int64_t>(t_PLine.size())));
  if (n == 0) return;
  if (n == 1) {
    const TJwwPLine& p = t_PLine[0];
    S_Line(p.x1, p.y1, p.x2, p.y2);
    return;
  }
  S_PLineStart();
  for (std::size_t i = 0; i < n; ++i) {
    const TJwwPLine& p = t_PLine[i];
    S_Line(p.x1, p.y1, p.x2, p.y2);
  }
  S_PLineEnd();
}

void TJGdata::S_PLineReset() {
  t_PLineN = 0;
  t_PLine.clear();
  t_PLine.shrink_to_fit();
}

void TJGdata::S_PLineSet(double px1, double py1, double px2, double py2) {
  // The count is trusted only as far as the array reaches, so the two stay in step.
  const auto n = static_cast<std::size_t>(
      std::clamp<int64_t>(t_PLineN, 0, static_cast<int64_t>(t_PLine.size())));
  t_PLine.resize(n);
  t_PLine.push_back(TJwwPLine{px1, py1, px2, py2});
  t_PLineN = static_cast<int32_t>(n + 1);
}

void TJGdata::S_Ten(double x, double y) { SendMem(RealLine(u"pt", {x, y})); }

void TJGdata::S_Mark(double x, double y, double bai, double ang, int32_t cod) {
  if (cod < -7 || cod > 11) cod = -3;
  if (IsZero(bai)) bai = 1.0;
  std::u16string s = RealLine(u"pt", {x, y, bai, ang});
  s += u' ';
  AppendIntText(s, cod);
  SendMem(s);
}

void TJGdata::S_Circle(double x, double y, double r) {
  if (!UsableRadius(r)) return;
  SendMem(RealLine(u"ci", {x, y, r}));
}

void TJGdata::S_Arc(double x, double y, double r, double sa, double ea, double h, double ka) {
  if (!UsableRadius(r) || IsZero(h)) return;
  SendMem(RealLine(u"ci", {x, y, r, sa, ea, h, ka}));
}

void TJGdata::S_Text(int32_t no, double x1, double y1, double x2, double y2,
                     const std::u16string& m) {
  if (IsZero(x2) && IsZero(y2)) return;
  if (StripBlanks(m).empty()) return;
  std::u16string s = RealLine(TextKeyword(no), {x1, y1, x2, y2});
  AppendQuoted(s, m);
  SendMem(s);
}

void TJGdata::S_Dim(double lx1, double ly1, double lx2, double ly2, double tx1, double ty1,
                    double tx2, double ty2, const std::u16string& m) {
  if (Same(lx1, ly1, lx2, ly2)) return;
  if (IsZero(tx2) && IsZero(ty2)) return;
  std::u16string text;
  if (StripBlanks(m).empty()) {
    AppendRealText(text, RoundedLength(lx1, ly1, lx2, ly2));
  } else {
    text = m;
  }
  SendMem(u"msg");
  SendMem(RealLine(u"", {lx1, ly1, lx2, ly2}));
  std::u16string s = RealLine(u"cs", {tx1, ty1, tx2, ty2});
  AppendQuoted(s, text);
  SendMem(s);
}

void TJGdata::S_Solid2(double x1, double y1, double x2, double y2) {
  if (Same(x1, y1, x2, y2)) return;
  SendMem(RealLine(u"sl", {x1, y1, x2, y2}));
}

void TJGdata::S_Solid3(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (Same(x1, y1, x2, y2) || Same(x2, y2, x3, y3) || Same(x3, y3, x1, y1)) return;
  SendMem(RealLine(u"sl", {x1, y1, x2, y2, x3, y3}));
}

// A quadrilateral with two coinciding corners goes out as the triangle that remains, or not
// at all when the coinciding corners are opposite ones (nothing would be filled).
void TJGdata::S_Solid4(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                       double y4) {
  if (Same(x1, y1, x2, y2)) {
    S_Solid3(x1, y1, x3, y3, x4, y4);
  } else if (Same(x3, y3, x1, y1)) {
    return;
  } else if (Same(x4, y4, x1, y1)) {
    S_Solid3(x1, y1, x2, y2, x3, y3);
  } else if (Same(x3, y3, x2, y2)) {
    S_Solid3(x1, y1, x2, y2, x4, y4);
  } else if (Same(x4, y4, x2, y2)) {
    return;
  } else if (Same(x4, y4, x3, y3)) {
    S_Solid3(x1, y1, x2, y2, x3, y3);
  } else {
    SendMem(RealLine(u"sl", {x1, y1, x2, y2, x3, y3, x4, y4}));
  }
}

void TJGdata::S_SolidC(double x, double y, double r, double h, double ka, double sa, double da,
                       int32_t cod) {
  if (!UsableRadius(r) || IsZero(h)) return;
  if (cod != 100 && cod != 5 && cod != 0 && cod != -1) return;
  std::u16string s = RealLine(u"sc", {x, y, r, h, ka, sa, da});
  s += u' ';
  AppendIntText(s, cod);
  SendMem(s);
}

void TJGdata::S_SolidD(double x, double y, double r, double h, double ka, double sa, double da,
                       int32_t cod) {
  if (!UsableRadius(r) || IsZero(h)) return;
  if (cod != 100 && cod != 0) return;
  std::u16string s = RealLine(u"se", {x, y, r, h, ka, sa, da});
  s += u' ';
  AppendIntText(s, cod);
  SendMem(s);
}

void TJGdata::S_SolidO(double x, double y, double r, double h, double ka, double sa, double da,
                       double ri) {
  if (!UsableRadius(r) || !UsableInnerRadius(r, ri) || IsZero(h)) return;
  SendMem(RealLine(u"so", {x, y, r, h, ka, sa, da, ri}));
}

void TJGdata::S_SolidG(double x, double y, double r, double h, double ka, double sa, double da,
                       double ri) {
  if (!UsableRadius(r) || !UsableInnerRadius(r, ri) || IsZero(h)) return;
  SendMem(RealLine(u"sg", {x, y, r, h, ka, sa, da, ri}));
}
