// The argument rules that a command shares with its setter or builder (and the fuzz oracle
// with both), so that the value a command sends and the value stored never drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/Geometry.h"
#include "exchange/JwwGaibu.h"
#include "util/MyFunc.h"

namespace kt53::detail {

// A width of -1 is the drawing's own; anything outside 0 to 30000 becomes 0.
inline int32_t WidthArg(int32_t wid, int32_t curWid) {
  if (wid == -1) wid = curWid;
  return (wid < 0 || wid > 30000) ? 0 : wid;
}

// An mbs value outside 0 to 8 becomes 0.
inline int32_t MbsArg(int32_t mbs) { return (mbs < 0 || mbs > 8) ? 0 : mbs; }

// A solid colour value outside 0 to FFFFFF becomes 0.
inline int32_t SolidColourArg(int32_t col) { return (col < 0 || col > 0xFFFFFF) ? 0 : col; }

// The solid colour value of red, green and blue; a component outside 0 to 255 counts as 0.
inline int32_t SolidColourOf(int32_t r, int32_t g, int32_t b) {
  const auto component = [](int32_t c) { return (c < 0 || c > 255) ? 0 : c; };
  return MakeRGB(component(r), component(g), component(b));
}

// The attribute bits 1, 2, 4, 8 and 16 of att; 8 and 16 exclude each other and 16 wins.
inline int32_t AttrBits(int32_t att) {
  int32_t bits = att & (1 | 2 | 4 | 16);
  if ((att & 8) != 0 && (att & 16) == 0) bits |= 8;
  return bits;
}

// Font names on the host's system have at most 31 characters. A longer name is cut at this
// bound wherever it enters the pen state, since every text keeps its own copy of its font.
constexpr size_t kFontNameLimit = 255;

// name cut to kFontNameLimit code units, never between the halves of a surrogate pair.
inline std::u16string_view BoundedFontName(std::u16string_view name) {
  if (name.size() <= kFontNameLimit) return name;
  size_t n = kFontNameLimit;
  const char16_t last = name[n - 1];
  if (last >= 0xD800 && last <= 0xDBFF) --n;
  return name.substr(0, n);
}

// The font name: the drawing's own for an empty name or a bare "<>"; cut to the bound.
inline std::u16string_view FontArg(const std::u16string& fnt, const std::u16string& curFont) {
  return BoundedFontName((fnt.empty() || fnt == u"<>") ? curFont : fnt);
}

// Text style arguments, the colour already an internal number.
struct StyleArgs {
  int32_t mjs;
  double mw, mh, md;
  int32_t col;
};

// A style number outside 0 to 10 means the drawing's own style; when that is the free
// style 0, its sizes and colour (an internal number already) replace the arguments too.
inline StyleArgs StyleOrCurrent(StyleArgs a, const TJGdata& d) {
  if (a.mjs >= 0 && a.mjs <= 10) return a;
  a.mjs = d.CurMjs;
  if (d.CurMjs == 0) {
    a.mw = d.CurMjsW;
    a.mh = d.CurMjsH;
    a.md = d.CurMjsD;
    a.col = d.CurMjsC;
  }
  return a;
}

// The free style's sizes go out as numbers; when one is not finite the call is ignored, by
// the command and the setter alike (a style of the table sends no sizes).
inline bool UnusableFreeStyle(const StyleArgs& a) {
  return a.mjs == 0 && !AllFinite({a.mw, a.mh, a.md});
}

// A mark code outside -7 to 11 becomes -3.
inline int32_t MarkCodeArg(int32_t cod) { return (cod < -7 || cod > 11) ? -3 : cod; }

// A mark scale of zero becomes 1.
inline double MarkScaleArg(double bai) { return IsZero(bai) ? 1.0 : bai; }

// The keywords of the text kinds 0 to 9, which the reader and the text command share.
inline constexpr std::u16string_view kTextKeywords[10] = {u"ch", u"cv", u"cs", u"cr", u"co",
                                                          u"cp", u"ct", u"ck", u"cz", u"c2"};

// A text kind outside 0 to 9 becomes 0, the kind of "ch".
inline int32_t TextKindArg(int32_t no) { return (no < 0 || no > 9) ? 0 : no; }

// The arc's flattening factor is where command and builder part on purpose: the command
// sends no arc for a zero factor, the builder keeps the arc and stores the factor 1.
inline bool ArcCommandDrops(double he) { return IsZero(he); }
inline double ArcBuilderFactor(double he) { return IsZero(he) ? 1.0 : he; }

}  // namespace kt53::detail
