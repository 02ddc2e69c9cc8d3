// Splitting one line of the exchange file into its fields.
//
// Blanks and tabs separate fields; the first double quote (dropped) or equals sign (kept)
// turns separators off, so the rest of the line joins the current field. Runs of blanks
// make no empty fields, but a blank after the last field starts one more, empty, field.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kt53::detail {

// Fields kept per line; the rest of a longer line is dropped.
inline constexpr int32_t kMaxFields = 400;

// The fields of the line last split. They view the line itself (or, for a field whose
// inner double quote was dropped, a buffer of this object), so they stay valid until the
// next Split or until the line goes away. Reuse one object: splitting allocates nothing
// except when a double quote sits inside a field.
class LineFields {
 public:
  void Split(std::u16string_view line);
  // Takes count fields split elsewhere (1 to kMaxFields views), as Split would have left them.
  void Assign(const std::u16string_view* views, int32_t count) {
    count_ = count < 1 ? 1 : (count > kMaxFields ? kMaxFields : count);
    for (int32_t k = 0; k < count_; ++k) fields_[static_cast<size_t>(k)] = views[k];
  }

  // N, the number of fields (at least 1; an empty line has one empty field).
  int32_t Count() const { return count_; }
  // Field k, or an empty view when k is outside 0..N-1.
  std::u16string_view operator[](int32_t k) const {
    // The bound on kMaxFields too lets the compiler see every access stays in the array.
    return (k >= 0 && k < count_ && k < kMaxFields) ? fields_[static_cast<size_t>(k)]
                                                    : std::u16string_view();
  }
  // True for a line that holds no field at all (empty, or blanks and tabs only).
  bool Blank() const { return count_ == 1 && fields_[0].empty(); }

 private:
  std::array<std::u16string_view, kMaxFields> fields_{};
  int32_t count_ = 0;
  std::u16string joined_;  // a field with its inner double quote taken out
};

}  // namespace kt53::detail
