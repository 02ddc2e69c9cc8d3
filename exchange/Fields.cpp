#include "exchange/Fields.h"

namespace fields {

void LineFields::Split(std::u16string_view line) {
  // A field is always one run of the line, except the field that a double quote ends the
  // splitting in: its part before the quote and the rest of the line are joined.
  size_t k = 0;       // index of the current field
  size_t start = 0;   // where the current field began in the line
  bool empty = true;  // the current field has no character yet
  const size_t n = line.size();
  size_t i = 0;
  for (; i < n; ++i) {
    const char16_t c = line[i];
    if (c == u' ' || c == u'\t') {
      if (empty) continue;
      fields_[k] = line.substr(start, i - start);
      if (k + 1 == static_cast<size_t>(kMaxFields)) {
        count_ = kMaxFields;
        return;
      }
      ++k;
      empty = true;
      continue;
    }
    if (c == u'"') {
      if (empty) {
        fields_[k] = line.substr(i + 1);
      } else {
        joined_.assign(line.substr(start, i - start));
        joined_.append(line.substr(i + 1));
        fields_[k] = joined_;
      }
      count_ = static_cast<int32_t>(k + 1);
      return;
    }
    if (empty) {
      start = i;
      empty = false;
    }
    if (c == u'=') {
      fields_[k] = line.substr(start);
      count_ = static_cast<int32_t>(k + 1);
      return;
    }
  }
  fields_[k] = empty ? std::u16string_view() : line.substr(start);
  count_ = static_cast<int32_t>(k + 1);
}

}  // namespace fields
