// Whole-drawing output: the exact answer for small drawings with their own attributes and
// with each override, curves regrouped into polyline blocks, the Escape abort, and entries
// that a caller left pointing nowhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "support/LineCompare.h"
#include "support/TestAccess.h"
#include "support/TestSupport.h"
#include "util/MyFunc.h"

namespace {

using A = TJGdataTestAccess;
using Lines = std::vector<std::string>;
using testing_support::Buffered;
using testing_support::ExpectSameLineValues;
using testing_support::U8;

// Registers a record the way the reader does: index entry first, then the list grows.
template <class T>
void Put(TJGdata& d, int32_t yn, std::vector<T>& list, int32_t& count, const T& rec) {
  d.SetEntNo(yn, count);
  list.resize(static_cast<size_t>(count) + 1);
  list[static_cast<size_t>(count)] = rec;
  ++count;
}

void Add(TJGdata& d, const TJwwEntLine& r) { Put(d, 1, d.EntLine, d.EntLineN, r); }
void Add(TJGdata& d, const TJwwEntCircle& r) { Put(d, 2, d.EntCirc, d.EntCircN, r); }
void Add(TJGdata& d, const TJwwEntArc& r) { Put(d, 3, d.EntArc, d.EntArcN, r); }
void Add(TJGdata& d, const TJwwEntText& r) { Put(d, 4, d.EntText, d.EntTextN, r); }
void Add(TJGdata& d, const TJwwEntPnt& r) { Put(d, 5, d.EntPnt, d.EntPntN, r); }
void Add(TJGdata& d, const TJwwEntMark& r) { Put(d, 6, d.EntMark, d.EntMarkN, r); }
void Add(TJGdata& d, const TJwwEntDim& r) { Put(d, 7, d.EntDim, d.EntDimN, r); }
void Add(TJGdata& d, const TJwwEntBlk& r) { Put(d, 8, d.EntBlk, d.EntBlkN, r); }
void Add(TJGdata& d, const TJwwEntSld2& r) { Put(d, 9, d.EntSld2, d.EntSld2N, r); }
void Add(TJGdata& d, const TJwwEntSld3& r) { Put(d, 10, d.EntSld3, d.EntSld3N, r); }
void Add(TJGdata& d, const TJwwEntSld4& r) { Put(d, 11, d.EntSld4, d.EntSld4N, r); }
void AddSldC(TJGdata& d, const TJwwEntSldC& r) { Put(d, 12, d.EntSldC, d.EntSldCN, r); }
void AddSldE(TJGdata& d, const TJwwEntSldC& r) { Put(d, 13, d.EntSldE, d.EntSldEN, r); }
void AddSldO(TJGdata& d, const TJwwEntSldD& r) { Put(d, 14, d.EntSldO, d.EntSldON, r); }
void AddSldG(TJGdata& d, const TJwwEntSldD& r) { Put(d, 15, d.EntSldG, d.EntSldGN, r); }

TJwwEntAttr At(int32_t lgrp, int32_t lay, int32_t col, int32_t ltp = 1, int32_t wid = 0,
               int32_t attr = 0) {
  return TJwwEntAttr{0, lgrp, lay, col, ltp, wid, attr};
}

TJwwEntLine Ln(TJwwEntAttr at, double x1, double y1, double x2, double y2, int32_t crv = 0) {
  return TJwwEntLine{at, crv, x1, y1, x2, y2};
}

TJwwEntText Txt(TJwwEntAttr at, int32_t cn, int32_t cc, const std::u16string& st) {
  TJwwEntText t;
  t.att = at;
  t.no = 2;
  t.cc = cc;
  t.cn = cn;
  t.mw = 3;
  t.mh = 3.5;
  t.md = 0.5;
  t.x1 = 0;
  t.y1 = 1;
  t.x2 = 1;
  t.y2 = 0;
  t.fo = u"Gothic";
  t.st = st;
  return t;
}

// One entity of every kind, in an order that lets the cache show which attribute each kind
// sends. Widths are in use (WidF), as after reading a file with width lines.
void EveryKind(TJGdata& d) {
  d.WidF = true;
  Add(d, Ln(At(1, 2, 3, 4, 5, 1), 0, 0, 10, 0));
  Add(d, TJwwEntCircle{At(1, 2, 6, 4, 5), 0, 0, 2});
  Add(d, TJwwEntArc{At(1, 3, 6, 4, 5), 1, 1, 2, 0, 90, 1, 0});
  Add(d, Txt(At(1, 3, 7, 1, 1, 2), 5, 1, u"abc"));
  Add(d, TJwwEntPnt{At(1, 3, 8, 1, 5), 1, 2});
  Add(d, TJwwEntMark{At(1, 3, 8, 1, 5), 3, 4, 2, 45, 3});
  TJwwEntDim dim;
  dim.att = At(2, 0, 1, 1, 0, 4);
  dim.lin = Ln(At(2, 0, 9, 2, 5), 0, 0, 3, 4);
  dim.txt = Txt(At(2, 0, 7), 5, 1, u"");
  Add(d, dim);
  Add(d, TJwwEntBlk{At(2, 0, 1), 5, 5, u"BLOCK"});
  Add(d, TJwwEntSld2{At(2, 0, 10, 1, 6), 255, 0, 0, 1, 1});
  Add(d, TJwwEntSld3{At(2, 0, 5), 99, 0, 0, 1, 0, 0, 1});
  Add(d, TJwwEntSld4{At(2, 0, 10), 65280, 0, 0, 1, 0, 1, 1, 0, 1});
  AddSldC(d, TJwwEntSldC{At(2, 0, 10), 65280, 0, 0, 1, 1, 0, 0, 360, 0});
  AddSldE(d, TJwwEntSldC{At(2, 0, 5, 1, 6), 7, 0, 0, 1, 1, 0, 0, 360, 100});
  AddSldO(d, TJwwEntSldD{At(2, 0, 5), 7, 0, 0, 2, 1, 0, 0, 360, 1});
  AddSldG(d, TJwwEntSldD{At(2, 0, 5, 1, 0, 16), 7, 0, 0, 2, 1, 0, 0, 360, 1});
}

// Every test runs with faked services, so the walk never asks the real keyboard.
class EntAll : public testing::Test {
 protected:
  testing_support::FakeServices fake;
};

TEST_F(EntAll, EveryKindWithItsOwnAttributes) {
  TJGdata d;
  EveryKind(d);
  d.S_Init();
  d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
  EXPECT_EQ(
      Buffered(d),
      (Lines{// line: every attribute, then its bit
             "lg1", "ly2", "lc3", "lt4", "lw5", "z1", "0 0 10 0",
             // circle and arc: only what changed
             "lc6", "ci 0 0 2", "ly3", "ci 1 1 2 0 90 1 0",
             // text: style, mbs, font and bit; no line attributes
             "cn5", "cc1", "cn\"$Gothic", "z2", "cs 0 1 1 0 \"abc",
             // point and mark: point colour, width cached
             "pn8", "pt 1 2", "pt 3 4 2 45 3",
             // dimension: its layer and bit, its line's pen, measured text
             "lg2", "ly0", "lc9", "lt2", "z3", "msg", "0 0 3 4", "cs 0 1 1 0 \"5",
             // block: nothing. Solids: the solid colour rule
             "lc10 255", "lw6", "sl 0 0 1 1",  //
             "lc5", "sl 0 0 1 0 0 1",          //
             "lc10 65280", "sl 0 0 1 0 1 1 0 1",
             "sc 0 0 1 1 0 0 360 0",  //
             "lc5", "se 0 0 1 1 0 0 360 100", "so 0 0 2 1 0 0 360 1", "z5", "sg 0 0 2 1 0 0 360 1",
             // the drawing's current group and layer
             "lg0", "ly0"}));
}

// A host file without width lines gets no width line back, not even for an override;
// everything else goes out as with widths.
TEST_F(EntAll, NoWidthLineWhenTheFileHadNone) {
  for (int32_t a5 : {-1, 9}) {
    SCOPED_TRACE(a5);
    TJGdata with;
    TJGdata without;
    EveryKind(with);
    EveryKind(without);
    without.WidF = false;
    with.S_Init();
    without.S_Init();
    with.S_EntAll(-1, -1, -1, -1, a5, -1, -1, -1);
    without.S_EntAll(-1, -1, -1, -1, a5, -1, -1, -1);
    Lines expected;
    for (const std::string& line : Buffered(with)) {
      if (line.rfind("lw", 0) != 0) expected.push_back(line);
    }
    ASSERT_LT(expected.size(), Buffered(with).size()) << "the drawing must use widths";
    EXPECT_EQ(Buffered(without), expected);
  }
}

TEST_F(EntAll, EmptyDrawingAndZusun) {
  TJGdata d;
  d.S_Init();
  d.Zusun = true;
  d.CurLGrp = 3;
  d.CurLay = 12;
  d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
  d.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1);
  EXPECT_EQ(Buffered(d), (Lines{"bz", "lg3", "lyC", "bz"}));
}

