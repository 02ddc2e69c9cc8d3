// Attribute setters: the pen state that the builders give to new entities. Unlike the
// attribute commands they buffer no line and leave the change flags alone.
#include "exchange/CommandLine.h"
#include "exchange/JwwGaibu.h"
#include "exchange/PenRules.h"

void TJGdata::A_LGrp(int32_t lgrp) noexcept { w_LGrp = lgrp; }

void TJGdata::A_Lay(int32_t lay) noexcept { w_Lay = lay; }

void TJGdata::A_Col(int32_t col, int32_t mode) noexcept {
  if (mode == 1) col = GetColNo(col);
  w_Col = col;
  aCol = GetColorDisp(col);
}

void TJGdata::A_Ltp(int32_t ltp, int32_t mode) noexcept {
  if (mode == 1) ltp = GetLtpNo(ltp);
  w_Ltp = ltp;
}

void TJGdata::A_Wid(int32_t wid) noexcept { w_Wid = kt53::detail::WidthArg(wid, CurWid); }

// All five values are stored whatever the style; the builders ignore the free style's for a
// style of the table.
void TJGdata::A_Mjs(int32_t mjs, double mw, double mh, double md, int32_t col,
                    int32_t mode) noexcept {
  if (mode == 1) col = GetColNo(col);
  const kt53::detail::StyleArgs a = kt53::detail::StyleOrCurrent({mjs, mw, mh, md, col}, *this);
  if (kt53::detail::UnusableFreeStyle(a)) return;
  w_MjsW = a.mw;
  w_MjsH = a.mh;
  w_MjsD = a.md;
  w_MjsC = a.col;
  w_Mjs = a.mjs;
  aCol = GetColorDisp(a.col);
}

void TJGdata::A_Mbs(int32_t mbs) noexcept { w_Mbs = kt53::detail::MbsArg(mbs); }

// Out of memory the copy fails as a whole and the old font stays.
void TJGdata::A_Font(const std::u16string& fnt) noexcept {
  kt53::detail::NoThrow([&] { w_Font = kt53::detail::FontArg(fnt, CurFont); });
}

void TJGdata::A_PCol(int32_t col, int32_t mode) noexcept {
  if (mode == 1) col = GetColNo(col);
  w_PtCol = col;
  aCol = GetColorDisp(col);
}

// A solid colour is already a colour value, so it is its own display colour; the colour
// number table of GetColorDisp would map nearly every such value to black.
void TJGdata::A_SCol(int32_t col) noexcept {
  col = kt53::detail::SolidColourArg(col);
  w_SlCol = col;
  aSCol = col;
}

void TJGdata::A_SColRGB(int32_t r, int32_t g, int32_t b) noexcept {
  const int32_t v = kt53::detail::SolidColourOf(r, g, b);
  w_SlCol = v;
  aSCol = v;
}

void TJGdata::A_Attr(int32_t att) noexcept { w_Attr = kt53::detail::AttrBits(att); }

// A drawing that named no font keeps the host's default one: an empty font name would go
// out as a font line of its own.
void TJGdata::A_Current() noexcept {
  A_LGrp(CurLGrp);
  A_Lay(CurLay);
  A_Col(CurCol, 0);
  A_Ltp(CurLtp, 0);
  A_Wid(-1);
  A_Mjs(CurMjs, CurMjsW, CurMjsH, CurMjsD, CurMjsC, 0);
  A_Mbs(0);
  if (CurFont.empty()) {
    kt53::detail::NoThrow([&] { w_Font = kt53::Defaults::kFont; });
  } else {
    A_Font(CurFont);
  }
  A_PCol(CurCol, 0);
  A_SCol(0);
  A_Attr(0);
}
