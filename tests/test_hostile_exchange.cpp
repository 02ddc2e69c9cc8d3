// Input chosen to hurt the exchange library: names long enough to multiply memory when every
// record copies them, and numbers that are not finite, which the host would read as 0.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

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
    bool sends;  // the first font command after S_Init sends its line
  };
  const Way ways[] = {
      {"font line read",
       [](TJGdata& d, const std::u16string& f) { A::ReadTempLine(d, u"cn$" + f); }, false},
      {"A_Font", [](TJGdata& d, const std::u16string& f) { d.A_Font(f); }, false},
      {"S_Font", [](TJGdata& d, const std::u16string& f) { d.S_Font(f); }, true},
      {"S_Font of the drawing's font",
       [](TJGdata& d, const std::u16string& f) {
         d.CurFont = f;
         d.S_Font(u"");
       },
       true},
  };
  for (const Way& w : ways) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << w.name << ": " << c.name);
      TJGdata d;
      d.S_Init();
      w.set(d, c.font);
      EXPECT_EQ(A::w_Font(d), c.expected);
      ASSERT_EQ(d.t_MemN, w.sends ? 1 : 0);
      if (w.sends) {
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

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Args = std::vector<double>;

// An entity command and its builder with the same arguments, and arguments both accept.
struct EntityCall {
  const char* name;
  Args valid;
  std::function<void(TJGdata&, const Args&)> send;
  std::function<void(TJGdata&, const Args&)> build;
};

// Any argument that is not finite makes the call degenerate: nothing sent, nothing added.
TEST(HostileNumbers, CommandsAndBuildersDropEveryNonFiniteArgument) {
  const std::u16string m = u"t";
  const EntityCall calls[] = {
      {"line",
       {0, 0, 1, 1},
       [](TJGdata& d, const Args& a) { d.S_Line(a[0], a[1], a[2], a[3]); },
       [](TJGdata& d, const Args& a) { d.A_Line(a[0], a[1], a[2], a[3]); }},
      {"point",
       {1, 2},
       [](TJGdata& d, const Args& a) { d.S_Ten(a[0], a[1]); },
       [](TJGdata& d, const Args& a) { d.A_Ten(a[0], a[1]); }},
      {"mark",
       {1, 2, 1, 0},
       [](TJGdata& d, const Args& a) { d.S_Mark(a[0], a[1], a[2], a[3], 3); },
       [](TJGdata& d, const Args& a) { d.A_Mark(a[0], a[1], a[2], a[3], 3); }},
      {"circle",
       {0, 0, 1},
       [](TJGdata& d, const Args& a) { d.S_Circle(a[0], a[1], a[2]); },
       [](TJGdata& d, const Args& a) { d.A_Circle(a[0], a[1], a[2]); }},
      {"arc",
       {0, 0, 1, 0, 90, 1, 0},
       [](TJGdata& d, const Args& a) { d.S_Arc(a[0], a[1], a[2], a[3], a[4], a[5], a[6]); },
       [](TJGdata& d, const Args& a) { d.A_Arc(a[0], a[1], a[2], a[3], a[4], a[5], a[6]); }},
      {"text",
       {0, 0, 1, 0},
       [&m](TJGdata& d, const Args& a) { d.S_Text(1, a[0], a[1], a[2], a[3], m); },
       [&m](TJGdata& d, const Args& a) { d.A_Text(1, a[0], a[1], a[2], a[3], m); }},
      {"dimension",
       {0, 0, 3, 4, 0, 0, 1, 0},
       [](TJGdata& d, const Args& a) {
         d.S_Dim(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], u"");
       },
       [](TJGdata& d, const Args& a) {
         d.A_Dim(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], u"");
       }},
      {"solid of two points",
       {0, 0, 1, 1},
       [](TJGdata& d, const Args& a) { d.S_Solid2(a[0], a[1], a[2], a[3]); },
       [](TJGdata& d, const Args& a) { d.A_Solid2(a[0], a[1], a[2], a[3]); }},
      {"solid of three points",
       {0, 0, 1, 0, 0, 1},
       [](TJGdata& d, const Args& a) { d.S_Solid3(a[0], a[1], a[2], a[3], a[4], a[5]); },
       [](TJGdata& d, const Args& a) { d.A_Solid3(a[0], a[1], a[2], a[3], a[4], a[5]); }},
      {"solid of four points",
       {0, 0, 1, 0, 1, 1, 0, 1},
       [](TJGdata& d, const Args& a) {
         d.S_Solid4(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
       },
       [](TJGdata& d, const Args& a) {
         d.A_Solid4(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
       }},
      {"circular solid",
       {0, 0, 1, 1, 0, 0, 90},
       [](TJGdata& d, const Args& a) { d.S_SolidC(a[0], a[1], a[2], a[3], a[4], a[5], a[6], 0); },
       [](TJGdata& d, const Args& a) { d.A_SolidC(a[0], a[1], a[2], a[3], a[4], a[5], a[6], 0); }},
      {"filled arc",
       {0, 0, 1, 1, 0, 0, 90},
       [](TJGdata& d, const Args& a) { d.S_SolidD(a[0], a[1], a[2], a[3], a[4], a[5], a[6], 0); },
       [](TJGdata& d, const Args& a) { d.A_SolidD(a[0], a[1], a[2], a[3], a[4], a[5], a[6], 0); }},
      {"ring",
       {0, 0, 2, 1, 0, 0, 90, 1},
       [](TJGdata& d, const Args& a) {
         d.S_SolidO(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
       },
       [](TJGdata& d, const Args& a) {
         d.A_SolidO(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
       }},
      {"ring G",
       {0, 0, 2, 1, 0, 0, 90, 1},
       [](TJGdata& d, const Args& a) {
         d.S_SolidG(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
       },
       [](TJGdata& d, const Args& a) {
         d.A_SolidG(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
       }},
  };
  for (const EntityCall& c : calls) {
    SCOPED_TRACE(c.name);
    {
      TJGdata d;
      c.send(d, c.valid);
      c.build(d, c.valid);
      ASSERT_GT(d.t_MemN, 0) << "the valid arguments must be sent";
      ASSERT_EQ(d.EntN, 1) << "the valid arguments must be added";
    }
    for (size_t k = 0; k < c.valid.size(); ++k) {
      for (const double bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(testing::Message() << "argument " << k << " = " << bad);
        Args a = c.valid;
        a[k] = bad;
        TJGdata d;
        c.send(d, a);
        c.build(d, a);
        EXPECT_EQ(d.t_MemN, 0);
        EXPECT_EQ(d.EntN, 0);
      }
    }
  }
}

// Finite arguments whose result is not: the length of a dimension line longer than the
// largest double, and the numbers an attribute command would send.
TEST(HostileNumbers, NoNonFiniteResultIsSentOrStored) {
  constexpr double kMax = std::numeric_limits<double>::max();
  TJGdata d;
  d.S_Init();
  d.S_Dim(-kMax, 0, kMax, 0, 0, 0, 1, 0, u"");
  d.A_Dim(-kMax, 0, kMax, 0, 0, 0, 1, 0, u" ");
  EXPECT_EQ(d.t_MemN, 0);
  EXPECT_EQ(d.EntN, 0);
  d.S_Dim(-kMax, 0, kMax, 0, 0, 0, 1, 0, u"long");  // a text of its own needs no length
  EXPECT_EQ(d.t_MemN, 3);

  TJGdata a;
  a.S_Init();
  a.AreaX2 = kInf;
  a.S_Area();
  a.S_Mjs(0, kNaN, 2, 0, 1, 0);
  a.S_Mjs(0, 2, -kInf, 0, 1, 0);
  EXPECT_EQ(a.t_MemN, 0);
  EXPECT_TRUE(A::w_FlgMjs(a)) << "a style never sent is not cached";
  a.S_Mjs(3, kNaN, kNaN, kNaN, 1, 0);  // a style of the table sends no sizes
  ASSERT_EQ(a.t_MemN, 1);
  EXPECT_EQ(a.t_Mem[0], u"cn3");

  // The setter keeps its style as the command keeps its cache.
  a.A_Mjs(0, 4, 5, 0.5, 6, 0);
  a.A_Mjs(0, 4, kInf, 0.5, 7, 0);
  EXPECT_EQ(A::w_MjsH(a), 5.0);
  EXPECT_EQ(A::w_MjsC(a), 6);
}

struct StoredCase {
  const char* name;
  std::vector<std::u16string> with;     // the drawing with entities that hold non-finite values
  std::vector<std::u16string> without;  // the same drawing without them
};

std::vector<std::u16string> Sent(const std::vector<std::u16string>& lines, bool regroup) {
  TJGdata d;
  for (const std::u16string& line : lines) A::ReadTempLine(d, line);
  d.S_Init();
  if (regroup) {
    d.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1);
  } else {
    d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
  }
  return {d.t_Mem.begin(), d.t_Mem.begin() + d.t_MemN};
}

// Entities read with values beyond the double range are passed over whole, attribute lines
// included: the answer is the one the drawing without them gives.
TEST(HostileNumbers, WholeDrawingOutputSkipsStoredNonFiniteEntities) {
  const std::vector<std::u16string> before = {u"lg1", u"ly2", u"lc3", u"0 0 1 1"};
  const std::vector<std::u16string> after = {u"lc4", u"z1", u"ci 0 0 5"};
  const StoredCase cases[] = {
      {"line", {u"lc7", u"1e999 0 1 1"}, {u"lc7"}},
      {"circle", {u"lt5", u"z2", u"ci 0 0 1e999"}, {u"lt5"}},
      {"arc", {u"ci 0 0 5 -1e999 90 1 0"}, {}},
      {"text", {u"cn0 2 2 0 5", u"ch 0 0 1 -1e999 \"t"}, {u"cn0 2 2 0 5"}},
      {"text of a free style beyond range", {u"cn0 1e999 2 0 5", u"ch 0 0 1 0 \"t"}, {}},
      {"point", {u"pn6", u"pt 1e999 0"}, {u"pn6"}},
      {"mark", {u"pt 0 0 1 1e999 3"}, {}},
      {"dimension", {u"msg", u"0 0 1e999 1", u"cs 0 0 1 0 \"d"}, {u"msg", u"0 0 1e999 1"}},
      {"solids",
       {u"sl 0 0 1 1 -1e999 0", u"sc 0 0 5 1 0 0 1e999 0", u"so 0 0 5 1 0 0 90 1e999"},
       {}},
      // A curve keeps its block whole around a line that is passed over.
      {"last line of a curve",
       {u"pl", u"0 0 1 0", u"1 0 1e999 1", u"#"},
       {u"pl", u"0 0 1 0", u"#"}},
      {"middle line of a curve",
       {u"pl", u"0 0 1 0", u"1 0 1e999 1", u"1 1 2 2", u"#"},
       {u"pl", u"0 0 1 0", u"1 1 2 2", u"#"}},
      {"only line of a curve", {u"pl", u"1 0 1e999 1", u"#"}, {u"pl", u"#"}},
  };
  for (const StoredCase& c : cases) {
    std::vector<std::u16string> with = before, without = before;
    with.insert(with.end(), c.with.begin(), c.with.end());
    without.insert(without.end(), c.without.begin(), c.without.end());
    with.insert(with.end(), after.begin(), after.end());
    without.insert(without.end(), after.begin(), after.end());
    for (const bool regroup : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (regroup ? ", S_EntAllp" : ", S_EntAll"));
      const std::vector<std::u16string> got = Sent(with, regroup);
      EXPECT_EQ(got, Sent(without, regroup));
      for (const std::u16string& line : got) {
        EXPECT_EQ(line.find(u"INF"), std::u16string::npos);
        EXPECT_EQ(line.find(u"NAN"), std::u16string::npos);
      }
    }
  }
}

}  // namespace

namespace {

using testing_support::TempDir;
using testing_support::WriteBytes;

// Only memory that runs out ends the reading: a count that cannot take one more record (a
// caller's stray value) adds nothing for that line, as it always did, and the rest is read.
TEST(HostileCounts, AStrayCountNeitherStopsTheReadingNorFailsIt) {
  TempDir dir;
  const std::u16string file = dir.File(u"JWC_TEMP.TXT");
  WriteBytes(file, "ci 0 0 5\r\n0 0 1 1\r\npt 2 2\r\n");
  TJGdata jg;
  jg.EntCircN = -3;  // no circle can be added
  const kt53::OpenResult r = jg.OpenTempFileEx(file);
  EXPECT_EQ(r.status, kt53::OpenStatus::Ok);
  EXPECT_EQ(jg.EntCircN, -3);
  EXPECT_EQ(jg.EntLineN, 1);
  EXPECT_EQ(jg.EntPntN, 1);
  EXPECT_EQ(jg.EntN, 2);
}

}  // namespace