struct OverrideCase {
  const char* name;
  std::function<void(TJGdata&)> drawing;
  std::array<int32_t, 8> a;
  Lines expected;
};

TEST_F(EntAll, Overrides) {
  const auto twoLayers = [](TJGdata& d) {
    Add(d, Ln(At(1, 2, 3), 0, 0, 1, 0));
    Add(d, TJwwEntCircle{At(3, 4, 3), 0, 0, 1});
  };
  const auto mixed = [](TJGdata& d) {
    d.WidF = true;
    Add(d, TJwwEntPnt{At(0, 0, 8, 1, 1), 1, 2});
    Add(d, TJwwEntSld2{At(0, 0, 10, 1, 2), 255, 0, 0, 1, 1});
    Add(d, TJwwEntSld3{At(0, 0, 4, 1, 3), 99, 0, 0, 1, 0, 0, 1});
    Add(d, Ln(At(0, 0, 5, 6, 4), 0, 0, 1, 0));
    TJwwEntDim dim;
    dim.lin = Ln(At(0, 0, 9, 2, 5), 0, 0, 3, 4);
    dim.txt = Txt(At(0, 0, 7), 5, 1, u"x");
    Add(d, dim);
  };
  const auto texts = [](TJGdata& d) {
    Add(d, Txt(At(0, 0, 7), 5, 1, u"a"));
    TJwwEntDim dim;
    dim.lin = Ln(At(0, 0, 9), 0, 0, 3, 4);
    dim.txt = Txt(At(0, 0, 7), 5, 1, u"b");
    Add(d, dim);
  };
  const auto lineAndSolids = [](TJGdata& d) {
    Add(d, Ln(At(0, 0, 5), 0, 0, 1, 0));
    Add(d, TJwwEntSld2{At(0, 0, 10), 99, 0, 0, 1, 1});
    AddSldC(d, TJwwEntSldC{At(0, 0, 4), 98, 0, 0, 1, 1, 0, 0, 360, 0});
  };
  const OverrideCase cases[] = {
      {"layer overrides outside 0 to 15 keep the own values",
       twoLayers,
       {16, -1, -1, -1, -1, -1, -1, -1},
       {"lg1", "ly2", "lc3", "lt1", "0 0 1 0", "lg3", "ly4", "ci 0 0 1", "lg0", "ly0"}},
      {"group 0, layer 5 for everything",
       twoLayers,
       {0, 5, -1, -1, -1, -1, -1, -1},
       {"lg0", "ly5", "lc3", "lt1", "0 0 1 0", "ci 0 0 1", "ly0"}},
      {"colour 3: line colour, point colour, solids as plain colour",
       mixed,
       {-1, -1, 3, -1, -1, -1, -1, -1},
       {"lg0",     "ly0",           "pn3",
        "lw1",     "pt 1 2",        "lc3",
        "lw2",     "sl 0 0 1 1",    "sl 0 0 1 0 0 1",
        "lt6",     "lw4",           "0 0 1 0",
        "lt2",     "lw5",           "cn5",
        "cc1",     "cn\"$Gothic",   "msg",
        "0 0 3 4", "cs 0 1 1 0 \"x"}},
      {"line type 7 and width 9 where they apply",
       mixed,
       {-1, -1, -1, 7, 9, -1, -1, -1},
       {"lg0", "ly0", "pn8", "lw9", "pt 1 2", "lc10 255", "sl 0 0 1 1", "lc4", "sl 0 0 1 0 0 1",
        "lc5", "lt7", "0 0 1 0", "lc9", "cn5", "cc1", "cn\"$Gothic", "msg", "0 0 3 4",
        "cs 0 1 1 0 \"x"}},
      {"text colour turns texts into the free style with their own sizes; mbs",
       texts,
       {-1, -1, -1, -1, -1, 2, 4, -1},
       {"lg0", "ly0", "cn0 3 3.5 0.5 2", "cc4", "cn\"$Gothic", "cs 0 1 1 0 \"a", "lc9", "lt1",
        "msg", "0 0 3 4", "cs 0 1 1 0 \"b"}},
      {"colour 10: plain line colour 10, solids get a8",
       lineAndSolids,
       {-1, -1, 10, -1, -1, -1, -1, 255},
       {"lg0", "ly0", "lc10", "lt1", "0 0 1 0", "lc10 255", "sl 0 0 1 1", "sc 0 0 1 1 0 0 360 0"}},
      // Plain colour 10 tells the host no solid colour, so the cached default 0 must go out.
      {"colour 10 with solid colour 0",
       lineAndSolids,
       {-1, -1, 10, -1, -1, -1, -1, 0},
       {"lg0", "ly0", "lc10", "lt1", "0 0 1 0", "lc10 0", "sl 0 0 1 1", "sc 0 0 1 1 0 0 360 0"}},
      {"a8 is ignored unless a3 is 10; other values pass unchanged",
       lineAndSolids,
       {-1, -1, -2, -1, -1, -1, -1, 255},
       {"lg0", "ly0", "lc-2", "lt1", "0 0 1 0", "sl 0 0 1 1", "sc 0 0 1 1 0 0 360 0"}},
  };
  for (const OverrideCase& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata d;
    c.drawing(d);
    d.S_Init();
    d.S_EntAll(c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.a[5], c.a[6], c.a[7]);
    EXPECT_EQ(Buffered(d), c.expected);
  }
}

