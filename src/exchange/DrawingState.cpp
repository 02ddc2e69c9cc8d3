// Entity index, attribute copies and the colour and line-type conversions.
#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "util/MyFunc.h"

// Appends one index entry. The count rises only after the list has grown, so when there is no slot
// or no room the call returns with EntN still covering just the entries in place.
void TJGdata::SetEntNo(int32_t a_yn, int32_t a_no) noexcept {
  const size_t n = kt53::detail::NextSlot(EntN, EntNo.size());
  if (n == 0) return;
  if (!kt53::detail::GrowTo(EntNo, n)) return;
  EntN = static_cast<int32_t>(n);
  EntNo[n - 1] = TJwwEntNo{a_yn, a_no};
}

// Copies the w_ values as they stand at the call; changing them later does not reach at.
void TJGdata::SetEntAttr(TJwwEntAttr& at) const noexcept {
  at.IPNo = w_IPNo;
  at.LGrp = w_LGrp;
  at.Lay = w_Lay;
  at.Col = w_Col;
  at.Ltp = w_Ltp;
  at.Wid = w_Wid;
  at.Attr = w_Attr;
}

void TJGdata::CopyEntAttr(TJwwEntAttr& a1, const TJwwEntAttr& a2) const noexcept { a1 = a2; }

int32_t TJGdata::GetColNo(int32_t a) const {
  if (a <= 0) return CurCol;
  if (a <= 9) return a;
  // 10 becomes 101 and 25 becomes 116, the range GetColorDisp looks up in kExtended.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + 91u);  // 32-bit wrap, no UB
}

int32_t TJGdata::GetLtpNo(int32_t a) const {
  if (a <= 0) return CurLtp;
  if (a <= 9) return a;
  // 10 to 18 become 11 to 19, so 10 is never a result of this branch.
  if (a <= 18) return a + 1;
  // Numbering resumes at 31 for an input of 19.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + 12u);
}

// Expects a number already converted by GetColNo: 10 to 100 match neither table and give 0.
int32_t TJGdata::GetColorDisp(int32_t col) const noexcept {
  struct Rgb {
    int32_t r, g, b;
  };
  // Indexed by col directly, so entry 0 only fills the place and is never read.
  static constexpr Rgb kBasic[10] = {{0, 0, 0},     {0, 192, 192},  {0, 0, 0},   {0, 192, 0},
                                     {192, 192, 0}, {192, 0, 192},  {0, 0, 255}, {0, 128, 128},
                                     {255, 0, 128}, {255, 128, 255}};
  static constexpr Rgb kExtended[16] = {
      {0, 0, 0},     {255, 0, 0},    {0, 255, 0},     {0, 0, 255},
      {255, 255, 0}, {255, 0, 255},  {0, 255, 255},   {0, 0, 0},
      {192, 0, 128}, {192, 128, 64}, {255, 128, 0},   {128, 192, 128},
      {0, 128, 255}, {128, 64, 255}, {192, 192, 192}, {128, 128, 128}};
  if (col >= 1 && col <= 9) {
    const Rgb& c = kBasic[col];
    return MakeRGB(c.r, c.g, c.b);
  }
  if (col >= 101 && col <= 116) {
    const Rgb& c = kExtended[col - 101];
    return MakeRGB(c.r, c.g, c.b);
  }
  return 0;
}
