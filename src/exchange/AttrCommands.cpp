// Attribute commands. The pen state doubles as a cache of what the host will hold after the
// lines already buffered, so each command sends its line only when that would change, or
// when its change flag says the cache knows nothing yet. A value is cached only once its
// line is stored, so a line lost to a lack of memory goes out with the next such command.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "exchange/CommandLine.h"
#include "exchange/Geometry.h"
#include "exchange/JwwGaibu.h"
#include "exchange/PenRules.h"
#include "util/MyFunc.h"

namespace {

// Layer groups and layers go out as upper-case hexadecimal of the unsigned 32-bit value,
// without leading zeros: 16 gives "10", -1 gives "FFFFFFFF".
void AppendHex(std::u16string& out, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  char16_t digits[8];
  int n = 0;
  do {
    digits[n++] = u"0123456789ABCDEF"[u & 0xFu];
    u >>= 4;
  } while (u != 0);
  while (n > 0) out += digits[--n];
}

std::u16string KeywordInt(std::u16string_view keyword, int32_t v) {
  std::u16string s(keyword);
  AppendIntText(s, v);
  return s;
}

std::u16string KeywordHex(std::u16string_view keyword, int32_t v) {
  std::u16string s(keyword);
  AppendHex(s, v);
  return s;
}

// Sends the line that line() builds unless the cache says the host holds value already (its
// flag clear and the cached value equal); once the line is stored, value is cached (moved
// when it may be, so that caching cannot run out of memory) and the flag cleared. True when
// the line went out.
template <typename T, typename V, typename Line>
bool SendChanged(TJGdata& d, V&& value, T& cached, bool& flag, Line line) {
  if (!flag && value == cached) return false;
  if (!kt53::detail::Send(d, line())) return false;
  cached = std::forward<V>(value);
  flag = false;
  return true;
}

// SendChanged for a command whose line is the keyword and the value as a decimal integer.
void SendKeywordInt(TJGdata& d, std::u16string_view keyword, int32_t value, int32_t& cached,
                    bool& flag) noexcept {
  kt53::detail::Sending(
      d, [&] { SendChanged(d, value, cached, flag, [&] { return KeywordInt(keyword, value); }); });
}

}  // namespace

void TJGdata::S_Area() noexcept {
  // An area that is not finite would reach the host as zeros.
  if (!kt53::detail::AllFinite({AreaX1, AreaY1, AreaX2, AreaY2})) return;
  kt53::detail::Sending(*this, [&] {
    std::u16string s = u"hn";
    kt53::detail::AppendReals(s, {AreaX1, AreaY1, AreaX2, AreaY2});
    SendMem(s);
  });
}

void TJGdata::S_LGrp(int32_t lgrp) noexcept {
  kt53::detail::Sending(*this, [&] {
    // The host switches to the new group's own layer, so the layer must be sent again.
    if (SendChanged(*this, lgrp, w_LGrp, w_FlgLGrp, [&] { return KeywordHex(u"lg", lgrp); })) {
      w_FlgLay = true;
    }
  });
}

void TJGdata::S_Lay(int32_t lay) noexcept {
  kt53::detail::Sending(*this, [&] {
    SendChanged(*this, lay, w_Lay, w_FlgLay, [&] { return KeywordHex(u"ly", lay); });
  });
}

// A plain colour line leaves the host's solid colour as it was, so the solid-colour cache
// keeps its flag: clearing it here would claim a value the host was never sent.
void TJGdata::S_Col(int32_t col, int32_t mode) noexcept {
  if (mode == 1) col = GetColNo(col);
  SendKeywordInt(*this, u"lc", col, w_Col, w_FlgCol);
}

void TJGdata::S_Ltp(int32_t ltp, int32_t mode) noexcept {
  if (mode == 1) ltp = GetLtpNo(ltp);
  SendKeywordInt(*this, u"lt", ltp, w_Ltp, w_FlgLtp);
}

// Widths only go out when the host's file used them; otherwise the host draws without.
void TJGdata::S_Wid(int32_t wid) noexcept {
  if (!WidF) return;
  wid = kt53::detail::WidthArg(wid, CurWid);
  SendKeywordInt(*this, u"lw", wid, w_Wid, w_FlgWid);
}

