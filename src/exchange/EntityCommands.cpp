// Entity commands: one answer line (or a fixed group of lines) per entity, geometry only;
// the attribute lines before it decide how the host draws it. Degenerate input is dropped
// here rather than handed to the host.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "exchange/CommandLine.h"
#include "exchange/Geometry.h"
#include "exchange/JwwGaibu.h"
#include "exchange/PenRules.h"
#include "util/MyFunc.h"
#include "util/RealText.h"

namespace {

using kt53::detail::AllFinite;
using kt53::detail::Coincide;
using kt53::detail::IsZero;
using kt53::detail::UsableInnerRadius;
using kt53::detail::UsableRadius;

std::u16string RealLine(std::u16string_view keyword, std::initializer_list<double> values) {
  std::u16string s(keyword);
  kt53::detail::AppendReals(s, values);
  return s;
}

// The keyword and reals of an entity line, written into a buffer on the stack, so that the
// stored line is one allocation of its own length.
class StackLine {
 public:
  StackLine(std::u16string_view keyword, std::initializer_list<double> values) {
    // Keywords have two units and lines at most eight reals; the buffer holds no more.
    const std::size_t k = std::min(keyword.size(), std::size_t{2});
    std::copy_n(keyword.data(), k, buf_);
    n_ = k;
    std::size_t count = 0;
    for (double v : values) {
      if (count++ == kMaxReals) break;
      if (n_ != 0) buf_[n_++] = u' ';
      n_ += static_cast<std::size_t>(kt53::detail::WriteReal(v, buf_ + n_));
    }
  }
  // A blank and the decimal digits of code.
  void AppendCode(int32_t code) {
    buf_[n_++] = u' ';
    n_ += static_cast<std::size_t>(kt53::detail::WriteInt(code, buf_ + n_));
  }
  std::u16string_view View() const { return {buf_, n_}; }

 private:
  static constexpr std::size_t kMaxReals = 8;
  char16_t buf_[2 + kMaxReals * (1 + kt53::detail::kMaxRealLength) + 12];
  std::size_t n_ = 0;
};

// Sends the one line of an entity: keyword and reals, then the integer code if there is one.
void SendReals(TJGdata& d, std::u16string_view keyword, std::initializer_list<double> values) {
  kt53::detail::Sending(d, [&] {
    const StackLine t(keyword, values);
    kt53::detail::BufferMark::Store(d, std::u16string(t.View()));
  });
}

void SendRealsAndCode(TJGdata& d, std::u16string_view keyword, std::initializer_list<double> values,
                      int32_t code) {
  kt53::detail::Sending(d, [&] {
    StackLine t(keyword, values);
    t.AppendCode(code);
    kt53::detail::BufferMark::Store(d, std::u16string(t.View()));
  });
}

// A string goes last, after a blank and one opening quote; the host takes the rest of the
// line as it stands.
void AppendQuoted(std::u16string& line, std::u16string_view text) {
  line += u" \"";
  kt53::detail::AppendSafeText(line, text);
}

std::u16string_view TextKeyword(int32_t no) {
  return kt53::detail::kTextKeywords[kt53::detail::TextKindArg(no)];
}

}  // namespace

void TJGdata::S_Line(double x1, double y1, double x2, double y2) noexcept {
  if (!AllFinite({x1, y1, x2, y2}) || Coincide(x1, y1, x2, y2)) return;
  SendReals(*this, u"", {x1, y1, x2, y2});
}

void TJGdata::S_PLineStart() noexcept { SendMem(u"pl"); }

void TJGdata::S_PLineEnd() noexcept { SendMem(u"#"); }

