// Input chosen to hurt the exchange library: names long enough to multiply memory when every
// record copies them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "exchange/JwwGaibu.h"
#include "support/TestAccess.h"
#include "support/TestSupport.h"

namespace {

using A = TJGdataTestAccess;

constexpr size_t kFontLimit = 255;

// A font name of n code units; with `pair`, its last two units are a surrogate pair.
std::u16string LongFont(size_t n, bool pair = false) {
  std::u16string s(n, u'F');
  if (pair && n >= 2) {
    s[n - 2] = u'\xD83D';
    s[n - 1] = u'\xDE00';
  }
  return s;
}

// Each way a font name enters the pen state, with the name the texts then carry.
TEST(HostileFontName, IsCutAtTheBoundWhereverItEnters) {
  struct Case {
    const char* name;
    std::u16string font;
    std::u16string expected;
  };
  const Case cases[] = {
      {"a name at the bound stays whole", LongFont(kFontLimit), LongFont(kFontLimit)},
      {"a longer name is cut", LongFont(100000), LongFont(kFontLimit)},
      // The pair straddles the bound: keeping its first half would leave a lone surrogate.
      {"a surrogate pair at the bound goes whole", LongFont(kFontLimit + 1, true),
       LongFont(kFontLimit - 1)},
      {"a surrogate pair before the bound stays", LongFont(kFontLimit, true),
       LongFont(kFontLimit, true)},
  };
  struct Way {
    const char* name;
    std::function<void(TJGdata&, const std::u16string&)> set;
  };
  const Way ways[] = {
      {"font line read",
       [](TJGdata& d, const std::u16string& f) { A::ReadTempLine(d, u"cn$" + f); }},
      {"A_Font", [](TJGdata& d, const std::u16string& f) { d.A_Font(f); }},
      {"S_Font", [](TJGdata& d, const std::u16string& f) { d.S_Font(f); }},
      {"S_Font of the drawing's font",
       [](TJGdata& d, const std::u16string& f) {
         d.CurFont = f;
         d.S_Font(u"");
       }},
  };
  for (const Way& w : ways) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << w.name << ": " << c.name);
      TJGdata d;
      d.S_Init();
      w.set(d, c.font);
      EXPECT_EQ(A::w_Font(d), c.expected);
      if (d.t_MemN > 0) {
        EXPECT_EQ(d.t_Mem[0], u"cn\"$" + c.expected);
      }
      d.A_Text(0, 0, 0, 1, 0, u"t");
      A::ReadTempLine(d, u"ch 0 0 1 0 \"t");
      A::ReadTempLine(d, u"msg");
      A::ReadTempLine(d, u"cs 0 0 1 0 \"5");
      d.A_Dim(0, 0, 1, 0, 0, 0, 1, 0, u"");
      ASSERT_EQ(d.EntTextN, 2);
      EXPECT_EQ(d.EntText[0].fo, c.expected);
      EXPECT_EQ(d.EntText[1].fo, c.expected);
      ASSERT_EQ(d.EntDimN, 2);
      EXPECT_EQ(d.EntDim[0].txt.fo, c.expected);
      EXPECT_EQ(d.EntDim[1].txt.fo, c.expected);
    }
  }
}

TEST(HostileFontName, TheDrawingsFontIsCutToo) {
  TJGdata d;
  A::ReadTempLine(d, u"cn$" + LongFont(5000));
  EXPECT_EQ(d.CurFont, LongFont(kFontLimit));
}

}  // namespace