// Line in curve 1, circle, line in curve 1, line in no curve: the reader's numbering of two
// polyline segments with other entities between them.
void CurveAroundCircle(TJGdata& d) {
  Add(d, Ln(At(0, 0, 1), 0, 0, 1, 0, 1));
  Add(d, TJwwEntCircle{At(0, 0, 1), 0, 0, 1});
  Add(d, Ln(At(0, 0, 1), 1, 0, 1, 1, 1));
  Add(d, Ln(At(0, 0, 1), 5, 5, 6, 6));
}

TEST_F(EntAll, CurvesAreSeparateLinesInIndexOrder) {
  TJGdata d;
  CurveAroundCircle(d);
  d.S_Init();
  d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
  EXPECT_EQ(Buffered(d),
            (Lines{"lg0", "ly0", "lc1", "lt1", "0 0 1 0", "ci 0 0 1", "1 0 1 1", "5 5 6 6"}));
}

TEST_F(EntAll, CurvesRegroupedAfterEverythingElse) {
  struct Case {
    const char* name;
    std::function<void(TJGdata&)> drawing;
    Lines expected;
  };
  const Case cases[] = {
      {"line curve 1, circle, line curve 1, line",
       CurveAroundCircle,
       {"lg0", "ly0", "lc1", "lt1", "ci 0 0 1", "5 5 6 6", "pl", "0 0 1 0", "1 0 1 1", "#"}},
      {"a curve of one line keeps its frame",
       [](TJGdata& d) { Add(d, Ln(At(0, 0, 1), 0, 0, 1, 0, 4)); },
       {"lg0", "ly0", "lc1", "lt1", "pl", "0 0 1 0", "#"}},
      {"curves in rising number, lines of each in index order, huge numbers too",
       [](TJGdata& d) {
         Add(d, Ln(At(0, 0, 1), 0, 0, 3, 0, 2147483647));
         Add(d, Ln(At(0, 0, 1), 0, 0, 2, 0, 3));
         Add(d, Ln(At(0, 0, 1), 0, 0, 1, 0, 1));
         Add(d, Ln(At(0, 0, 1), 2, 0, 2, 2, 3));
       },
       {"lg0", "ly0", "lc1", "lt1", "pl", "0 0 1 0", "#", "pl", "0 0 2 0", "2 0 2 2", "#", "pl",
        "0 0 3 0", "#"}},
      // An attribute line would end the block for the reader: the block closes before it and
      // the rest of the curve opens a new one. A zero-length segment keeps the frame.
      {"attribute changes inside a curve",
       [](TJGdata& d) {
         Add(d, Ln(At(0, 0, 1), 0, 0, 1, 0, 1));
         Add(d, Ln(At(0, 0, 5, 1, 0, 2), 1, 0, 1, 1, 1));
         Add(d, Ln(At(0, 0, 5), 1, 1, 1, 1, 1));
       },
       {"lg0", "ly0", "lc1", "lt1", "pl", "0 0 1 0", "#", "lc5", "pl", "z2", "1 0 1 1", "#"}},
      {"zero and negative numbers are no curve",
       [](TJGdata& d) {
         Add(d, Ln(At(0, 0, 1), 0, 0, 1, 0, -3));
         Add(d, Ln(At(0, 0, 1), 1, 0, 1, 1, 0));
       },
       {"lg0", "ly0", "lc1", "lt1", "0 0 1 0", "1 0 1 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata d;
    c.drawing(d);
    d.S_Init();
    d.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1);
    EXPECT_EQ(Buffered(d), c.expected);
  }
}

TEST_F(EntAll, EscapeHeldAtTheStartDiscardsTheWholeBuffer) {
  fake.escape = [] { return true; };
  for (bool regroup : {false, true}) {
    SCOPED_TRACE(regroup ? "S_EntAllp" : "S_EntAll");
    TJGdata d;
    d.Zusun = true;
    d.CurLGrp = 2;
    CurveAroundCircle(d);
    d.S_Init();
    d.S_Col(3, 0);
    d.S_LGrp(2);
    d.S_Comment(u"before");
    if (regroup) {
      d.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1);
    } else {
      d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
    }
    // The group line buffered before is gone too, so the final one must go out again.
    EXPECT_EQ(Buffered(d), (Lines{"lg2", "ly0"}));
    // So must every attribute the discarded lines had set.
    d.S_Col(3, 0);
    EXPECT_EQ(Buffered(d).back(), "lc3");
  }
}