void TJGdata::S_Mjs(int32_t mjs, double mw, double mh, double md, int32_t col,
                    int32_t mode) noexcept {
  if (mode == 1) col = GetColNo(col);
  const kt53::detail::StyleArgs a = kt53::detail::StyleOrCurrent({mjs, mw, mh, md, col}, *this);
  if (kt53::detail::UnusableFreeStyle(a)) return;
  // Styles 1 to 10 take their sizes from the host's table; only the free style 0 carries
  // its own, so only there do they decide whether the line must go out.
  const bool freeChanged =
      a.mjs == 0 && (a.mw != w_MjsW || a.mh != w_MjsH || a.md != w_MjsD || a.col != w_MjsC);
  if (!w_FlgMjs && a.mjs == w_Mjs && !freeChanged) return;
  kt53::detail::Sending(*this, [&] {
    if (a.mjs != 0) {
      if (!kt53::detail::Send(*this, KeywordInt(u"cn", a.mjs))) return;
    } else {
      std::u16string s = u"cn0";
      kt53::detail::AppendReals(s, {a.mw, a.mh, a.md, static_cast<double>(a.col)});
      if (!kt53::detail::Send(*this, s)) return;
      w_MjsW = a.mw;
      w_MjsH = a.mh;
      w_MjsD = a.md;
      w_MjsC = a.col;
    }
    w_Mjs = a.mjs;
    w_FlgMjs = false;
  });
}

void TJGdata::S_Mbs(int32_t mbs) noexcept {
  mbs = kt53::detail::MbsArg(mbs);
  SendKeywordInt(*this, u"cc", mbs, w_Mbs, w_FlgMbs);
}

void TJGdata::S_Font(const std::u16string& fnt) noexcept {
  kt53::detail::Sending(*this, [&] {
    std::u16string font;
    kt53::detail::AppendSafeText(font, kt53::detail::FontArg(fnt, CurFont));
    // The quote keeps the blanks of the name inside the one field the host reads. The name
    // moves into the cache only after its line is built.
    SendChanged(*this, std::move(font), w_Font, w_FlgFont, [&] { return u"cn\"$" + font; });
  });
}

void TJGdata::S_PCol(int32_t col, int32_t mode) noexcept {
  if (mode == 1) col = GetColNo(col);
  SendKeywordInt(*this, u"pn", col, w_PtCol, w_FlgPCol);
}

// The solid colour travels as line colour 10 with its value, so it is cached only while
// the host's line colour is known to be 10.
void TJGdata::S_SCol(int32_t col) noexcept {
  col = kt53::detail::SolidColourArg(col);
  kt53::detail::Sending(*this, [&] {
    if (!w_FlgCol && w_Col == 10 && !w_FlgSCol && col == w_SlCol) return;
    if (!kt53::detail::Send(*this, KeywordInt(u"lc10 ", col))) return;
    w_SlCol = col;
    w_FlgSCol = false;
    w_Col = 10;
    w_FlgCol = false;
  });
}

void TJGdata::S_SColRGB(int32_t r, int32_t g, int32_t b) noexcept {
  S_SCol(kt53::detail::SolidColourOf(r, g, b));
}

// Bits 8 and 16 never go out together: 16 wins.
void TJGdata::S_Attr(int32_t att) noexcept {
  const int32_t bits = kt53::detail::AttrBits(att);
  kt53::detail::Sending(*this, [&] {
    if (bits & 1) SendMem(u"z1");
    if (bits & 2) SendMem(u"z2");
    if (bits & 4) SendMem(u"z3");
    if (bits & 8) SendMem(u"z4");
    if (bits & 16) SendMem(u"z5");
  });
}

void TJGdata::S_Attr(bool at1, bool at2, bool at3, bool at4, bool at5) noexcept {
  S_Attr((at1 ? 1 : 0) | (at2 ? 2 : 0) | (at3 ? 4 : 0) | (at4 ? 8 : 0) | (at5 ? 16 : 0));
}

void TJGdata::S_Attr(int32_t at1, int32_t at2, int32_t at3, int32_t at4, int32_t at5) noexcept {
  S_Attr(at1 != 0, at2 != 0, at3 != 0, at4 != 0, at5 != 0);
}
