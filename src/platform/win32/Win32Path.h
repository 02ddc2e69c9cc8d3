// Conversions between the seam's UTF-16 strings and Win32 wide strings, shared by the
// backend and the window.
#pragma once

#include <string>
#include <string_view>

namespace kt53::detail {

std::wstring ToWide(std::u16string_view s);
std::u16string ToU16(std::wstring_view s);
// The path as the wide file APIs should see it: unchanged when short, else made absolute
// with the "\\?\" (or "\\?\UNC\") prefix so that paths beyond MAX_PATH still open.
// Empty for a path that holds a NUL: it names no file.
std::wstring ExtendedPath(std::u16string_view path);

}  // namespace kt53::detail