TEST_F(EntAll, EscapeIsPolledAtEveryHundredthEntity) {
  TJGdata d;
  for (int i = 0; i < 400; ++i) Add(d, Ln(At(0, 0, 1), i, 0, i, 1));
  d.S_Init();
  int polls = 0;
  // The key goes down while entity 250 is sent: lg, ly, lc, lt and one line per entity.
  fake.escape = [&] {
    ++polls;
    return d.t_MemN >= 4 + 251;
  };
  d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
  EXPECT_EQ(polls, 4) << "at entities 0, 100, 200 and 300";
  EXPECT_EQ(Buffered(d), (Lines{"lg0", "ly0"}));

  polls = 0;
  fake.escape = [&] {
    ++polls;
    return false;
  };
  d.StopJwwGaibu();
  d.S_Init();
  d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
  EXPECT_EQ(polls, 4);
  EXPECT_EQ(d.t_MemN, 4 + 400);
}

TEST_F(EntAll, RegroupingPollsOncePerCurve) {
  const auto threeCurves = [](TJGdata& d) {
    for (int32_t crv : {3, 1, 2, 1}) Add(d, Ln(At(0, 0, 1), crv, 0, crv, 1, crv));
  };
  int polls = 0;
  fake.escape = [&] {
    ++polls;
    return false;
  };
  {
    TJGdata d;
    threeCurves(d);
    d.S_Init();
    d.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1);
    EXPECT_EQ(polls, 1 + 3) << "entity 0, then curves 1, 2 and 3";
    EXPECT_EQ(Buffered(d), (Lines{"lg0", "ly0", "lc1", "lt1", "pl", "1 0 1 1", "1 0 1 1", "#", "pl",
                                  "2 0 2 1", "#", "pl", "3 0 3 1", "#"}));
  }
  {
    // Down just before curve 2: the lines of curve 1 are discarded with everything else.
    polls = 0;
    fake.escape = [&] { return ++polls == 3; };
    TJGdata d;
    threeCurves(d);
    d.S_Init();
    d.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1);
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(Buffered(d), (Lines{"lg0", "ly0"}));
  }
}

