// Number <-> text conversions of the exchange format, 0-based string routines and the colour
// helper. Stateless; nothing here throws or touches the OS. The file and keyboard routines
// ask the OS, so they are declared in platform/MyFuncSys.h, which exchange/JwwGaibu.h brings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Decimal or hexadecimal ("$", "x", "X", "0x", "0X") 32-bit integer; 0 for anything else.
int32_t TextToInt(std::u16string_view s);
// Decimal digits, "-" for negatives, no grouping.
std::u16string IntToText(int32_t v);
// Decimal real, "." separator, optional exponent; 0 for anything else.
double TextToReal(std::u16string_view s);
// General format with 15 significant digits; "." separator whatever the locale.
std::u16string RealToText(double v);
// Appends RealToText(v) to out without a temporary string (writer hot path).
void AppendRealText(std::u16string& out, double v);
// Appends IntToText(v) to out without a temporary string.
void AppendIntText(std::u16string& out, int32_t v);
// Euclidean distance formed in extended precision.
double PointDistance(double x1, double y1, double x2, double y2);

// Length in UTF-16 code units.
int32_t TextLength(std::u16string_view s);
// The one code unit at 0-based position i (empty when i is outside the text).
std::u16string TextChar(std::u16string_view s, int32_t i);
// 0-based position of the first sub in s; -1 when absent or when either text is empty.
int32_t TextPos(std::u16string_view sub, std::u16string_view s);
// s from position i to the end (i < 0 counts as 0).
std::u16string TextFrom(std::u16string_view s, int32_t i);
// At most n code units of s from position i (i < 0 counts as 0).
std::u16string TextMid(std::u16string_view s, int32_t i, int32_t n);
// s without blanks, ideographic spaces and code units below U+0020.
std::u16string StripBlanks(std::u16string_view s);
// True when s sorts between " " and "~" or between U+FF61 and U+FF9F (ordinal compare).
bool IsHalfWidthChar(std::u16string_view s);
// 1 high surrogate, 2 low surrogate, 0 otherwise (by the first code unit; 0 when empty).
int32_t SurrogateKind(std::u16string_view s);

// r + g*256 + b*65536 in 32-bit arithmetic, no clamping.
int32_t MakeRGB(int32_t r, int32_t g, int32_t b);