void TJGdata::S_PLine() noexcept {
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

void TJGdata::S_PLineReset() noexcept {
  t_PLineN = 0;
  t_PLine.clear();
  t_PLine.shrink_to_fit();
}

void TJGdata::S_PLineSet(double px1, double py1, double px2, double py2) noexcept {
  // The count is trusted only as far as the array reaches, so the two stay in step.
  const auto n = static_cast<std::size_t>(
      std::clamp<int64_t>(t_PLineN, 0, static_cast<int64_t>(t_PLine.size())));
  kt53::detail::NoThrow([&] {
    t_PLine.resize(n);
    t_PLine.push_back(TJwwPLine{px1, py1, px2, py2});
    t_PLineN = static_cast<int32_t>(n + 1);
  });
}

void TJGdata::S_Ten(double x, double y) noexcept {
  if (!AllFinite({x, y})) return;
  SendReals(*this, u"pt", {x, y});
}

void TJGdata::S_Mark(double x, double y, double bai, double ang, int32_t cod) noexcept {
  if (!AllFinite({x, y, bai, ang})) return;
  SendRealsAndCode(*this, u"pt", {x, y, kt53::detail::MarkScaleArg(bai), ang},
                   kt53::detail::MarkCodeArg(cod));
}

void TJGdata::S_Circle(double x, double y, double r) noexcept {
  if (!AllFinite({x, y, r}) || !UsableRadius(r)) return;
  SendReals(*this, u"ci", {x, y, r});
}

void TJGdata::S_Arc(double x, double y, double r, double sa, double ea, double h,
                    double ka) noexcept {
  if (!AllFinite({x, y, r, sa, ea, h, ka})) return;
  if (!UsableRadius(r) || kt53::detail::ArcCommandDrops(h)) return;
  SendReals(*this, u"ci", {x, y, r, sa, ea, h, ka});
}

void TJGdata::S_Text(int32_t no, double x1, double y1, double x2, double y2,
                     const std::u16string& m) noexcept {
  if (!AllFinite({x1, y1, x2, y2})) return;
  if (IsZero(x2) && IsZero(y2)) return;
  kt53::detail::Sending(*this, [&] {
    if (StripBlanks(m).empty()) return;
    const StackLine reals(TextKeyword(no), {x1, y1, x2, y2});
    std::u16string s;
    s.reserve(reals.View().size() + 2 + m.size());
    s.append(reals.View());
    AppendQuoted(s, m);
    kt53::detail::BufferMark::Store(*this, std::move(s));
  });
}

void TJGdata::S_Dim(double lx1, double ly1, double lx2, double ly2, double tx1, double ty1,
                    double tx2, double ty2, const std::u16string& m) noexcept {
  if (!AllFinite({lx1, ly1, lx2, ly2, tx1, ty1, tx2, ty2})) return;
  if (Coincide(lx1, ly1, lx2, ly2)) return;
  if (IsZero(tx2) && IsZero(ty2)) return;
  kt53::detail::Sending(*this, [&] {
    std::u16string text;
    if (StripBlanks(m).empty()) {
      // A line longer than the largest double has no length to write.
      const double length = kt53::detail::MeasuredLength(lx1, ly1, lx2, ly2);
      if (!std::isfinite(length)) return;
      AppendRealText(text, length);
    } else {
      text = m;
    }
    const std::u16string line = RealLine(u"", {lx1, ly1, lx2, ly2});
    std::u16string s = RealLine(u"cs", {tx1, ty1, tx2, ty2});
    AppendQuoted(s, text);
    // The host pairs the "msg" line with the next line and text: all three or none.
    const int32_t from = t_MemN;
    if (kt53::detail::Send(*this, u"msg") && kt53::detail::Send(*this, line) &&
        kt53::detail::Send(*this, s)) {
      return;
    }
    kt53::detail::DropFrom(*this, from);
  });
}

void TJGdata::S_Solid2(double x1, double y1, double x2, double y2) noexcept {
  if (!AllFinite({x1, y1, x2, y2}) || Coincide(x1, y1, x2, y2)) return;
  SendReals(*this, u"sl", {x1, y1, x2, y2});
}

void TJGdata::S_Solid3(double x1, double y1, double x2, double y2, double x3, double y3) noexcept {
  if (!AllFinite({x1, y1, x2, y2, x3, y3})) return;
  if (Coincide(x1, y1, x2, y2) || Coincide(x2, y2, x3, y3) || Coincide(x3, y3, x1, y1)) return;
  SendReals(*this, u"sl", {x1, y1, x2, y2, x3, y3});
}

// A quadrilateral with two coinciding corners goes out as the triangle that remains, or not
// at all when the coinciding corners are opposite ones (nothing would be filled).
void TJGdata::S_Solid4(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                       double y4) noexcept {
  if (!AllFinite({x1, y1, x2, y2, x3, y3, x4, y4})) return;
  kt53::detail::ForSolid4(
      {x1, y1, x2, y2, x3, y3, x4, y4}, [this](auto... t) { S_Solid3(t...); },
      [&] {
        SendReals(*this, u"sl", {x1, y1, x2, y2, x3, y3, x4, y4});
      });
}

void TJGdata::S_SolidC(double x, double y, double r, double h, double ka, double sa, double da,
                       int32_t cod) noexcept {
  if (!AllFinite({x, y, r, h, ka, sa, da}) || !UsableRadius(r) || IsZero(h)) return;
  if (!kt53::detail::SolidCCode(cod)) return;
  SendRealsAndCode(*this, u"sc", {x, y, r, h, ka, sa, da}, cod);
}

void TJGdata::S_SolidD(double x, double y, double r, double h, double ka, double sa, double da,
                       int32_t cod) noexcept {
  if (!AllFinite({x, y, r, h, ka, sa, da}) || !UsableRadius(r) || IsZero(h)) return;
  if (!kt53::detail::SolidDCode(cod)) return;
  SendRealsAndCode(*this, u"se", {x, y, r, h, ka, sa, da}, cod);
}

void TJGdata::S_SolidO(double x, double y, double r, double h, double ka, double sa, double da,
                       double ri) noexcept {
  if (!AllFinite({x, y, r, h, ka, sa, da, ri})) return;
  if (!UsableRadius(r) || !UsableInnerRadius(r, ri) || IsZero(h)) return;
  SendReals(*this, u"so", {x, y, r, h, ka, sa, da, ri});
}

void TJGdata::S_SolidG(double x, double y, double r, double h, double ka, double sa, double da,
                       double ri) noexcept {
  if (!AllFinite({x, y, r, h, ka, sa, da, ri})) return;
  if (!UsableRadius(r) || !UsableInnerRadius(r, ri) || IsZero(h)) return;
  SendReals(*this, u"sg", {x, y, r, h, ka, sa, da, ri});
}