// A caller may store anything in the public fields; nothing that points nowhere is sent.
TEST_F(EntAll, EntriesPointingNowhereAreSkipped) {
  for (bool regroup : {false, true}) {
    SCOPED_TRACE(regroup ? "S_EntAllp" : "S_EntAll");
    TJGdata d;
    Add(d, Ln(At(0, 0, 1), 0, 0, 1, 0, 1));
    Add(d, TJwwEntCircle{At(0, 0, 1), 0, 0, 1});
    d.SetEntNo(1, 5);   // beyond the list
    d.SetEntNo(1, -1);  // negative
    d.SetEntNo(2, 0);   // a second entry for the same circle is fine
    d.SetEntNo(0, 0);   // unknown kinds
    d.SetEntNo(16, 0);
    d.SetEntNo(-3, 0);
    d.SetEntNo(8, 0);  // a block that does not exist
    d.SetEntNo(3, 0);  // empty list
    d.SetEntNo(1, 1);  // beyond the count though inside the array's length
    d.EntLine.resize(1000);
    d.EntN = 5000;  // beyond the index's length
    d.S_Init();
    if (regroup) {
      d.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1);
      EXPECT_EQ(Buffered(d),
                (Lines{"lg0", "ly0", "lc1", "lt1", "ci 0 0 1", "ci 0 0 1", "pl", "0 0 1 0", "#"}));
    } else {
      d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
      EXPECT_EQ(Buffered(d),
                (Lines{"lg0", "ly0", "lc1", "lt1", "0 0 1 0", "ci 0 0 1", "ci 0 0 1"}));
    }
  }
}

TEST_F(EntAll, AfterDataFreeNothingIsSent) {
  TJGdata d;
  CurveAroundCircle(d);
  d.DataFree();
  d.S_Init();
  d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
  d.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1);
  EXPECT_EQ(Buffered(d), (Lines{"lg0", "ly0"}));
}

TEST_F(EntAll, DimensionBitsStoredWithItsLineGoOutToo) {
  TJGdata d;
  TJwwEntDim dim;
  dim.att = At(0, 0, 1, 1, 0, 16);
  dim.lin = Ln(At(0, 0, 1, 1, 0, 1), 0, 0, 3, 4);
  dim.txt = Txt(At(0, 0, 7), 5, 1, u"x");
  Add(d, dim);
  d.S_Init();
  d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
  EXPECT_EQ(Buffered(d), (Lines{"lg0", "ly0", "lc1", "lt1", "cn5", "cc1", "cn\"$Gothic", "z1", "z5",
                                "msg", "0 0 3 4", "cs 0 1 1 0 \"x"}));
}

// Reading a drawing, sending it back and reading the answer gives the same entities.
// What the output leaves out by design is checked as such: blocks are not sent, IPNo is
// not sent, a blank dimension text goes out as the measured length, texts carry no line
// type or width, points no line type, solids no line type (and width only for two-point
// and "se" solids), a solid's own colour value only when its colour is 10, and S_EntAll
// sends the segments of a polyline as separate lines.
class RoundTrip : public EntAll {
 protected:
  void SetUp() override {
    const std::u16string fixture = testing_support::U16(KT53_TEST_DATA) + u"/output/every_kind.txt";
    original.OpenTempFile(fixture);
    ASSERT_TRUE(original.MojiCode);
    ASSERT_EQ(original.EntN, 22);
  }

  // Sends the original back and reads the answer as the host would, with its own style
  // table (the answer refers to styles 1 to 10 by number only).
  void Answer(bool regroup) {
    original.S_Init();
    if (regroup) {
      original.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1);
    } else {
      original.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
    }
    const std::u16string file = dir.File(u"JWC_TEMP.TXT");
    original.SaveTempFile(file);
    answer.Mojisyu = original.Mojisyu;
    answer.OpenTempFile(file);
  }

  testing_support::TempDir dir;
  TJGdata original;
  TJGdata answer;
};

struct Sent {
  bool col = true;
  bool ltp = true;
  bool wid = true;
};

void ExpectAttr(const TJwwEntAttr& a, const TJwwEntAttr& b, Sent s) {
  EXPECT_EQ(a.LGrp, b.LGrp);
  EXPECT_EQ(a.Lay, b.Lay);
  EXPECT_EQ(a.Attr, b.Attr);
  if (s.col) {
    EXPECT_EQ(a.Col, b.Col);
  }
  if (s.ltp) {
    EXPECT_EQ(a.Ltp, b.Ltp);
  }
  if (s.wid) {
    EXPECT_EQ(a.Wid, b.Wid);
  }
}

void ExpectText(const TJwwEntText& a, const TJwwEntText& b) {
  ExpectAttr(a.att, b.att, Sent{true, false, false});
  EXPECT_EQ(a.no, b.no);
  EXPECT_EQ(a.cc, b.cc);
  EXPECT_EQ(a.cn, b.cn);
  EXPECT_EQ(a.mw, b.mw);
  EXPECT_EQ(a.mh, b.mh);
  EXPECT_EQ(a.md, b.md);
  EXPECT_EQ(a.x1, b.x1);
  EXPECT_EQ(a.y1, b.y1);
  EXPECT_EQ(a.x2, b.x2);
  EXPECT_EQ(a.y2, b.y2);
  EXPECT_EQ(U8(a.fo), U8(b.fo));
  EXPECT_EQ(U8(a.st), U8(b.st));
}

template <class T>
void ExpectSolidColour(const T& a, const T& b) {
  if (a.att.Col == 10) {
    EXPECT_EQ(a.Color, b.Color);
  }
}

