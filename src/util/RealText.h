// The text of RealToText written into a caller's buffer, for writers that build a whole line
// before they store it.
#pragma once

#include <cstdint>

namespace kt53::detail {

// Room for the longest text RealToText gives.
inline constexpr int kMaxRealLength = 32;

// Writes the text of RealToText(v) into out (at least kMaxRealLength units); returns its length.
int WriteReal(double v, char16_t* out);
// Writes the text of IntToText(v) into out (at least 11 units); returns its length.
int WriteInt(int32_t v, char16_t* out);

}  // namespace kt53::detail
