// Test-only view of TJGdata's private pen state and line reader.
#pragma once

#include <string_view>

#include "exchange/JwwGaibu.h"

// Every member is static and takes the TJGdata to work on, so the struct keeps no state of its
// own. Reaching private members only compiles while TJGdata names this struct as a friend, so the
// two names must change together.
struct TJGdataTestAccess {
  // Hands one line straight to the reader, so a test needs no exchange file.
  static void ReadTempLine(TJGdata& d, std::u16string_view line) { d.ReadTempLine(line); }
  static int32_t GetColNo(const TJGdata& d, int32_t a) { return d.GetColNo(a); }
  static int32_t GetLtpNo(const TJGdata& d, int32_t a) { return d.GetLtpNo(a); }
  // The command buffer lost a line and will not be saved.
  static bool BufferLost(const TJGdata& d) { return d.t_MemLost; }

// Returns a reference, so a test can set a field as well as read it. The type given must be the
// field's exact type, or the reference does not bind.
#define KT53_PEN_FIELD(type, name) \
  static type& name(TJGdata& d) { return d.name; }
  KT53_PEN_FIELD(bool, w_FlgLGrp)
  KT53_PEN_FIELD(bool, w_FlgLay)
  KT53_PEN_FIELD(bool, w_FlgCol)
  KT53_PEN_FIELD(bool, w_FlgLtp)
  KT53_PEN_FIELD(bool, w_FlgWid)
  KT53_PEN_FIELD(bool, w_FlgMjs)
  KT53_PEN_FIELD(bool, w_FlgMbs)
  KT53_PEN_FIELD(bool, w_FlgFont)
  KT53_PEN_FIELD(bool, w_FlgPCol)
  KT53_PEN_FIELD(bool, w_FlgSCol)
  KT53_PEN_FIELD(int32_t, w_IPNo)
  KT53_PEN_FIELD(int32_t, w_LGrp)
  KT53_PEN_FIELD(int32_t, w_Lay)
  KT53_PEN_FIELD(int32_t, w_Col)
  KT53_PEN_FIELD(int32_t, w_Ltp)
  KT53_PEN_FIELD(int32_t, w_Wid)
  KT53_PEN_FIELD(int32_t, w_Mjs)
  KT53_PEN_FIELD(double, w_MjsW)
  KT53_PEN_FIELD(double, w_MjsH)
  KT53_PEN_FIELD(double, w_MjsD)
  KT53_PEN_FIELD(int32_t, w_MjsC)
  KT53_PEN_FIELD(int32_t, w_Mbs)
  KT53_PEN_FIELD(std::u16string, w_Font)
  KT53_PEN_FIELD(int32_t, w_Attr)
  KT53_PEN_FIELD(int32_t, w_CrvNo)
  KT53_PEN_FIELD(bool, w_CrvFl)
  KT53_PEN_FIELD(bool, w_DimFl)
  KT53_PEN_FIELD(int32_t, w_PtCol)
  KT53_PEN_FIELD(int32_t, w_SlCol)
#undef KT53_PEN_FIELD
};