// Compares entity no of kind yn in a with entity bno of the same kind in b: every value of
// its line, and the attributes and state that the answer sends for it.
void ExpectSame(const TJGdata& a, const TJGdata& b, int32_t yn, int32_t ano, int32_t bno,
                bool keepsCurves) {
  const auto i = static_cast<size_t>(ano);
  const auto j = static_cast<size_t>(bno);
  switch (yn) {
    case 1: {
      const TJwwEntLine &x = a.EntLine[i], &y = b.EntLine[j];
      ExpectAttr(x.att, y.att, {});
      EXPECT_EQ(keepsCurves ? x.CrvNo : 0, y.CrvNo);
      ExpectSameLineValues(y, x);
      break;
    }
    case 2:
      ExpectAttr(a.EntCirc[i].att, b.EntCirc[j].att, {});
      ExpectSameLineValues(b.EntCirc[j], a.EntCirc[i]);
      break;
    case 3:
      ExpectAttr(a.EntArc[i].att, b.EntArc[j].att, {});
      ExpectSameLineValues(b.EntArc[j], a.EntArc[i]);
      break;
    case 4:
      ExpectText(a.EntText[i], b.EntText[j]);
      ExpectSameLineValues(b.EntText[j], a.EntText[i]);
      break;
    case 5:
      ExpectAttr(a.EntPnt[i].att, b.EntPnt[j].att, Sent{true, false, true});
      ExpectSameLineValues(b.EntPnt[j], a.EntPnt[i]);
      break;
    case 6:
      ExpectAttr(a.EntMark[i].att, b.EntMark[j].att, Sent{true, false, true});
      ExpectSameLineValues(b.EntMark[j], a.EntMark[i]);
      break;
    case 7: {
      const TJwwEntDim &x = a.EntDim[i], &y = b.EntDim[j];
      EXPECT_EQ(x.att.LGrp, y.att.LGrp);
      EXPECT_EQ(x.att.Lay, y.att.Lay);
      EXPECT_EQ(x.att.Attr | x.lin.att.Attr, y.att.Attr | y.lin.att.Attr);
      ExpectAttr(x.lin.att, y.lin.att, {});
      TJwwEntDim want = x;
      // An empty text goes out as the measured length of this one.
      if (StripBlanks(want.txt.st).empty()) want.txt.st = u"5";
      ExpectText(want.txt, y.txt);
      ExpectSameLineValues(y, want);
      break;
    }
    case 9:
      ExpectAttr(a.EntSld2[i].att, b.EntSld2[j].att, Sent{true, false, true});
      ExpectSolidColour(a.EntSld2[i], b.EntSld2[j]);
      ExpectSameLineValues(b.EntSld2[j], a.EntSld2[i]);
      break;
    case 10:
      ExpectAttr(a.EntSld3[i].att, b.EntSld3[j].att, Sent{true, false, false});
      ExpectSolidColour(a.EntSld3[i], b.EntSld3[j]);
      ExpectSameLineValues(b.EntSld3[j], a.EntSld3[i]);
      break;
    case 11:
      ExpectAttr(a.EntSld4[i].att, b.EntSld4[j].att, Sent{true, false, false});
      ExpectSolidColour(a.EntSld4[i], b.EntSld4[j]);
      ExpectSameLineValues(b.EntSld4[j], a.EntSld4[i]);
      break;
    case 12:
    case 13: {
      const TJwwEntSldC& x = yn == 12 ? a.EntSldC[i] : a.EntSldE[i];
      const TJwwEntSldC& y = yn == 12 ? b.EntSldC[j] : b.EntSldE[j];
      ExpectAttr(x.att, y.att, Sent{true, false, yn == 13});
      ExpectSolidColour(x, y);
      ExpectSameLineValues(y, x);
      break;
    }
    case 14:
    case 15: {
      const TJwwEntSldD& x = yn == 14 ? a.EntSldO[i] : a.EntSldG[i];
      const TJwwEntSldD& y = yn == 14 ? b.EntSldO[j] : b.EntSldG[j];
      ExpectAttr(x.att, y.att, Sent{true, false, false});
      ExpectSolidColour(x, y);
      ExpectSameLineValues(y, x);
      break;
    }
    default:
      ADD_FAILURE() << "kind " << yn << " in the answer";
  }
}

TEST_F(RoundTrip, EveryEntityComesBackInIndexOrder) {
  Answer(false);
  EXPECT_TRUE(answer.Zusun);
  EXPECT_EQ(answer.EntBlkN, 0);
  ASSERT_EQ(answer.EntN, original.EntN - original.EntBlkN);
  int32_t j = 0;
  for (int32_t i = 0; i < original.EntN; ++i) {
    const TJwwEntNo& e = original.EntNo[static_cast<size_t>(i)];
    if (e.yn == 8) continue;
    SCOPED_TRACE(testing::Message() << "entity " << i << ", kind " << e.yn);
    const TJwwEntNo& f = answer.EntNo[static_cast<size_t>(j++)];
    ASSERT_EQ(f.yn, e.yn);
    ASSERT_EQ(f.no, e.no);
    ExpectSame(original, answer, e.yn, e.no, f.no, false);
  }
  // The arc carried the number of an "hhp" line, which has no command of its own.
  EXPECT_EQ(original.EntArc[0].att.IPNo, 7);
  EXPECT_EQ(answer.EntArc[0].att.IPNo, 0);
}

