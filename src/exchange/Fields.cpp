#include "exchange/Fields.h"

#include <array>

namespace kt53::detail {

namespace {

// The code units that end a run of ordinary ones: blank, tab, double quote, equals sign.
constexpr std::array<bool, 128> MakeStops() {
  std::array<bool, 128> stops{};
  stops[' '] = stops['\t'] = stops['"'] = stops['='] = true;
  return stops;
}
constexpr std::array<bool, 128> kStops = MakeStops();

bool IsStop(char16_t c) { return c < 128 && kStops[c]; }
bool IsSeparator(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

void LineFields::Split(std::u16string_view line) {
  // A field is always one run of the line, except the field that a double quote ends the
  // splitting in: its part before the quote and the rest of the line are joined.
  const size_t n = line.size();
  size_t k = 0;  // index of the current field
  size_t i = 0;
  while (true) {
    while (i < n && IsSeparator(line[i])) ++i;
    if (i == n) {
      // Nothing, or blanks only, since the last field: one more, empty, field.
      fields_[k] = std::u16string_view();
      break;
    }
    const size_t start = i;
    while (i < n && !IsStop(line[i])) ++i;
    if (i == n) {
      fields_[k] = line.substr(start);
      break;
    }
    const char16_t c = line[i];
    if (c == u'"') {
      if (i == start) {
        fields_[k] = line.substr(i + 1);
      } else {
        joined_.assign(line.substr(start, i - start));
        joined_.append(line.substr(i + 1));
        fields_[k] = joined_;
      }
      break;
    }
    if (c == u'=') {
      fields_[k] = line.substr(start);
      break;
    }
    fields_[k] = line.substr(start, i - start);
    if (k + 1 == static_cast<size_t>(kMaxFields)) {
      count_ = kMaxFields;
      return;
    }
    ++k;
    ++i;
  }
  count_ = static_cast<int32_t>(k + 1);
}

}  // namespace kt53::detail
