// Attribute setters: normalisation of each argument, the display colours, and that they
// buffer nothing and leave the change flags alone.
#include <gtest/gtest.h>

#include <string>

#include "exchange/JwwGaibu.h"
#include "support/TestAccess.h"
#include "support/TestSupport.h"

namespace {

using A = TJGdataTestAccess;

// Display colour values of a few colour numbers (r + g*256 + b*65536).
constexpr int32_t kDisp1 = 192 * 256 + 192 * 65536;  // 0, 192, 192
constexpr int32_t kDisp3 = 192 * 256;                // 0, 192, 0
constexpr int32_t kDisp103 = 255 * 256;              // 0, 255, 0
constexpr int32_t kDisp6 = 255 * 65536;              // 0, 0, 255

TEST(SettersTest, WidthFallsBackOnCurWidAndClamps) {
  // A width of -1 asks for CurWid, and the range 0 to 30000 is applied to the result, so a CurWid
  // of 40000 ends as 0. Values outside the range become 0, not the nearest bound: 30001 gives 0.
  struct Case {
    int32_t cur, wid, expected;
  } cases[] = {
      {50, -1, 50},  {40000, -1, 0}, {-5, -1, 0}, {0, 30000, 30000},
      {0, 30001, 0}, {50, -2, 0},    {50, 0, 0},  {50, 17, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "CurWid " << c.cur << " A_Wid(" << c.wid << ")");
    TJGdata d;
    d.CurWid = c.cur;
    // No case expects 99, so a setter that left the field alone would fail.
    A::w_Wid(d) = 99;
    d.A_Wid(c.wid);
    EXPECT_EQ(A::w_Wid(d), c.expected);
  }
}

TEST(SettersTest, WidthIsStoredWithoutWidthLines) {
  TJGdata d;
  // The test means something only while WidF starts out false, so that is checked before the width
  // is set.
  ASSERT_FALSE(d.WidF);
  d.A_Wid(5);
  EXPECT_EQ(A::w_Wid(d), 5);
}

TEST(SettersTest, MbsKeepsZeroToEight) {
  // Both 9 and -1 fall to 0 and not to the nearest bound. The field starts at 3, which no case
  // expects.
  struct Case {
    int32_t mbs, expected;
  } cases[] = {{0, 0}, {8, 8}, {9, 0}, {-1, 0}, {4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mbs);
    TJGdata d;
    A::w_Mbs(d) = 3;
    d.A_Mbs(c.mbs);
    EXPECT_EQ(A::w_Mbs(d), c.expected);
  }
}

TEST(SettersTest, TextStyleAndItsFallbacks) {
  // The first five values after the name are the arguments' style, sizes and spacing with the
  // current style ahead of them; the want fields are what the object must hold afterwards. A style
  // outside 0 to 10 is replaced by CurMjs, and only when that is 0 do sizes, spacing and colour
  // come from the drawing as well.
  struct Case {
    const char* name;
    int32_t curMjs;
    int32_t mjs;
    double mw, mh, md;
    int32_t col, mode;
    int32_t wantMjs;
    double wantW, wantH, wantD;
    int32_t wantC, wantDisp;
  } cases[] = {
      // Out of range with a table style current: the arguments stay.
      {"11 with CurMjs 4", 4, 11, 2.5, 2.5, 0, 3, 0, 4, 2.5, 2.5, 0, 3, kDisp3},
      {"-1 with CurMjs 4", 4, -1, 2.5, 2.5, 0, 3, 0, 4, 2.5, 2.5, 0, 3, kDisp3},
      // Out of range with the free style current: the drawing's free style replaces them.
      {"11 with CurMjs 0", 0, 11, 2.5, 2.5, 0, 3, 0, 0, 4.5, 5.5, 0.25, 6, kDisp6},
      // CurMjsC is taken as it stands even when the colour came in extended numbering.
      {"11 mode 1 with CurMjs 0", 0, 11, 2.5, 2.5, 0, 12, 1, 0, 4.5, 5.5, 0.25, 6, kDisp6},
      {"free style, extended colour", 4, 0, 4, 5, 1, 12, 1, 0, 4, 5, 1, 103, kDisp103},
      {"table style keeps values", 0, 10, 1, 2, 3, 1, 0, 10, 1, 2, 3, 1, kDisp1},
      {"mode 2 is internal", 4, 3, 1, 1, 0, 12, 2, 3, 1, 1, 0, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata d;
    d.CurMjs = c.curMjs;
    // These four values differ from the arguments in every case, so the result shows which source
    // was used.
    d.CurMjsW = 4.5;
    d.CurMjsH = 5.5;
    d.CurMjsD = 0.25;
    d.CurMjsC = 6;
    d.A_Mjs(c.mjs, c.mw, c.mh, c.md, c.col, c.mode);
    EXPECT_EQ(A::w_Mjs(d), c.wantMjs);
    EXPECT_EQ(A::w_MjsW(d), c.wantW);
    EXPECT_EQ(A::w_MjsH(d), c.wantH);
    EXPECT_EQ(A::w_MjsD(d), c.wantD);
    EXPECT_EQ(A::w_MjsC(d), c.wantC);
    // The display colour follows the colour finally stored: extended 12 is stored as 103 and shows
    // as 103, while an internal 12 has no display colour and gives 0.
    EXPECT_EQ(d.aCol, c.wantDisp);
  }
}

TEST(SettersTest, FontTakesCurFontForEmptyOrBareBrackets) {
  // The match is exact: a name that merely contains "<>", or has spaces around it, is kept as it
  // is. With CurFont empty too, the result stays empty.
  struct Case {
    std::u16string cur, fnt, expected;
  } cases[] = {
      {u"<Cur>", u"<>", u"<Cur>"},
      {u"<Cur>", u"", u"<Cur>"},
      {u"", u"<>", u""},
      {u"<Cur>", u"a<>b", u"a<>b"},
      {u"<Cur>", u" <> ", u" <> "},
      {u"<Cur>", u"Mincho", u"Mincho"},  // no brackets added
  };
  for (const Case& c : cases) {
    TJGdata d;
    d.CurFont = c.cur;
    d.A_Font(c.fnt);
    EXPECT_EQ(A::w_Font(d), c.expected);
  }
}

TEST(SettersTest, ColoursConvertExtendedNumbersAndSetDisplayColour) {
  TJGdata d;
  d.CurCol = 3;
  // Mode 1 reads the number as extended, so 12 is stored as 103; modes 0 and 2 store the number as
  // given.
  d.A_Col(12, 1);
  EXPECT_EQ(A::w_Col(d), 103);
  EXPECT_EQ(d.aCol, kDisp103);
  d.A_Col(0, 1);  // extended 0: the drawing's colour
  EXPECT_EQ(A::w_Col(d), 3);
  EXPECT_EQ(d.aCol, kDisp3);
  d.A_Col(12, 0);  // internal, unchanged, outside the display table
  EXPECT_EQ(A::w_Col(d), 12);
  EXPECT_EQ(d.aCol, 0);
  // Mode 2 applies no range check, so even a negative number is stored.
  d.A_Col(-7, 2);
  EXPECT_EQ(A::w_Col(d), -7);

  // The point colour setter writes the same aCol as A_Col, so aCol shows whichever colour was set
  // last.
  d.A_PCol(6, 0);
  EXPECT_EQ(A::w_PtCol(d), 6);
  EXPECT_EQ(d.aCol, kDisp6);
  d.A_PCol(12, 1);
  EXPECT_EQ(A::w_PtCol(d), 103);
  EXPECT_EQ(d.aCol, kDisp103);
  EXPECT_EQ(A::w_Col(d), -7);  // the point colour is its own field
}

TEST(SettersTest, LineTypeConvertsWithoutTouchingDisplayColour) {
  TJGdata d;
  d.CurLtp = 5;
  // A value that is no result of the conversions below, so any write to aCol would show at the
  // end.
  d.aCol = 1234;
  // With mode 1, line type 19 becomes 31 and 0 takes CurLtp; with mode 0, 19 stays 19.
  d.A_Ltp(19, 1);
  EXPECT_EQ(A::w_Ltp(d), 31);
  d.A_Ltp(0, 1);
  EXPECT_EQ(A::w_Ltp(d), 5);
  d.A_Ltp(19, 0);
  EXPECT_EQ(A::w_Ltp(d), 19);
  EXPECT_EQ(d.aCol, 1234);
}

TEST(SettersTest, SolidColoursClampAndAreTheirOwnDisplayColour) {
  // The valid range ends at 16777215, which is 255 + 255 * 256 + 255 * 65536. One above it gives
  // 0, not the maximum, and so does a negative value.
  struct Case {
    const char* name;
    int32_t col;
    int32_t expected;
  } cases[] = {
      {"white", 16777215, 16777215},
      {"above", 16777216, 0},
      {"negative", -1, 0},
      {"red", 255, 255},
      {"colour number 1 is a value too", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata d;
    // The solid colour has its own field, so the line colour set here must still be 5 afterwards.
    A::w_Col(d) = 5;
    d.A_SCol(c.col);
    EXPECT_EQ(A::w_SlCol(d), c.expected);
    EXPECT_EQ(d.aSCol, c.expected);
    EXPECT_EQ(A::w_Col(d), 5);
  }

  TJGdata d;
  // Each part is checked by itself: 300 and -5 become 0 and 128 stays, giving 128 * 256 = 32768.
  // Limiting 300 to 255 would give 33023.
  d.A_SColRGB(300, 128, -5);
  EXPECT_EQ(A::w_SlCol(d), 32768);
  EXPECT_EQ(d.aSCol, 32768);
  d.A_SColRGB(1, 2, 255);
  EXPECT_EQ(A::w_SlCol(d), 1 + 2 * 256 + 255 * 65536);
  EXPECT_EQ(d.aSCol, 1 + 2 * 256 + 255 * 65536);
}

TEST(SettersTest, AttributeBitsKeepSixteenOverEight) {
  // Only the low five bits count, and bit 8 is dropped when bit 16 is set. So 24 (16 + 8) gives
  // 16, -1 is cut to 31 and then gives 23, and 32 gives 0, while 9 keeps its 8 because 16 is
  // absent.
  struct Case {
    int32_t att, expected;
  } cases[] = {{24, 16}, {8, 8}, {-1, 23}, {32, 0}, {31, 23}, {7, 7}, {0, 0}, {9, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.att);
    TJGdata d;
    A::w_Attr(d) = 4;
    d.A_Attr(c.att);
    EXPECT_EQ(A::w_Attr(d), c.expected);
  }
}

TEST(SettersTest, GroupAndLayerTakeAnyValue) {
  TJGdata d;
  // Neither 99 nor -3 is brought into a range; both are stored as given.
  d.A_LGrp(99);
  d.A_Lay(-3);
  EXPECT_EQ(A::w_LGrp(d), 99);
  EXPECT_EQ(A::w_Lay(d), -3);
}

TEST(SettersTest, NoSetterBuffersALineOrTouchesAFlag) {
  TJGdata d;
  // One line is buffered beforehand, so the count of 1 at the end shows that the setters neither
  // added a line nor cleared the buffer.
  d.SendMem(u"x");
  A::w_FlgCol(d) = false;  // one flag settled, the rest armed
  d.A_LGrp(1);
  d.A_Lay(2);
  d.A_Col(3, 0);
  d.A_Ltp(2, 1);
  d.A_Wid(-1);
  d.A_Mjs(0, 1, 1, 0, 2, 0);
  d.A_Mbs(4);
  d.A_Font(u"<F>");
  d.A_PCol(5, 0);
  d.A_SCol(7);
  d.A_SColRGB(1, 2, 3);
  d.A_Attr(31);
  EXPECT_EQ(d.t_MemN, 1);
  EXPECT_FALSE(d.WidF);
  EXPECT_FALSE(A::w_FlgCol(d));
  // These flags must still be set, just as the colour flag must still be false although A_Col was
  // called: setting an attribute neither arms a flag nor settles one.
  for (bool flag : {A::w_FlgLGrp(d), A::w_FlgLay(d), A::w_FlgLtp(d), A::w_FlgWid(d), A::w_FlgMjs(d),
                    A::w_FlgMbs(d), A::w_FlgFont(d), A::w_FlgPCol(d), A::w_FlgSCol(d)}) {
    EXPECT_TRUE(flag);
  }
}

// A_Current after S_Init: new entities take the drawing's current attributes as the host
// wrote them, not the library's defaults, and nothing the reader left from the file's later
// lines (a colour 10 solid colour, a point colour, an mbs).
TEST(SettersTest, CurrentGivesBuildersTheDrawingsAttributes) {
  // The expected text values come from style_lines. With cn4 they are the fourth entries of the
  // hcw, hch, hcd and hcc lines, 7, 8, 1.5 and 9; with cn0 they stand on the line itself.
  struct Case {
    const char* name;
    const char* style_lines;  // the text style and font lines of the host file
    int32_t cn;
    double mw, mh, md;
    int32_t text_col;
    const char* font;
  } cases[] = {
      {"style of the table, font read", "cn4\r\ncn\"$Sans Mono\r\n", 4, 7.0, 8.0, 1.5, 9,
       "Sans Mono"},
      {"free style, no font", "cn0 4 5 0.5 6\r\n", 0, 4.0, 5.0, 0.5, 6,
       "<\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    const std::u16string file = dir.File(u"JWC_TEMP.TXT");
    // The attributes ahead of the first entity, "0 0 10 0", are the drawing's current ones. Those
    // after it differ in each value, so a builder that picked up the reader's last state would
    // give group 1 or width 9 in place of 3 and 4.
    testing_support::WriteBytes(
        file, std::string("\xEF\xBB\xBF") +
                  "hcw 1 1 1 7 1 1 1 1 1 1\r\nhch 1 1 1 8 1 1 1 1 1 1\r\n" +
                  "hcd 0 0 0 1.5 0 0 0 0 0 0\r\nhcc 1 1 1 9 1 1 1 1 1 1\r\n" +
                  "lg3\r\nly7\r\nlc5\r\nlt2\r\nlw4\r\n" + c.style_lines +
                  "0 0 10 0\r\nlg1\r\nly2\r\nlc10 255\r\nlt3\r\nlw9\r\ncc3\r\npn4\r\n");
    TJGdata d;
    ASSERT_TRUE(d.OpenTempFile(file));
    d.S_Init();
    // A_Current comes after the file is read and S_Init has run, and before the builders, since
    // each new entity carries the attributes in force when it is added.
    d.A_Current();
    d.A_Line(0, 0, 1, 1);
    d.A_Ten(2, 2);
    d.A_Text(0, 0, 0, 1, 0, u"abc");
    d.A_Solid2(0, 0, 1, 1);
    // The file's own line is entity 0 and the one added by A_Line is entity 1, so the checks look
    // at index 1. The file has no points, texts or solids, so those built here are at index 0.
    ASSERT_EQ(d.EntLineN, 2);
    const TJwwEntAttr& at = d.EntLine[1].att;
    EXPECT_EQ(at.LGrp, 3);
    EXPECT_EQ(at.Lay, 7);
    EXPECT_EQ(at.Col, 5);
    EXPECT_EQ(at.Ltp, 2);
    EXPECT_EQ(at.Wid, 4);
    EXPECT_EQ(at.Attr, 0);
    ASSERT_EQ(d.EntPntN, 1);
    EXPECT_EQ(d.EntPnt[0].att.Col, 5);  // points in the current line colour
    ASSERT_EQ(d.EntTextN, 1);
    const TJwwEntText& t = d.EntText[0];
    EXPECT_EQ(t.cn, c.cn);
    EXPECT_EQ(t.mw, c.mw);
    EXPECT_EQ(t.mh, c.mh);
    EXPECT_EQ(t.md, c.md);
    EXPECT_EQ(t.att.Col, c.text_col);
    // The file's later cc3 must not reach the new text.
    EXPECT_EQ(t.cc, 0);
    EXPECT_EQ(testing_support::U8(t.fo), c.font);
    ASSERT_EQ(d.EntSld2N, 1);
    // The solid's own colour is 0 and not the 255 of the later lc10 line, while its attribute
    // colour is still the current line colour.
    EXPECT_EQ(d.EntSld2[0].Color, 0);
    EXPECT_EQ(d.EntSld2[0].att.Col, 5);
    EXPECT_EQ(d.t_MemN, 0);  // setters buffer nothing
  }
}

}  // namespace
