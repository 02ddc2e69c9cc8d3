// A window without a screen: it keeps its placement, label and memo text. The POSIX build
// runs the tool with it, and tests use it to watch the form.
#pragma once

#include "platform/Program.h"

namespace kt53::detail {

class HeadlessWindow : public FormWindow {
 public:
  void SetPlacement(int32_t left, int32_t top, int32_t width, int32_t height) override {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
  }
  int32_t Left() const override { return left_; }
  int32_t Top() const override { return top_; }
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  void SetLabelText(const std::u16string& text) override { label_ = text; }
  void SetMemoText(const std::u16string& text) override { memo_ = text; }
  std::u16string MemoText() const override { return memo_; }

  const std::u16string& LabelText() const { return label_; }

 private:
  // Design-time outer size of the form (client 353 x 138 plus a fixed border and caption).
  int32_t left_ = 0, top_ = 0, width_ = 359, height_ = 167;
  std::u16string label_ = u"LabelM";
  std::u16string memo_;
};

}  // namespace kt53::detail