TEST_F(RoundTrip, RegroupedCurvesComeBackAsPolylinesAfterTheRest) {
  Answer(true);
  // The expected order: every entity that is not a curve line, then the curve lines.
  std::vector<TJwwEntNo> expected;
  std::vector<TJwwEntNo> curves;
  for (int32_t i = 0; i < original.EntN; ++i) {
    const TJwwEntNo& e = original.EntNo[static_cast<size_t>(i)];
    if (e.yn == 8) continue;
    const bool curve = e.yn == 1 && original.EntLine[static_cast<size_t>(e.no)].CrvNo > 0;
    (curve ? curves : expected).push_back(e);
  }
  ASSERT_EQ(curves.size(), 3u);
  expected.insert(expected.end(), curves.begin(), curves.end());
  ASSERT_EQ(answer.EntN, static_cast<int32_t>(expected.size()));
  for (size_t k = 0; k < expected.size(); ++k) {
    const TJwwEntNo& e = expected[k];
    SCOPED_TRACE(testing::Message() << "answer entity " << k << ", kind " << e.yn);
    const TJwwEntNo& f = answer.EntNo[k];
    ASSERT_EQ(f.yn, e.yn);
    ExpectSame(original, answer, e.yn, e.no, f.no, true);
  }
}

// A tool changes the attributes of some segments of a polyline read from the host. The reader
// ends a polyline at every attribute line, so S_EntAllp closes the block before such a line
// and opens a new one after it; attribute bits ("z") do not end a polyline and stay inside.
TEST_F(EntAll, ChangedSegmentsOfAPolylineGoOutInBlocksOfTheirOwn) {
  const std::string host =
      "lg0\r\nly0\r\nlc3\r\npl\r\n0 0 10 0\r\n10 0 10 10\r\n10 10 0 10\r\n"
      "0 10 0 0\r\n#\r\n";
  const std::string s0 = "0 0 10 0", s1 = "10 0 10 10", s2 = "10 10 0 10", s3 = "0 10 0 0";
  struct Case {
    const char* name;
    std::function<void(TJwwEntLine*)> edit;  // gets the four segments
    Lines expected;
    std::array<int32_t, 4> curve;  // the CrvNo of each segment read back
    std::array<int32_t, 4> colour;
  };
  const Case cases[] = {
      {"unchanged",
       [](TJwwEntLine*) {},
       {"lg0", "ly0", "lc3", "lt1", "pl", s0, s1, s2, s3, "#"},
       {1, 1, 1, 1},
       {3, 3, 3, 3}},
      {"middle segment recoloured",
       [](TJwwEntLine* l) { l[2].att.Col = 5; },
       {"lg0", "ly0", "lc3", "lt1", "pl", s0, s1, "#", "lc5", "pl", s2, "#", "lc3", "pl", s3, "#"},
       {1, 1, 2, 3},
       {3, 3, 5, 3}},
      {"first segment recoloured",
       [](TJwwEntLine* l) { l[0].att.Col = 5; },
       {"lg0", "ly0", "lc5", "lt1", "pl", s0, "#", "lc3", "pl", s1, s2, s3, "#"},
       {1, 2, 2, 2},
       {5, 3, 3, 3}},
      {"last segment on another layer with another line type",
       [](TJwwEntLine* l) {
         l[3].att.Lay = 2;
         l[3].att.Ltp = 4;
       },
       {"lg0", "ly0", "lc3", "lt1", "pl", s0, s1, s2, "#", "ly2", "lt4", "pl", s3, "#", "ly0"},
       {1, 1, 1, 2},
       {3, 3, 3, 3}},
      {"attribute bits stay inside the block",
       [](TJwwEntLine* l) { l[1].att.Attr = 1; },
       {"lg0", "ly0", "lc3", "lt1", "pl", s0, "z1", s1, s2, s3, "#"},
       {1, 1, 1, 1},
       {3, 3, 3, 3}},
  };
  const auto isAttributeLine = [](const std::string& line) {
    for (const char* k : {"lg", "ly", "lc", "lt", "lw", "cn", "cc", "pn"}) {
      if (line.rfind(k, 0) == 0) return true;
    }
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    const std::u16string file = dir.File(u"JWC_TEMP.TXT");
    testing_support::WriteBytes(file, host);
    TJGdata d;
    ASSERT_TRUE(d.OpenTempFile(file));
    ASSERT_EQ(d.EntLineN, 4);
    c.edit(d.EntLine.data());
    d.S_Init();
    d.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1);
    const Lines sent = Buffered(d);
    EXPECT_EQ(sent, c.expected);
    bool inside = false;
    for (const std::string& line : sent) {
      if (line == "pl" || line == "#") inside = line == "pl";
      EXPECT_FALSE(inside && isAttributeLine(line)) << line << " inside a pl block";
    }

    ASSERT_TRUE(d.SaveTempFile(file));
    TJGdata back;
    ASSERT_TRUE(back.OpenTempFile(file));
    ASSERT_EQ(back.EntLineN, 4);
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(testing::Message() << "segment " << i);
      const TJwwEntLine& was = d.EntLine[i];
      const TJwwEntLine& got = back.EntLine[i];
      EXPECT_EQ(got.CrvNo, c.curve[i]);
      EXPECT_EQ(got.att.Col, c.colour[i]);
      EXPECT_EQ(got.att.Lay, was.att.Lay);
      EXPECT_EQ(got.att.Ltp, was.att.Ltp);
      EXPECT_EQ(got.att.Attr, was.att.Attr);
      EXPECT_EQ((std::array{got.x1, got.y1, got.x2, got.y2}),
                (std::array{was.x1, was.y1, was.x2, was.y2}));
    }
  }
}

