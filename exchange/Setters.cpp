// Attribute setters: the pen state that the builders give to new entities. Unlike the
// attribute commands they buffer no line and leave the change flags alone.
#include "exchange/JwwGaibu.h"

namespace {

constexpr int32_t kMaxWidth = 30000;
constexpr int32_t kMaxMbs = 8;
constexpr int32_t kMaxSolidColour = 0xFFFFFF;
constexpr int32_t kMaxStyle = 10;

}  // namespace

void TJGdata::A_LGrp(int32_t lgrp) { w_LGrp = lgrp; }

void TJGdata::A_Lay(int32_t lay) { w_Lay = lay; }

void TJGdata::A_Col(int32_t col, int32_t mode) {
  if (mode == 1) col = GetColNo(col);
  w_Col = col;
  aCol = GetColorDisp(col);
}

void TJGdata::A_Ltp(int32_t ltp, int32_t mode) {
  if (mode == 1) ltp = GetLtpNo(ltp);
  w_Ltp = ltp;
}

void TJGdata::A_Wid(int32_t wid) {
  if (wid == -1) wid = CurWid;
  if (wid < 0 || wid > kMaxWidth) wid = 0;
  w_Wid = wid;
}

void TJGdata::A_Mjs(int32_t mjs, double mw, double mh, double md, int32_t col, int32_t mode) {
  if (mode == 1) col = GetColNo(col);
  if (mjs < 0 || mjs > kMaxStyle) {
    mjs = CurMjs;
    // The drawing's free style replaces the arguments only when the drawing uses it;
    // CurMjsC is already an internal number.
    if (CurMjs == 0) {
      mw = CurMjsW;
      mh = CurMjsH;
      md = CurMjsD;
      col = CurMjsC;
    }
  }
  w_MjsW = mw;
  w_MjsH = mh;
  w_MjsD = md;
  w_MjsC = col;
  w_Mjs = mjs;
  aCol = GetColorDisp(col);
}

void TJGdata::A_Mbs(int32_t mbs) {
  if (mbs < 0 || mbs > kMaxMbs) mbs = 0;
  w_Mbs = mbs;
}

void TJGdata::A_Font(const std::u16string& fnt) {
  if (fnt.empty() || fnt == u"<>") {
    w_Font = CurFont;
  } else {
    w_Font = fnt;
  }
}

void TJGdata::A_PCol(int32_t col, int32_t mode) {
  if (mode == 1) col = GetColNo(col);
  w_PtCol = col;
  aCol = GetColorDisp(col);
}

// A solid colour is already a colour value, so it is its own display colour; the colour
// number table of GetColorDisp would map nearly every such value to black.
void TJGdata::A_SCol(int32_t col) {
  if (col < 0 || col > kMaxSolidColour) col = 0;
  w_SlCol = col;
  aSCol = col;
}

void TJGdata::A_SColRGB(int32_t r, int32_t g, int32_t b) {
  if (r < 0 || r > 255) r = 0;
  if (g < 0 || g > 255) g = 0;
  if (b < 0 || b > 255) b = 0;
  const int32_t v = r + g * 256 + b * 65536;
  w_SlCol = v;
  aSCol = v;
}

void TJGdata::A_Attr(int32_t att) {
  int32_t bits = att & (1 | 2 | 4 | 16);
  // Bits 8 and 16 are exclusive in the host; 16 wins.
  if ((att & 8) != 0 && (att & 16) == 0) bits |= 8;
  w_Attr = bits;
}
