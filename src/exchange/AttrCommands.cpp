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
    if (!w_FlgLGrp && lgrp == w_LGrp) return;
    std::u16string s = u"lg";
    AppendHex(s, lgrp);
    if (!kt53::detail::Send(*this, s)) return;
    w_LGrp = lgrp;
    w_FlgLGrp = false;
    // The host switches to the new group's own layer, so the layer must be sent again.
    w_FlgLay = true;
  });
}

void TJGdata::S_Lay(int32_t lay) noexcept {
  kt53::detail::Sending(*this, [&] {
    if (!w_FlgLay && lay == w_Lay) return;
    std::u16string s = u"ly";
    AppendHex(s, lay);
    if (!kt53::detail::Send(*this, s)) return;
    w_Lay = lay;
    w_FlgLay = false;
  });
}

// A plain colour line leaves the host's solid colour as it was, so the solid-colour cache
// keeps its flag: clearing it here would claim a value the host was never sent.
void TJGdata::S_Col(int32_t col, int32_t mode) noexcept {
  if (mode == 1) col = GetColNo(col);
  kt53::detail::Sending(*this, [&] {
    if (!w_FlgCol && col == w_Col) return;
    if (!kt53::detail::Send(*this, KeywordInt(u"lc", col))) return;
    w_Col = col;
    w_FlgCol = false;
  });
}

void TJGdata::S_Ltp(int32_t ltp, int32_t mode) noexcept {
  if (mode == 1) ltp = GetLtpNo(ltp);
  kt53::detail::Sending(*this, [&] {
    if (!w_FlgLtp && ltp == w_Ltp) return;
    if (!kt53::detail::Send(*this, KeywordInt(u"lt", ltp))) return;
    w_Ltp = ltp;
    w_FlgLtp = false;
  });
}

// Widths only go out when the host's file used them; otherwise the host draws without.
void TJGdata::S_Wid(int32_t wid) noexcept {
  if (!WidF) return;
  wid = kt53::detail::WidthArg(wid, CurWid);
  kt53::detail::Sending(*this, [&] {
    if (!w_FlgWid && wid == w_Wid) return;
    if (!kt53::detail::Send(*this, KeywordInt(u"lw", wid))) return;
    w_Wid = wid;
    w_FlgWid = false;
  });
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
  kt53::detail::Sending(*this, [&] {
    if (!w_FlgMbs && mbs == w_Mbs) return;
    if (!kt53::detail::Send(*this, KeywordInt(u"cc", mbs))) return;
    w_Mbs = mbs;
    w_FlgMbs = false;
  });
}

void TJGdata::S_Font(const std::u16string& fnt) noexcept {
  kt53::detail::Sending(*this, [&] {
    std::u16string font;
    kt53::detail::AppendSafeText(font, kt53::detail::FontArg(fnt, CurFont));
    if (!w_FlgFont && font == w_Font) return;
    // The quote keeps the blanks of the name inside the one field the host reads.
    if (!kt53::detail::Send(*this, u"cn\"$" + font)) return;
    w_Font = std::move(font);
    w_FlgFont = false;
  });
}

void TJGdata::S_PCol(int32_t col, int32_t mode) noexcept {
  if (mode == 1) col = GetColNo(col);
  kt53::detail::Sending(*this, [&] {
    if (!w_FlgPCol && col == w_PtCol) return;
    if (!kt53::detail::Send(*this, KeywordInt(u"pn", col))) return;
    w_PtCol = col;
    w_FlgPCol = false;
  });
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