// What the answer leaves out, and why, for both walks; a dropped entity's attribute lines
// still go out (they hold for the entities after it), its attribute bits do not.
TEST_F(EntAll, WhatIsLeftOutIsToldWithItsReason) {
  for (bool regroup : {false, true}) {
    SCOPED_TRACE(regroup ? "S_EntAllp" : "S_EntAll");
    TJGdata d;
    Add(d, Ln(At(0, 0, 1, 1, 0, 1), 1, 1, 1, 1));    // 0: no length, z1
    Add(d, TJwwEntCircle{At(0, 0, 2), 0, 0, 5});     // 1
    Add(d, TJwwEntBlk{At(0, 0, 1), 5, 5, u"door"});  // 2
    Add(d, TJwwEntCircle{At(0, 0, 2), 0, NAN, 5});   // 3: not finite
    Add(d, Ln(At(0, 0, 2), 0, 0, 1, 0, 1));          // 4: a curve
    Add(d, Ln(At(0, 0, 2), 1, 0, 1, 0, 1));          // 5: its segment of no length
    AddSldC(d, TJwwEntSldC{At(0, 0, 2), 0, 0, 0, 1, 1, 0, 0, 90, 7});  // 6: no such code
    d.S_Init();
    kt53::LeftOut left;
    const bool done =
        regroup ? d.S_EntAllp(kt53::EntOverrides{}, left) : d.S_EntAll(kt53::EntOverrides{}, left);
    EXPECT_TRUE(done);
    // The regrouping walk sends the curves last.
    EXPECT_EQ(left.degenerate,
              regroup ? (std::vector<int32_t>{0, 6, 5}) : (std::vector<int32_t>{0, 5, 6}));
    EXPECT_EQ(left.notFinite, std::vector<int32_t>{3});
    EXPECT_EQ(left.blocks, std::vector<int32_t>{2});
    EXPECT_FALSE(left.escaped);
    EXPECT_FALSE(left.empty());
    const Lines sent = Buffered(d);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "z1"), 0);
    EXPECT_EQ(sent[2], "lc1");  // the dropped line's colour, before the circle's
  }
  fake.escape = [] { return true; };
  TJGdata d;
  Add(d, TJwwEntCircle{At(0, 0, 2), 0, 0, 5});
  kt53::LeftOut left;
  EXPECT_FALSE(d.S_EntAllp(kt53::EntOverrides{}, left));
  EXPECT_TRUE(left.escaped);
}

// A segment that sends no line opens no block: read back, an empty block would use up a
// polyline number. The drawing read is 0 0 1 0 / lc2 1 0 1 0 / lc3 2 0 3 0 as one curve.
TEST_F(EntAll, ASegmentThatSendsNoLineOpensNoBlock) {
  TJGdata d;
  Add(d, Ln(At(0, 0, 1), 0, 0, 1, 0, 1));
  Add(d, Ln(At(0, 0, 2), 1, 0, 1, 0, 1));
  Add(d, Ln(At(0, 0, 3), 2, 0, 3, 0, 1));
  Add(d, Ln(At(0, 0, 3), 7, 7, 7, 7, 2));  // a curve of one dropped segment
  d.S_Init();
  d.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1);
  EXPECT_EQ(Buffered(d), (Lines{"lg0", "ly0", "lc1", "lt1", "pl", "0 0 1 0", "#", "lc2", "lc3",
                                "pl", "2 0 3 0", "#"}));
  TJGdata back;
  ASSERT_TRUE(back.OpenTempBytes(d.AnswerBytes()).ok());
  ASSERT_EQ(back.EntLineN, 2);
  EXPECT_EQ(back.EntLine[0].CrvNo, 1);
  EXPECT_EQ(back.EntLine[1].CrvNo, 2);
}

// Records that a host's file holds go out so that they read back as they were read: a
// negative radius as the positive one turned half a turn, a text of a style outside the
// table in the free style with the sizes and colour it was read with.
TEST_F(EntAll, RecordsReadGoOutAsTheyWereRead) {
  struct Case {
    const char* what;
    std::string host;
    Lines expected;
  } cases[] = {
      {"a negative radius",
       "ci 0 0 -5 0 90 0.5 30\r\nsc 1 1 -2 1 -30 0 90 0\r\nci 2 2 -3\r\nso 0 0 -4 1 0 0 90 1\r\n",
       {"lg0", "ly0", "lc1", "lt1", "ci 0 0 5 0 90 0.5 210", "sc 1 1 2 1 150 0 90 0", "ci 2 2 3",
        "so 0 0 4 1 180 0 90 1"}},
      {"a style outside the table",
       "cn0 3 4 0.5 2\r\nch 0 0 1 0 \"a\r\ncn0 7 8 0 5\r\nch 0 5 1 0 \"b\r\ncn11\r\nch 0 9 1 0 "
       "\"c\r\n",
       {"lg0", "ly0", "cn0 3 4 0.5 2", "cc0", "cn\"$<ＭＳ ゴシック>", "ch 0 0 1 0 \"a",
        "cn0 7 8 0 5", "ch 0 5 1 0 \"b", "ch 0 9 1 0 \"c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TJGdata d;
    ASSERT_TRUE(d.OpenTempBytes(c.host).ok());
    d.S_Init();
    d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
    EXPECT_EQ(Buffered(d), c.expected);
  }
}

}  // namespace
