// The line reader on hand-written lines: state lines, the order of the tests, entity lines,
// polylines, dimensions and solids.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "support/TestAccess.h"

namespace {

using A = TJGdataTestAccess;
using K = kt53::EntityKind;
using kt53::Code;

// Feeds the lines in order into one object without resetting it, so pen attributes, first-line
// flags, open sequences and pending bits carry over from one line to the next.
void Read(TJGdata& d, std::initializer_list<std::u16string_view> lines) {
  for (std::u16string_view line : lines) A::ReadTempLine(d, line);
}

// Entities of every kind added so far.
int32_t EntityCount(const TJGdata& d) { return static_cast<int32_t>(kt53::RecordCount(d)); }

// A case of lines read into a fresh object, and what must hold afterwards.
struct LinesCase {
  // Shown by SCOPED_TRACE when a check fails, since all cases of a table share the same loop.
  const char* name;
  // Views only: the text must outlive the table. String literals do, a temporary std::u16string
  // would not.
  std::vector<std::u16string_view> lines;
  // Takes the object by non-const reference because the test accessors return references into it
  // and need one too.
  std::function<void(TJGdata&)> check;
};

// Each case gets its own TJGdata, so no pen state leaks between cases. The check runs once, after
// the last line, and sees only the final state.
void RunCases(const std::vector<LinesCase>& cases) {
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata d;
    for (std::u16string_view line : c.lines) A::ReadTempLine(d, line);
    c.check(d);
  }
}

TEST(ReaderSettings, SettingLinesAndTheirFieldCounts) {
  RunCases({
      {"file name keeps blanks",
       {u"file=C:\\My Drawings\\plan a.zumen"},
       [](TJGdata& d) { EXPECT_EQ(d.ZumenFile, u"C:\\My Drawings\\plan a.zumen"); }},
      {"file= after other characters: field 0 from position 5",
       {u"xfile=abc"},
       [](TJGdata& d) { EXPECT_EQ(d.ZumenFile, u"=abc"); }},
      {"file= wins over any keyword",
       {u"lc3file=x"},
       [](TJGdata& d) {
         // The file name is cut at a fixed position of the line, not after the equals sign:
         // characters 0 to 4 ("lc3fi") go and "le=x" stays. The pen colour still has its initial
         // 1, which shows that the "lc" test was not reached.
         EXPECT_EQ(d.ZumenFile, u"le=x");
         EXPECT_EQ(A::w_Col(d), 1);
       }},
      {"axis angle", {u"hk 30.5"}, [](TJGdata& d) { EXPECT_EQ(d.Jikukaku, 30.5); }},
      {"axis angle needs a value", {u"hk"}, [](TJGdata& d) { EXPECT_EQ(d.Jikukaku, 0.0); }},
      {"group scales",
       {u"hs 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16.5"},
       [](TJGdata& d) {
         // Value g + 1 of the line lands in group g, counted from 0. The last value has a fraction
         // to show that scales are read as decimals.
         for (size_t g = 0; g < 15; ++g) EXPECT_EQ(d.LGrpScale[g], static_cast<double>(g + 1));
         EXPECT_EQ(d.LGrpScale[15], 16.5);
       }},
      {"group scales need 16 values",
       {u"hs 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2"},
       [](TJGdata& d) { EXPECT_EQ(d.LGrpScale[0], 1.0); }},
      {"sheet size",
       {u"hzs 420 297"},
       [](TJGdata& d) {
         EXPECT_EQ(d.ZumenXsize, 420.0);
         EXPECT_EQ(d.ZumenYsize, 297.0);
       }},
      {"sheet size needs two values",
       {u"hzs 420"},
       [](TJGdata& d) { EXPECT_EQ(d.ZumenXsize, 1189.0); }},
      {"text style tables",
       {u"hcw 1 2 3 4 5 6 7 8 9 10", u"hch 11 12 13 14 15 16 17 18 19 20",
        u"hcd 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1", u"hcc 1 2 3 4 5 6 7 8 9 10"},
       [](TJGdata& d) {
         // Style numbers start at 1, so the k-th value of each line belongs to Mojisyu[k], not
         // Mojisyu[k - 1]. The four lines fill different fields of the same ten styles.
         for (int k = 1; k <= 10; ++k) {
           const TJwwMojisyu& m = d.Mojisyu[static_cast<size_t>(k)];
           EXPECT_EQ(m.MjsW, k);
           EXPECT_EQ(m.MjsH, k + 10);
           EXPECT_DOUBLE_EQ(m.MjsD, k / 10.0);
           EXPECT_EQ(m.MjsC, k);
         }
       }},
      {"text style tables need ten values",
       {u"hcw 9 9 9 9 9 9 9 9 9", u"hcc 9 9 9 9 9 9 9 9 9"},
       [](TJGdata& d) {
         // A line with nine values is dropped as a whole. Style 1 keeps its initial width 3.0 and
         // colour 2 although a value for it was present.
         EXPECT_EQ(d.Mojisyu[1].MjsW, 3.0);
         EXPECT_EQ(d.Mojisyu[1].MjsC, 2);
       }},
      {"bz with any fields", {u"bz 1 2"}, [](TJGdata& d) { EXPECT_TRUE(d.Zusun); }},
      {"area",
       {u"hn 1 2 3 4"},
       [](TJGdata& d) {
         // With the keyword and four values the line has five fields and sets the area. No entity
         // is made from it.
         EXPECT_EQ(d.AreaX1, 1.0);
         EXPECT_EQ(d.AreaY2, 4.0);
         EXPECT_EQ(d.EntN, 0);
       }},
      {"hn with three values is a line",
       {u"hn 1 2 3"},
       [](TJGdata& d) {
         // Three values give four fields, which is too few for an area but exactly the shape of a
         // line entity. The keyword then stands where x1 is expected and reads as 0, so the line
         // runs from (0, 1) to (2, 3).
         EXPECT_EQ(d.AreaX1, 0.0);
         ASSERT_EQ(d.EntLineN, 1);
         const TJwwEntLine& l = d.EntLine[0];
         EXPECT_EQ(l.x1, 0.0);
         EXPECT_EQ(l.y1, 1.0);
         EXPECT_EQ(l.x2, 2.0);
         EXPECT_EQ(l.y2, 3.0);
       }},
      {"colour values",
       {u"hrgb 10 20 30 40 50 60 70 80"},
       [](TJGdata& d) {
         // Colours are numbered from 1: the first value goes to RGB[1]. Entry 9 shows that nothing
         // is written past the last value given.
         for (size_t k = 1; k <= 8; ++k) EXPECT_EQ(d.RGB[k], static_cast<int32_t>(k * 10));
         EXPECT_EQ(d.RGB[9], 0);
       }},
      {"colour values need eight",
       {u"hrgb 1 2 3 4 5 6 7"},
       [](TJGdata& d) { EXPECT_EQ(d.RGB[1], 0); }},
  });
}

TEST(ReaderSettings, ColourValuesBeyondTheTableAreIgnored) {
  std::u16string line = u"hrgb";
  // Builds 399 values after the keyword, 400 fields in all, so the value list runs on after the
  // highest entry checked below, 356.
  for (int k = 1; k <= 399; ++k) line += u" " + std::u16string(1, u'7');
  TJGdata d;
  A::ReadTempLine(d, line);
  EXPECT_EQ(d.RGB[1], 7);
  EXPECT_EQ(d.RGB[356], 7);
  // Entry 0 has no value in the line and stays 0, even when the line is longer than the table.
  EXPECT_EQ(d.RGB[0], 0);
}

// First line of each kind becomes the drawing's current attribute; later ones only the pen.
TEST(ReaderAttributes, FirstLineRule) {
  struct Case {
    const char* first;
    const char* second;
    // Pointer to the member that holds the drawing's own current value. With the two accessors
    // below, one loop body can test six attributes that differ only in their fields.
    int32_t TJGdata::*cur;
    int32_t& (*pen)(TJGdata&);
    // True while the drawing's current value still waits for its first line; the first line that
    // sets the value clears it.
    bool& (*flag)(TJGdata&);
    int32_t first_value, second_value;
  };
  // Group and layer are hexadecimal digits, hence "lyF" gives 15. The second value differs from
  // the first in every row, so a wrongly updated current value cannot go unnoticed.
  const Case cases[] = {
      {"lg3", "lg5", &TJGdata::CurLGrp, &A::w_LGrp, &A::w_FlgLGrp, 3, 5},
      {"ly2", "lyF", &TJGdata::CurLay, &A::w_Lay, &A::w_FlgLay, 2, 15},
      {"lc3", "lc7", &TJGdata::CurCol, &A::w_Col, &A::w_FlgCol, 3, 7},
      {"lt2", "lt9", &TJGdata::CurLtp, &A::w_Ltp, &A::w_FlgLtp, 2, 9},
      {"lw4", "lw1", &TJGdata::CurWid, &A::w_Wid, &A::w_FlgWid, 4, 1},
      {"cn5", "cn2", &TJGdata::CurMjs, &A::w_Mjs, &A::w_FlgMjs, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    TJGdata d;
    // Widens the ASCII keyword by copying its characters one by one. The fixed length 3 means that
    // a new row needs a first and a second line of exactly three characters.
    const std::u16string first(c.first, c.first + 3), second(c.second, c.second + 3);
    EXPECT_TRUE(c.flag(d));
    A::ReadTempLine(d, first);
    EXPECT_EQ(d.*c.cur, c.first_value);
    EXPECT_EQ(c.pen(d), c.first_value);
    EXPECT_FALSE(c.flag(d));
    A::ReadTempLine(d, second);
    // The second line moves the pen only; the drawing's current value stays with the first line of
    // its kind.
    EXPECT_EQ(d.*c.cur, c.first_value);
    EXPECT_EQ(c.pen(d), c.second_value);

    // A cleared flag (as after an attribute command) keeps the file from setting it.
    TJGdata e;
    c.flag(e) = false;
    // The initial value is read from the object rather than written out, because it need not be
    // the same for all six attributes.
    const int32_t before = e.*c.cur;
    A::ReadTempLine(e, second);
    EXPECT_EQ(e.*c.cur, before);
    EXPECT_EQ(c.pen(e), c.second_value);
  }
}

TEST(ReaderAttributes, GroupAndLayerDigits) {
  struct Case {
    std::u16string_view line;
    int32_t value;
  };
  // Only the one character after the keyword counts, as a hexadecimal digit in either case: "lg12"
  // gives 1 and "ly9z" gives 9. A character that is no such digit, or none at all, gives 0 and not
  // an error.
  const Case cases[] = {{u"lga", 10}, {u"lgA", 10}, {u"lg12", 1}, {u"lg", 0},   {u"lgg", 0},
                        {u"lg-1", 0}, {u"lgF", 15}, {u"lyB", 11}, {u"ly9z", 9}, {u"lyG", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
    TJGdata d;
    // Both start at 7, a value that no row expects, so an expected 0 proves that the line wrote 0
    // and did not just leave the pen alone.
    A::w_LGrp(d) = 7;
    A::w_Lay(d) = 7;
    A::ReadTempLine(d, c.line);
    // The second character of the line tells a group line from a layer line.
    EXPECT_EQ(c.line[1] == u'g' ? A::w_LGrp(d) : A::w_Lay(d), c.value);
  }
}

TEST(ReaderAttributes, ModalLines) {
  RunCases({
      {"group and layer status",
       {u"lg3 7", u"ly2 9", u"lg4", u"ly5"},
       [](TJGdata& d) {
         // The optional second field is the status of the group or layer just selected. Layer
         // tables are flat, at group * 16 + layer, so layer 2 of group 3 is entry 50.
         EXPECT_EQ(d.LGrpStat[3], 7);
         EXPECT_EQ(d.LayStat[3 * 16 + 2], 9);
         EXPECT_EQ(d.LGrpStat[4], 0);
         EXPECT_EQ(d.LayStat[4 * 16 + 5], 0);
       }},
      {"solid colour with colour 10",
       {u"lc10 255"},
       [](TJGdata& d) {
         // The second field is a solid colour only on an "lc10" line; the next case shows it
         // ignored after colour 3.
         EXPECT_EQ(A::w_Col(d), 10);
         EXPECT_EQ(A::w_SlCol(d), 255);
       }},
      {"a value after another colour is ignored",
       {u"lc3 255"},
       [](TJGdata& d) {
         EXPECT_EQ(A::w_Col(d), 3);
         EXPECT_EQ(A::w_SlCol(d), 0);
       }},
      {"width line marks widths as present", {u"lw0"}, [](TJGdata& d) { EXPECT_TRUE(d.WidF); }},
      {"no width line, no widths", {u"lt2"}, [](TJGdata& d) { EXPECT_FALSE(d.WidF); }},
      {"first style 0 with values",
       {u"cn0 4 5 0.5 6"},
       [](TJGdata& d) {
         // As the first style line, "cn0" with values fills the drawing's size, spacing and colour
         // as well as the pen's.
         EXPECT_EQ(d.CurMjs, 0);
         EXPECT_EQ(d.CurMjsW, 4.0);
         EXPECT_EQ(d.CurMjsH, 5.0);
         EXPECT_EQ(d.CurMjsD, 0.5);
         EXPECT_EQ(d.CurMjsC, 6);
         EXPECT_EQ(A::w_MjsW(d), 4.0);
         EXPECT_EQ(A::w_MjsC(d), 6);
       }},
      {"first style 0 without values, then with",
       {u"cn0", u"cn0 4 5 0.5 6"},
       [](TJGdata& d) {
         // The bare "cn0" has already used up the first-line flag. The values of the second line
         // therefore reach only the pen, and the drawing keeps its initial width 2.0 and colour 1.
         EXPECT_EQ(d.CurMjs, 0);
         EXPECT_FALSE(A::w_FlgMjs(d));
         EXPECT_EQ(d.CurMjsW, 2.0);
         EXPECT_EQ(d.CurMjsC, 1);
         EXPECT_EQ(A::w_MjsW(d), 4.0);
         EXPECT_EQ(A::w_MjsH(d), 5.0);
       }},
      {"another style keeps the free style's values",
       {u"cn0 4 5 0.5 6", u"cn3 9 9 9 9"},
       [](TJGdata& d) {
         // Values after a style other than 0 are not read. The pen still holds width 4.0 from the
         // "cn0" line, ready for a later return to the free style.
         EXPECT_EQ(A::w_Mjs(d), 3);
         EXPECT_EQ(A::w_MjsW(d), 4.0);
       }},
      {"text value", {u"cc3"}, [](TJGdata& d) { EXPECT_EQ(A::w_Mbs(d), 3); }},
      {"text value 8", {u"cc8"}, [](TJGdata& d) { EXPECT_EQ(A::w_Mbs(d), 8); }},
      {"text value 9 reads as 0", {u"cc5", u"cc9"}, [](TJGdata& d) { EXPECT_EQ(A::w_Mbs(d), 0); }},
      {"text value: only one character", {u"cc12"}, [](TJGdata& d) { EXPECT_EQ(A::w_Mbs(d), 1); }},
      {"text value without a digit",
       {u"cc5", u"cc"},
       [](TJGdata& d) { EXPECT_EQ(A::w_Mbs(d), 0); }},
      {"font written by the tool",
       {u"cn\"$ＭＳ 明朝  bold"},
       [](TJGdata& d) {
         // The double quote before the dollar sign makes the rest of the line one string, so both
         // blanks before the last word survive.
         EXPECT_EQ(d.CurFont, u"ＭＳ 明朝  bold");
         EXPECT_EQ(A::w_Font(d), u"ＭＳ 明朝  bold");
         // A font line is not a style line: the style stays 1 and its first-line flag stays set
         // for a real "cn" line.
         EXPECT_EQ(A::w_Mjs(d), 1);
         EXPECT_TRUE(A::w_FlgMjs(d));
       }},
      {"font without quote ends at the blank",
       {u"cn$Arial Bold"},
       [](TJGdata& d) { EXPECT_EQ(d.CurFont, u"Arial"); }},
      {"empty font name leaves the drawing's font for the next",
       {u"cn$", u"cn$Arial", u"cn$Mono"},
       [](TJGdata& d) {
         // An empty name does not count as the first font. The next named font becomes the
         // drawing's, and the one after that changes only the pen.
         EXPECT_EQ(d.CurFont, u"Arial");
         EXPECT_EQ(A::w_Font(d), u"Mono");
       }},
      {"attribute bits, repeated ones count once",
       {u"z1", u"z1", u"z3", u"z5 x"},
       [](TJGdata& d) { EXPECT_EQ(A::w_Attr(d), 1 + 4 + 16); }},
      {"z1 with four fields is a bit, not a line",
       {u"z1 1 2 3"},
       [](TJGdata& d) {
         // The line has four fields and would pass as a line entity if the test for attribute bits
         // did not come first.
         EXPECT_EQ(A::w_Attr(d), 1);
         EXPECT_EQ(d.EntN, 0);
       }},
      {"z6 and z12 are no bits", {u"z6", u"z12"}, [](TJGdata& d) { EXPECT_EQ(A::w_Attr(d), 0); }},
      {"point colour", {u"pn5"}, [](TJGdata& d) { EXPECT_EQ(A::w_PtCol(d), 5); }},
      {"polyline start",
       {u"msg", u"pl", u"pl"},
       [](TJGdata& d) {
         // Each "pl" takes a new number, even when a polyline is already open, so two in a row
         // give 2. It also closes the dimension begun by "msg"; the two sequences exclude each
         // other.
         EXPECT_EQ(A::w_CrvNo(d), 2);
         EXPECT_TRUE(A::w_CrvFl(d));
         EXPECT_FALSE(A::w_DimFl(d));
       }},
      {"dimension start",
       {u"pl", u"msg"},
       [](TJGdata& d) {
         // Starting a dimension closes the polyline but does not take back its number, so the
         // counter stays at 1.
         EXPECT_EQ(A::w_CrvNo(d), 1);
         EXPECT_FALSE(A::w_CrvFl(d));
         EXPECT_TRUE(A::w_DimFl(d));
       }},
      {"end of sequence",
       {u"pl", u"msg", u"#"},
       [](TJGdata& d) {
         EXPECT_FALSE(A::w_CrvFl(d));
         EXPECT_FALSE(A::w_DimFl(d));
       }},
  });
}

TEST(ReaderAttributes, KeywordOrderTraps) {
  RunCases({
      {"lgn is a name, not group n",
       {u"lg2", u"lgnWalls"},
       [](TJGdata& d) {
         // The test for "lgn" has to come before the one for "lg". Otherwise "n" would be read as
         // a bad digit, select group 0 and lose the name.
         EXPECT_EQ(A::w_LGrp(d), 2);
         EXPECT_EQ(d.LGrpName[2], u"Walls");
       }},
      {"lgn before any group line leaves the flag set",
       {u"lgnX"},
       [](TJGdata& d) {
         // The name goes to the pen's initial group 0. Naming a group does not count as selecting
         // one, so the next "lg" line still sets the drawing's group.
         EXPECT_TRUE(A::w_FlgLGrp(d));
         EXPECT_EQ(d.LGrpName[0], u"X");
       }},
      {"lyn is a name, not layer n", {u"lyn"}, [](TJGdata& d) { EXPECT_TRUE(A::w_FlgLay(d)); }},
      {"cn$ is a font, not a style",
       {u"cn$Arial"},
       [](TJGdata& d) {
         EXPECT_TRUE(A::w_FlgMjs(d));
         EXPECT_EQ(A::w_Mjs(d), 1);
       }},
      {"hhp is no numbered point",
       {u"hhp5 1 2"},
       [](TJGdata& d) {
         // The number after "hhp" is kept for the next entity. The line must not be taken for
         // "hp", which would store a point from the two values after it.
         EXPECT_EQ(d.IPointN, 0);
         EXPECT_EQ(A::w_IPNo(d), 5);
       }},
      {"hp with too few values is nothing",
       {u"hp5 1"},
       [](TJGdata& d) {
         // Without both coordinates the line is dropped, and its number does not leak into the one
         // meant for the next entity either.
         EXPECT_EQ(d.IPointN, 0);
         EXPECT_EQ(A::w_IPNo(d), 0);
       }},
      {"keywords with four fields become lines",
       {u"hk 1 2 3", u"cs 1 2 3", u"pt 1 2 3", u"sl 1 2 3", u"msgx 1 2 3", u"hcw 1 2 3",
        u"hrgb 1 2 3", u"hn 1 2 3"},
       [](TJGdata& d) {
         // Eight lines were read but "hk" keeps its own, which leaves seven. The others match
         // their keyword only with a different field count and fall through to the four-field
         // rule.
         EXPECT_EQ(d.EntLineN, 7);
         EXPECT_EQ(d.EntN, 7);
         EXPECT_EQ(d.Jikukaku, 1.0);  // "hk" takes any N >= 2
       }},
      {"keywords that are modal lines never become lines",
       {u"lg1 2 3 4", u"pl 1 2 3", u"# 1 2 3", u"msg 1 2 3", u"bz 1 2 3", u"pn1 2 3 4",
        u"cc1 2 3 4"},
       [](TJGdata& d) { EXPECT_EQ(d.EntLineN, 0); }},
      {"comment lines are read as nothing, whatever their words",
       {u"h#three words here", u"h#tidy: 6 entities deleted", u"h#layer 0-0: 6 entities", u"h#",
        u"  h#indented 1 2 3", u"h#file=C:\\x 1 2 3", u"h#lc3", u"h#ci 0 0 1"},
       [](TJGdata& d) {
         // Some of these lines have four fields, hold "file=" or continue with a keyword. Nothing
         // coming from them shows that the comment test precedes all of those.
         EXPECT_EQ(d.EntN, 0);
         EXPECT_EQ(EntityCount(d), 0);
         EXPECT_EQ(d.ZumenFile, u"");
         EXPECT_EQ(A::w_Col(d), 1);
       }},
      {"a comment leaves a polyline open and the next entity's bits and number",
       {u"pl", u"1 2 3 4", u"z1", u"hhp5", u"h#a comment of words", u"5 6 7 8"},
       [](TJGdata& d) {
         // The second segment still has curve number 1, and the bit and point number set before
         // the comment reach it. A comment must therefore return before any state is cleared.
         ASSERT_EQ(d.EntLineN, 2);
         EXPECT_EQ(d.EntLine[1].CrvNo, 1);
         EXPECT_EQ(d.EntLine[1].att.Attr, 1);
         EXPECT_EQ(d.EntLine[1].att.IPNo, 5);
         EXPECT_TRUE(A::w_CrvFl(d));
       }},
      {"a comment inside a dimension leaves its line waiting for the text",
       {u"msg", u"0 0 10 0", u"h#the dimension's text follows", u"cs 5 1 1 0 \"10"},
       [](TJGdata& d) {
         // The dimension line is held back until its text arrives, so it does not show up in the
         // list of lines, and the comment in between does not release it.
         EXPECT_EQ(d.EntLineN, 0);
         ASSERT_EQ(d.EntDimN, 1);
         EXPECT_EQ(d.EntDim[0].lin.x2, 10.0);
         EXPECT_EQ(d.EntDim[0].txt.st, u"10");
       }},
      {"only a field 0 that begins with h# is a comment",
       {u"xh# 1 2 3", u"H# 1 2 3", u"h 1 2 3", u"1 h# 2 3"},
       [](TJGdata& d) { EXPECT_EQ(d.EntLineN, 4); }},
  });
}

// A name is put together again from the blank-separated fields, with one blank between them. Runs
// of blanks shrink to one that way, and a trailing blank adds an empty field and stays as one
// blank. A double quote keeps the rest of the line as it is.
TEST(ReaderAttributes, Names) {
  RunCases({
      {"words joined by one blank",
       {u"lg2", u"lgnWalls   north  wing"},
       [](TJGdata& d) { EXPECT_EQ(d.LGrpName[2], u"Walls north wing"); }},
      {"trailing blank joins an empty field",
       {u"lgnA "},
       [](TJGdata& d) { EXPECT_EQ(d.LGrpName[0], u"A "); }},
      {"a double quote keeps the blanks",
       {u"lgn\"A   B"},
       [](TJGdata& d) { EXPECT_EQ(d.LGrpName[0], u"A   B"); }},
      {"name starting with a blank",
       {u"lgn a"},
       [](TJGdata& d) { EXPECT_EQ(d.LGrpName[0], u" a"); }},
      {"layer name of the last group and layer",
       {u"lg2", u"ly3", u"lynDoors 1", u"ly4", u"lg5"},
       [](TJGdata& d) {
         // The name belongs to the group and layer selected when its line is read: group 2, layer
         // 3, entry 35. The later "ly4" and "lg5" do not move or copy it.
         EXPECT_EQ(d.LayName[2 * 16 + 3], u"Doors 1");
         EXPECT_EQ(d.LayName[5 * 16 + 4], u"");
       }},
  });
}

TEST(ReaderAttributes, NumberedPoints) {
  struct Case {
    std::u16string_view line;
    int32_t number;  // 0: nothing stored
    // Expected form of the point, from what follows the number: nothing 0, "-" 1, "ln" 2, "ci" 3,
    // "ch" 4.
    int32_t sta;
  };
  // Numbers 1 to 99 are valid. Zero, negative, larger, overflowing and missing numbers store
  // nothing. "ch" is tested before "ln", so "hp5chln" gives 4.
  const Case cases[] = {
      {u"hp5 1.5 2.5", 5, 0},   {u"hp5- 1.5 2.5", 5, 1},    {u"hp5ln 1.5 2.5", 5, 2},
      {u"hp5ci 1.5 2.5", 5, 3}, {u"hp5ch 1.5 2.5", 5, 4},   {u"hp99 1.5 2.5", 99, 0},
      {u"hp1 1.5 2.5", 1, 0},   {u"hp5chln 1.5 2.5", 5, 4}, {u"hp0 1 2", 0, 0},
      {u"hp100 1 2", 0, 0},     {u"hp-1 1 2", 0, 0},        {u"hp99999999999 1 2", 0, 0},
      {u"hpx 1 2", 0, 0},       {u"hp 1 2", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
    TJGdata d;
    A::ReadTempLine(d, c.line);
    if (c.number == 0) {
      EXPECT_EQ(d.IPointN, 0);
      // The whole table is searched, so a misread number would be caught in whatever entry it
      // ended up.
      for (const TJwwIndPoint& p : d.IPoints) EXPECT_FALSE(p.flg);
      continue;
    }
    EXPECT_EQ(d.IPointN, 1);
    const TJwwIndPoint& p = d.IPoints[static_cast<size_t>(c.number)];
    EXPECT_TRUE(p.flg);
    EXPECT_EQ(p.x, 1.5);
    EXPECT_EQ(p.y, 2.5);
    EXPECT_EQ(p.sta, c.sta);
  }
}

TEST(ReaderAttributes, NumberedPointGivenTwiceCountsTwice) {
  TJGdata d;
  Read(d, {u"hp7 1 2", u"hp7ln 3 4"});
  // The count goes up with each accepted line, not with each new number. It can thus be larger
  // than the number of set entries, while the entry holds the last line's values.
  EXPECT_EQ(d.IPointN, 2);
  EXPECT_EQ(d.IPoints[7].x, 3.0);
  EXPECT_EQ(d.IPoints[7].sta, 2);
}

TEST(ReaderAttributes, PointNumberOfTheNextEntity) {
  struct Case {
    std::u16string_view line;
    int32_t ipno;
  };
  // Letters after the number are dropped and a missing number gives 0. A dollar sign starts a
  // hexadecimal number: 1F is 1 * 16 + 15 = 31.
  const Case cases[] = {{u"hhp7", 7},     {u"hhp7ci", 7}, {u"hhp12ln", 12}, {u"hhp4ch", 4},
                        {u"hhp3chln", 3}, {u"hhp", 0},    {u"hhpx", 0},     {u"hhp$1F", 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
    TJGdata d;
    A::ReadTempLine(d, c.line);
    EXPECT_EQ(A::w_IPNo(d), c.ipno);
  }
}

// ---- Entity lines ----

TEST(ReaderEntities, FieldsOfEachKind) {
  // The keyword and the exact field count decide together. A trailing blank adds an empty field:
  // "ci 1 2 3 " has five, neither the four of a circle nor the eight or more of an arc, and is
  // dropped.
  RunCases({
      {"circle",
       {u"ci 1 2 3"},
       [](TJGdata& d) {
         ASSERT_EQ(d.EntCircN, 1);
         EXPECT_EQ(d.EntCirc[0].cx, 1.0);
         EXPECT_EQ(d.EntCirc[0].cy, 2.0);
         EXPECT_EQ(d.EntCirc[0].cr, 3.0);
         EXPECT_EQ(d.EntNo[0].yn, Code(K::Circle));
       }},
      {"circle with a trailing blank is nothing",
       {u"ci 1 2 3 "},
       [](TJGdata& d) { EXPECT_EQ(d.EntN, 0); }},
      {"circle of radius 0 is stored", {u"ci 1 2 0"}, [](TJGdata& d) { EXPECT_EQ(d.EntCircN, 1); }},
      {"arc",
       {u"ci 1 2 3 10 20 0.5 30"},
       [](TJGdata& d) {
         ASSERT_EQ(d.EntArcN, 1);
         const TJwwEntArc& a = d.EntArc[0];
         EXPECT_EQ(a.cx, 1.0);
         EXPECT_EQ(a.cr, 3.0);
         EXPECT_EQ(a.sa, 10.0);
         EXPECT_EQ(a.ea, 20.0);
         EXPECT_EQ(a.he, 0.5);
         EXPECT_EQ(a.ka, 30.0);
         EXPECT_EQ(d.EntNo[0].yn, Code(K::Arc));
       }},
      {"arc with extra fields",
       {u"ci 1 2 3 10 20 0.5 30 x"},
       [](TJGdata& d) { EXPECT_EQ(d.EntArcN, 1); }},
      {"ci with five to seven fields is nothing",
       {u"ci 1 2 3 4", u"ci 1 2 3 4 5", u"ci 1 2 3 4 5 6"},
       [](TJGdata& d) { EXPECT_EQ(d.EntN, 0); }},
      {"point takes the point colour",
       {u"pn5", u"lc3", u"pt 1 2"},
       [](TJGdata& d) {
         // A point takes the "pn" colour and not the "lc" colour, although "lc3" came later. The
         // next case has them the other way round, so the order plays no part.
         ASSERT_EQ(d.EntPntN, 1);
         EXPECT_EQ(d.EntPnt[0].att.Col, 5);
         EXPECT_EQ(d.EntPnt[0].px, 1.0);
         EXPECT_EQ(d.EntPnt[0].py, 2.0);
         EXPECT_EQ(d.EntNo[0].yn, Code(K::Point));
       }},
      {"mark takes the point colour",
       {u"lc3", u"pn6", u"pt 1 2 3 45 7"},
       [](TJGdata& d) {
         ASSERT_EQ(d.EntMarkN, 1);
         const TJwwEntMark& m = d.EntMark[0];
         EXPECT_EQ(m.att.Col, 6);
         EXPECT_EQ(m.bai, 3.0);
         EXPECT_EQ(m.ang, 45.0);
         EXPECT_EQ(m.cod, 7);
         EXPECT_EQ(d.EntNo[0].yn, Code(K::Mark));
       }},
      {"pt with four fields is nothing", {u"pt 1 2 3 4"}, [](TJGdata& d) { EXPECT_EQ(d.EntN, 0); }},
      {"block name with blanks needs a quote",
       {u"BL 1 2 my block", u"BL 3 4 \"my  block"},
       [](TJGdata& d) {
         // Without a quote the name is one field and ends at the blank. With a quote it takes the
         // rest of the line, double blanks included.
         ASSERT_EQ(d.EntBlkN, 2);
         EXPECT_EQ(d.EntBlk[0].nam, u"my");
         EXPECT_EQ(d.EntBlk[1].nam, u"my  block");
         EXPECT_EQ(d.EntBlk[1].px, 3.0);
         EXPECT_EQ(d.EntNo[1].yn, Code(K::Block));
       }},
      {"circular solids",
       {u"lc10 255", u"sc 1 2 3 4 5 6 7 8", u"se 1 2 3 4 5 6 7 9", u"so 1 2 3 4 5 6 7 8.5",
        u"sg 1 2 3 4 5 6 7 9.5"},
       [](TJGdata& d) {
         // The letter after "s" picks one of four lists with nearly the same layout. For "sc" and
         // "se" the eighth value is a whole number in fl, for "so" and "sg" a decimal in ri.
         ASSERT_EQ(d.EntSldCN, 1);
         ASSERT_EQ(d.EntSldEN, 1);
         ASSERT_EQ(d.EntSldON, 1);
         ASSERT_EQ(d.EntSldGN, 1);
         const TJwwEntSldC& c = d.EntSldC[0];
         EXPECT_EQ(c.Color, 255);
         EXPECT_EQ(c.att.Col, 10);
         EXPECT_EQ(c.cx, 1.0);
         EXPECT_EQ(c.he, 4.0);
         EXPECT_EQ(c.ka, 5.0);
         EXPECT_EQ(c.sa, 6.0);
         EXPECT_EQ(c.da, 7.0);
         EXPECT_EQ(c.fl, 8);
         EXPECT_EQ(d.EntSldE[0].fl, 9);
         EXPECT_EQ(d.EntSldO[0].ri, 8.5);
         EXPECT_EQ(d.EntSldG[0].ri, 9.5);
         EXPECT_EQ(d.EntSldG[0].Color, 255);
         const int32_t kinds[] = {Code(K::SolidC), Code(K::SolidE), Code(K::SolidO),
                                  Code(K::SolidG)};
         // The index lists entities in the order they were read, whatever list their records went
         // to.
         for (int i = 0; i < 4; ++i) EXPECT_EQ(d.EntNo[static_cast<size_t>(i)].yn, kinds[i]);
       }},
      {"circular solids need eight values",
       {u"sc 1 2 3 4 5 6 7", u"so 1 2 3 4 5 6 7"},
       [](TJGdata& d) { EXPECT_EQ(d.EntN, 0); }},
      {"four-field line with any first field",
       {u"1 2 3 4", u"foo 1 2 3"},
       [](TJGdata& d) {
         ASSERT_EQ(d.EntLineN, 2);
         EXPECT_EQ(d.EntLine[0].x2, 3.0);
         EXPECT_EQ(d.EntLine[0].y2, 4.0);
         // A first field that is no number reads as 0, so "foo 1 2 3" becomes a line from (0, 1)
         // to (2, 3).
         EXPECT_EQ(d.EntLine[1].x1, 0.0);
         EXPECT_EQ(d.EntLine[1].y1, 1.0);
       }},
      {"pen attributes go into the record",
       {u"lg3", u"ly4", u"lc5", u"lt6", u"lw7", u"1 2 3 4"},
       [](TJGdata& d) {
         // The record keeps the pen as it was when the entity line was read.
         const TJwwEntAttr& a = d.EntLine[0].att;
         EXPECT_EQ(a.LGrp, 3);
         EXPECT_EQ(a.Lay, 4);
         EXPECT_EQ(a.Col, 5);
         EXPECT_EQ(a.Ltp, 6);
         EXPECT_EQ(a.Wid, 7);
       }},
      {"index order across kinds",
       {u"1 2 3 4", u"ci 0 0 1", u"1 2 3 4"},
       [](TJGdata& d) {
         // An index entry holds the kind in yn and the position within that kind's own list in no.
         // The third entity is thus line number 1, not 2.
         ASSERT_EQ(d.EntN, 3);
         EXPECT_EQ(d.EntNo[0].yn, Code(K::Line));
         EXPECT_EQ(d.EntNo[0].no, 0);
         EXPECT_EQ(d.EntNo[1].yn, Code(K::Circle));
         EXPECT_EQ(d.EntNo[1].no, 0);
         EXPECT_EQ(d.EntNo[2].yn, Code(K::Line));
         EXPECT_EQ(d.EntNo[2].no, 1);
       }},
  });
}

TEST(ReaderEntities, TextKindsAndStyles) {
  // The order matters: the position of a keyword here is the number stored in the text record,
  // from "ch" 0 to "c2" 9. The dimension tests rely on "cs" being 2.
  const std::u16string_view keywords[] = {u"ch", u"cv", u"cs", u"cr", u"co",
                                          u"cp", u"ct", u"ck", u"cz", u"c2"};
  TJGdata d;
  for (std::u16string_view k : keywords) {
    A::ReadTempLine(d, std::u16string(k) + u" 1 2 3 4 \"t");
  }
  ASSERT_EQ(d.EntTextN, 10);
  for (int32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(d.EntText[static_cast<size_t>(i)].no, i);
    EXPECT_EQ(d.EntNo[static_cast<size_t>(i)].yn, Code(K::Text));
  }
  const TJwwEntText& t = d.EntText[0];
  EXPECT_EQ(t.x1, 1.0);
  EXPECT_EQ(t.y1, 2.0);
  EXPECT_EQ(t.x2, 3.0);
  EXPECT_EQ(t.y2, 4.0);
  EXPECT_EQ(t.st, u"t");
  // The font a text gets when no font line came before it.
  EXPECT_EQ(t.fo, u"<ＭＳ ゴシック>");
}

TEST(ReaderEntities, TextTakesStyleValueAndFont) {
  RunCases({
      {"table style: size and colour of the style",
       {u"hcw 1 2 3 4 5 6 7 8 9 10", u"hcc 11 12 13 14 15 16 17 18 19 20", u"lc5", u"cn3", u"cc4",
        u"cn$Mono", u"ch 0 0 1 0 \"a"},
       [](TJGdata& d) {
         // Style 3 supplies width 3 and colour 13, the third values of the two tables, and the
         // style's colour wins over the pen's 5. No height table was read, so the height is the
         // style's initial 3.0.
         const TJwwEntText& t = d.EntText[0];
         EXPECT_EQ(t.cn, 3);
         EXPECT_EQ(t.mw, 3.0);
         EXPECT_EQ(t.mh, 3.0);
         EXPECT_EQ(t.att.Col, 13);
         EXPECT_EQ(t.cc, 4);
         EXPECT_EQ(t.fo, u"Mono");
       }},
      {"free style: the pen's own values",
       {u"lc5", u"cn0 4 5 0.5 6", u"ch 0 0 1 0 \"a"},
       [](TJGdata& d) {
         // Style 0 has no table entry, so size, spacing and colour come from the "cn0" line. Its
         // colour 6 also wins over the pen colour 5 set by "lc5".
         const TJwwEntText& t = d.EntText[0];
         EXPECT_EQ(t.cn, 0);
         EXPECT_EQ(t.mw, 4.0);
         EXPECT_EQ(t.mh, 5.0);
         EXPECT_EQ(t.md, 0.5);
         EXPECT_EQ(t.att.Col, 6);
       }},
      {"style outside 1..10 is free",
       {u"cn11", u"ch 0 0 1 0 \"a"},
       [](TJGdata& d) {
         // A style without a table entry is treated like style 0. As no "cn0" line came before,
         // the pen's initial width 2.0 and colour 1 apply.
         EXPECT_EQ(d.EntText[0].mw, 2.0);
         EXPECT_EQ(d.EntText[0].att.Col, 1);
       }},
      {"string keeps trailing blanks and inner quotes",
       {u"ch 0 0 1 0 \"a \"b\" = c  "},
       [](TJGdata& d) { EXPECT_EQ(d.EntText[0].st, u"a \"b\" = c  "); }},
      {"string without quote is field 5 only",
       {u"ch 0 0 1 0 hello world"},
       [](TJGdata& d) { EXPECT_EQ(d.EntText[0].st, u"hello"); }},
      {"empty string and vector (0, 0) are stored",
       {u"ch 0 0 0 0 \""},
       [](TJGdata& d) {
         // A text with no characters and no direction still makes a record; neither is a reason to
         // drop the line.
         ASSERT_EQ(d.EntTextN, 1);
         EXPECT_EQ(d.EntText[0].st, u"");
       }},
      {"text with five fields is nothing",
       {u"ch 0 0 1 0"},
       [](TJGdata& d) { EXPECT_EQ(d.EntN, 0); }},
      {"quote right after a number is no text",
       {u"ch 0 0 1 0\"abc"},
       [](TJGdata& d) { EXPECT_EQ(d.EntN, 0); }},
  });
}

TEST(ReaderEntities, AttributeBitsAndPointNumberLastOneEntity) {
  TJGdata d;
  // Bits and number are set before the entity they belong to. The first entity after them takes
  // both and clears them, so the second circle and the second line get 0.
  Read(d, {u"z1", u"hhp7ci", u"ci 0 0 1", u"ci 0 0 2", u"z2", u"hhp3", u"1 2 3 4", u"1 2 3 4"});
  EXPECT_EQ(d.EntCirc[0].att.Attr, 1);
  EXPECT_EQ(d.EntCirc[0].att.IPNo, 7);
  EXPECT_EQ(d.EntCirc[1].att.Attr, 0);
  EXPECT_EQ(d.EntCirc[1].att.IPNo, 0);
  EXPECT_EQ(d.EntLine[0].att.Attr, 2);
  EXPECT_EQ(d.EntLine[0].att.IPNo, 3);
  EXPECT_EQ(d.EntLine[1].att.Attr, 0);
  EXPECT_EQ(d.EntLine[1].att.IPNo, 0);
  EXPECT_EQ(A::w_Attr(d), 0);
  EXPECT_EQ(A::w_IPNo(d), 0);
}

// ---- Polylines ----

std::vector<int32_t> CurveNumbers(const TJGdata& d) {
  std::vector<int32_t> out;
  // Goes by the count and not by the size of the list, which grows in blocks and holds unused
  // records after the last line.
  for (int32_t i = 0; i < d.EntLineN; ++i) out.push_back(d.EntLine[static_cast<size_t>(i)].CrvNo);
  return out;
}

TEST(ReaderPolylines, SegmentsShareTheirNumber) {
  TJGdata d;
  // Lines outside a polyline get 0 and each "pl" starts the next number. The lines "z1" and "hhp4"
  // stand inside the second polyline without closing it, and its last segment carries them.
  Read(d, {u"1 1 2 2", u"pl", u"0 0 1 0", u"1 0 1 1", u"1 1 0 1", u"#", u"5 5 6 6", u"pl",
           u"0 0 2 0", u"z1", u"hhp4", u"2 0 2 2"});
  EXPECT_EQ(CurveNumbers(d), (std::vector<int32_t>{0, 1, 1, 1, 0, 2, 2}));
  EXPECT_EQ(d.EntLine[6].att.Attr, 1);
  EXPECT_EQ(d.EntLine[6].att.IPNo, 4);
}

TEST(ReaderPolylines, LinesThatEndAPolyline) {
  const std::u16string_view enders[] = {
      u"lg1",
      u"ly1",
      u"lc3",
      u"lt2",
      u"lw1",
      u"cn$X",
      u"cn2",
      u"cc1",
      u"pn3",
      u"#",
      u"ci 0 0 1",
      u"ci 0 0 1 0 90 1 0",
      u"ch 0 0 1 0 \"a",
      u"pt 0 0",
      u"pt 0 0 1 0 1",
      u"BL 0 0 b",
      u"sl 0 0 1 1",
      u"sc 1 1 1 1 0 0 360 0",
  };
  for (std::u16string_view ender : enders) {
    SCOPED_TRACE(std::string(ender.begin(), ender.end()));
    TJGdata d;
    Read(d, {u"pl", u"0 0 1 0", ender, u"1 0 1 1"});
    // The second segment has number 0, so the line between closed the polyline. Exactly two
    // numbers also prove that it was not stored as a line itself, though "ci 0 0 1" has four
    // fields.
    EXPECT_EQ(CurveNumbers(d), (std::vector<int32_t>{1, 0}));
  }
  // These leave the polyline open.
  const std::u16string_view others[] = {u"z1",   u"hhp3",       u"lgnX", u"lynX",   u"hp1 0 0",
                                        u"hk 1", u"hn 0 0 1 1", u"bz",   u"file=x", u"garbage"};
  for (std::u16string_view other : others) {
    SCOPED_TRACE(std::string(other.begin(), other.end()));
    TJGdata d;
    Read(d, {u"pl", u"0 0 1 0", other, u"1 0 1 1"});
    // Names, settings, numbered points, bits and unknown words do not touch the open polyline.
    // None of them may add a line either, or there would be three numbers.
    EXPECT_EQ(CurveNumbers(d), (std::vector<int32_t>{1, 1}));
  }
}

TEST(ReaderPolylines, DimensionStartEndsAPolyline) {
  TJGdata d;
  Read(d, {u"pl", u"0 0 1 0", u"msg", u"1 0 1 1", u"#", u"2 2 3 3"});
  // The line after "msg" goes to the pending dimension line instead of the list. Only the first
  // segment and the one after "#" are stored, and the latter belongs to no polyline.
  EXPECT_EQ(CurveNumbers(d), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(d.EntSunLine.x1, 1.0);
}

// ---- Dimensions ----

TEST(ReaderDimensions, LineAndTextMakeOneDimension) {
  TJGdata d;
  // Attributes change between the two lines to show when each part takes them: the dimension line
  // at its own line, with colour 3, the dimension as a whole at the text, with colour 5.
  Read(d, {u"lc3", u"lt2", u"msg", u"1 2 3 4", u"lc5", u"cs 5 6 1 0 \"100.5"});
  ASSERT_EQ(d.EntDimN, 1);
  EXPECT_EQ(d.EntN, 1);
  // Both parts live inside the dimension record. Neither is in the list of its own kind, and the
  // index has one entry for the whole.
  EXPECT_EQ(d.EntLineN, 0);
  EXPECT_EQ(d.EntTextN, 0);
  EXPECT_EQ(d.EntNo[0].yn, Code(K::Dim));
  EXPECT_EQ(d.EntNo[0].no, 0);
  const TJwwEntDim& m = d.EntDim[0];
  EXPECT_EQ(m.att.Col, 5);
  EXPECT_EQ(m.lin.att.Col, 3);
  EXPECT_EQ(m.lin.att.Ltp, 2);
  EXPECT_EQ(m.lin.CrvNo, 0);
  EXPECT_EQ(m.lin.x1, 1.0);
  EXPECT_EQ(m.lin.y2, 4.0);
  EXPECT_EQ(m.txt.no, 2);
  EXPECT_EQ(m.txt.st, u"100.5");
  EXPECT_EQ(m.txt.x1, 5.0);
  EXPECT_EQ(m.txt.att.Col, 2);  // the colour of style 1
  EXPECT_EQ(m.txt.att.Ltp, 2);
  EXPECT_FALSE(A::w_DimFl(d));
}

TEST(ReaderDimensions, Sequences) {
  RunCases({
      {"no dimension line: the default pending line",
       {u"msg", u"cs 5 6 1 0 \"x"},
       [](TJGdata& d) {
         // The text completes the dimension even when no line came after "msg"; the pending line
         // then still has its initial values.
         ASSERT_EQ(d.EntDimN, 1);
         const TJwwEntLine& l = d.EntDim[0].lin;
         EXPECT_EQ(l.x1, 0.0);
         EXPECT_EQ(l.x2, 1.0);
         EXPECT_EQ(l.att.Col, 1);
         EXPECT_EQ(l.att.Ltp, 1);
       }},
      {"a second dimension line replaces the first",
       {u"msg", u"1 2 3 4", u"5 6 7 8", u"cs 0 0 1 0 \"x"},
       [](TJGdata& d) {
         // There is one pending line only. A further four-field line overwrites it and does not
         // end up among the ordinary lines.
         EXPECT_EQ(d.EntDim[0].lin.x1, 5.0);
         EXPECT_EQ(d.EntLineN, 0);
       }},
      {"another text keyword ends the sequence",
       {u"msg", u"1 2 3 4", u"ch 0 0 1 0 \"a", u"cs 0 0 1 0 \"b"},
       [](TJGdata& d) {
         // Only "cs" can complete a dimension. "ch" closes the sequence and is stored as plain
         // text, and so is the "cs" line after it.
         EXPECT_EQ(d.EntDimN, 0);
         ASSERT_EQ(d.EntTextN, 2);
         EXPECT_EQ(d.EntText[1].no, 2);
       }},
      {"an entity ends the sequence",
       {u"msg", u"1 2 3 4", u"ci 0 0 1", u"cs 0 0 1 0 \"b"},
       [](TJGdata& d) {
         EXPECT_EQ(d.EntDimN, 0);
         EXPECT_EQ(d.EntTextN, 1);
       }},
      {"# ends the sequence",
       {u"msg", u"1 2 3 4", u"#", u"cs 0 0 1 0 \"b"},
       [](TJGdata& d) { EXPECT_EQ(d.EntDimN, 0); }},
      {"pl ends the sequence and starts a polyline",
       {u"msg", u"pl", u"1 2 3 4"},
       [](TJGdata& d) {
         // After "pl" a four-field line is a polyline segment again, not a dimension line.
         ASSERT_EQ(d.EntLineN, 1);
         EXPECT_EQ(d.EntLine[0].CrvNo, 1);
       }},
      {"an attribute line keeps the sequence",
       {u"msg", u"1 2 3 4", u"lc4", u"z1", u"cs 0 0 1 0 \"b"},
       [](TJGdata& d) {
         // Unlike an open polyline, an open dimension survives attribute lines. The bit set after
         // the dimension line goes to the dimension and not to its line.
         ASSERT_EQ(d.EntDimN, 1);
         EXPECT_EQ(d.EntDim[0].att.Col, 4);
         EXPECT_EQ(d.EntDim[0].att.Attr, 1);
         EXPECT_EQ(d.EntDim[0].lin.att.Attr, 0);
       }},
      {"an unfinished sequence leaves its line for the next dimension",
       {u"msg", u"1 2 3 4", u"ci 0 0 1", u"msg", u"cs 0 0 1 0 \"b"},
       [](TJGdata& d) {
         // Neither the end of a sequence nor a new "msg" resets the pending line, so the dimension
         // takes the one left by the earlier sequence. It stays there even after it has been used.
         ASSERT_EQ(d.EntDimN, 1);
         EXPECT_EQ(d.EntDim[0].lin.x1, 1.0);
         EXPECT_EQ(d.EntSunLine.x1, 1.0);
       }},
      {"dimension line clears the bits",
       {u"msg", u"z2", u"hhp5", u"1 2 3 4"},
       [](TJGdata& d) {
         // The pending line takes bits and point number and clears them just as a stored entity
         // does, so the text that follows starts without them. The sequence itself stays open.
         EXPECT_EQ(d.EntSunLine.att.Attr, 2);
         EXPECT_EQ(d.EntSunLine.att.IPNo, 5);
         EXPECT_EQ(A::w_Attr(d), 0);
         EXPECT_EQ(A::w_IPNo(d), 0);
         EXPECT_TRUE(A::w_DimFl(d));
       }},
  });
}

// ---- Solids ----

TEST(ReaderSolids, CoincidingCornersReduceTheSolid) {
  // These have to be compile-time constants because they serve as case labels in the switch below.
  constexpr int32_t kLine = Code(K::Line), kSolid2 = Code(K::Solid2), kSolid3 = Code(K::Solid3),
                    kSolid4 = Code(K::Solid4);
  struct Case {
    const char* name;
    std::u16string_view line;
    int32_t kind;  // a solid kind or a line; 0 for nothing
    // Expected corners as a flat list of x and y in the order they are stored. Its length follows
    // from the kind: four, six or eight numbers.
    std::vector<double> points;
  };
  // Corners that coincide are merged and the first of them is kept. Three merged corners, or two
  // pairs, leave two points; one pair leaves three. Two points are stored untested, so a solid is
  // not reduced further. With three corners only neighbours are compared, which is why P1=P3 stays
  // whole. Both coordinates may differ by up to 1e-12, that limit included.
  const Case cases[] = {
      {"two points", u"sl 1 2 3 4", kSolid2, {1, 2, 3, 4}},
      {"two points, no test", u"sl 1 2 1 2", kSolid2, {1, 2, 1, 2}},
      {"three: P1=P2", u"sl 1 1 1 1 3 3", kSolid2, {1, 1, 3, 3}},
      {"three: P2=P3", u"sl 1 1 2 2 2 2", kSolid2, {1, 1, 2, 2}},
      {"three: P1=P3 is not tested", u"sl 1 1 2 2 1 1", kSolid3, {1, 1, 2, 2, 1, 1}},
      {"three distinct", u"sl 1 1 2 2 3 3", kSolid3, {1, 1, 2, 2, 3, 3}},
      {"four: P1=P2=P3", u"sl 1 1 1 1 1 1 4 4", kSolid2, {1, 1, 4, 4}},
      {"four: all coincide", u"sl 1 1 1 1 1 1 1 1", kSolid2, {1, 1, 1, 1}},
      {"four: P2=P3=P4", u"sl 1 1 2 2 2 2 2 2", kSolid2, {1, 1, 2, 2}},
      {"four: P1=P2 and P3=P4", u"sl 1 1 1 1 3 3 3 3", kSolid2, {1, 1, 3, 3}},
      {"four: P4=P1", u"sl 1 1 2 2 3 3 1 1", kSolid3, {1, 1, 2, 2, 3, 3}},
      {"four: P4=P2", u"sl 1 1 2 2 3 3 2 2", kSolid3, {1, 1, 2, 2, 3, 3}},
      {"four: P4=P3", u"sl 1 1 2 2 3 3 3 3", kSolid3, {1, 1, 2, 2, 3, 3}},
      {"four: P3=P1", u"sl 1 1 2 2 1 1 4 4", kSolid3, {1, 1, 2, 2, 4, 4}},
      {"four: P3=P2", u"sl 1 1 2 2 2 2 4 4", kSolid3, {1, 1, 2, 2, 4, 4}},
      {"four: P2=P1", u"sl 1 1 1 1 3 3 4 4", kSolid3, {1, 1, 3, 3, 4, 4}},
      {"four distinct", u"sl 1 1 2 2 3 3 4 4", kSolid4, {1, 1, 2, 2, 3, 3, 4, 4}},
      {"four with extra fields", u"sl 1 1 2 2 3 3 4 4 9", kSolid4, {1, 1, 2, 2, 3, 3, 4, 4}},
      {"within 1e-12 is equal", u"sl 1 1 1.0000000000001 1 3 3 4 4", kSolid3, {1, 1, 3, 3, 4, 4}},
      {"exactly 1e-12 apart is equal", u"sl 0 0 1e-12 0 3 3 4 4", kSolid3, {0, 0, 3, 3, 4, 4}},
      {"1e-11 apart is not equal",
       u"sl 1 1 1.00000000001 1 3 3 4 4",
       kSolid4,
       {1, 1, 1.00000000001, 1, 3, 3, 4, 4}},
      {"five values: nothing", u"sl 1 2 3 4 5", 0, {}},
      {"seven values: nothing", u"sl 1 2 3 4 5 6 7", 0, {}},
      {"three values: a line", u"sl 1 2 3", kLine, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata d;
    // "lc10" sets the solid colour and "lc6" then changes only the pen colour. Each solid has to
    // carry both: 4210752 in Color and 6 in its attributes.
    Read(d, {u"lc10 4210752", u"lc6", c.line});
    if (c.kind == 0) {
      EXPECT_EQ(d.EntN, 0);
      continue;
    }
    ASSERT_EQ(d.EntN, 1);
    EXPECT_EQ(d.EntNo[0].yn, c.kind);
    std::vector<double> got;
    int32_t color = -1, col = -1;
    switch (c.kind) {
      case kLine: {
        const auto& s = d.EntLine[0];
        got = {s.x1, s.y1, s.x2, s.y2};
        // A line record has no solid colour to read, so the expected value is put in and the
        // common check below passes.
        color = 4210752;
        col = s.att.Col;
        break;
      }
      case kSolid2: {
        const auto& s = d.EntSld2[0];
        got = {s.x1, s.y1, s.x2, s.y2};
        color = s.Color;
        col = s.att.Col;
        break;
      }
      case kSolid3: {
        const auto& s = d.EntSld3[0];
        got = {s.x1, s.y1, s.x2, s.y2, s.x3, s.y3};
        color = s.Color;
        col = s.att.Col;
        break;
      }
      case kSolid4: {
        const auto& s = d.EntSld4[0];
        got = {s.x1, s.y1, s.x2, s.y2, s.x3, s.y3, s.x4, s.y4};
        color = s.Color;
        col = s.att.Col;
        break;
      }
    }
    // Compared exactly, without tolerance: 1.00000000001 has to come out of the reader as the same
    // double that the literal gives.
    EXPECT_EQ(got, c.points);
    EXPECT_EQ(color, 4210752);
    EXPECT_EQ(col, 6);
  }
}

// ---- Growth ----

TEST(ReaderGrowth, ListsGrowInBlocksOfAThousand) {
  TJGdata d;
  // Fills the first block to its last place. The list must not grow yet; only record 1001 needs a
  // second block and takes the size to 2000.
  for (int i = 0; i < 1000; ++i) A::ReadTempLine(d, u"ci 0 0 1");
  EXPECT_EQ(d.EntCircN, 1000);
  EXPECT_EQ(d.EntCirc.size(), 1000u);
  EXPECT_EQ(d.EntNo.size(), 1000u);
  A::ReadTempLine(d, u"ci 5 0 1");
  EXPECT_EQ(d.EntCircN, 1001);
  EXPECT_EQ(d.EntCirc.size(), 2000u);
  EXPECT_EQ(d.EntNo.size(), 2000u);
  EXPECT_EQ(d.EntN, 1001);
  EXPECT_EQ(d.EntCirc[1000].cx, 5.0);
  EXPECT_EQ(d.EntNo[1000].no, 1000);
  // A list stays empty until the first entity of its kind; growing the circles and the index does
  // not touch the others.
  EXPECT_EQ(d.EntLine.size(), 0u);
}

// ---- Hostile input ----

TEST(ReaderHostile, OutOfRangeGroupOrLayerWritesNothing) {
  struct Case {
    int32_t group, layer;
  };
  // Checking only the combined index group * 16 + layer would not do. Group 2 with layer 16 gives
  // 48, which is layer 0 of group 3, and layer -1 gives 31, layer 15 of group 1. For the last pair
  // the product does not even fit in 32 bits.
  const Case cases[] = {{16, 0}, {-1, 0}, {2, 16}, {2, -1}, {1 << 30, 1 << 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.group << "/" << c.layer);
    TJGdata d;
    A::w_LGrp(d) = c.group;
    A::w_Lay(d) = c.layer;
    A::ReadTempLine(d, u"lynName");
    for (const auto& n : d.LayName) EXPECT_EQ(n, u"");
    A::ReadTempLine(d, u"lgnGroup");
    // Two of the cases have a good group and only a bad layer, so there the group name has to be
    // written, to that group alone.
    const bool group_ok = c.group >= 0 && c.group <= 15;
    for (int32_t g = 0; g < 16; ++g) {
      EXPECT_EQ(d.LGrpName[static_cast<size_t>(g)], group_ok && g == c.group ? u"Group" : u"");
    }
    // The layer line itself selects a layer in range; only the group can still be outside.
    A::ReadTempLine(d, u"ly3 5");
    for (size_t i = 0; i < d.LayStat.size(); ++i) {
      // The group is converted to size_t only when it is in range; the test on the left keeps a
      // negative one from becoming a huge index. Group 2 gives entry 2 * 16 + 3 = 35.
      const bool written = group_ok && i == static_cast<size_t>(c.group) * 16 + 3;
      EXPECT_EQ(d.LayStat[i], written ? 5 : 0) << i;
    }
  }
}

TEST(ReaderHostile, PublicFieldsACallerBroke) {
  TJGdata d;
  d.EntLineN = 5;  // more than the list holds
  d.EntCircN = -3;
  d.EntArcN = INT32_MAX;
  // Shorter than the numbers a file may use: "hp50" now lies outside the table while "hp5" still
  // fits.
  d.IPoints.resize(10);
  d.LGrpName.clear();
  d.LGrpStat.clear();
  d.LayStat.clear();
  d.LayName.clear();
  // One more point would overflow the signed count. The point itself is still stored and the count
  // stays where it is.
  d.IPointN = INT32_MAX;
  Read(d, {u"1 2 3 4", u"ci 0 0 1", u"ci 1 2 3 4 5 6 7", u"hp50 1 2", u"hp5 1 2", u"lgnA", u"lg1 3",
           u"ly2 4", u"lynB"});
  // A count its list cannot hold takes no record (nothing is written outside a list).
  EXPECT_EQ(d.EntLineN, 5);
  EXPECT_TRUE(d.EntLine.empty());
  EXPECT_EQ(d.EntCircN, -3);
  EXPECT_EQ(d.EntArcN, INT32_MAX);
  EXPECT_TRUE(d.IPoints[5].flg);
  EXPECT_EQ(d.IPointN, INT32_MAX);
  // An entity that gets no record gets no index entry either, so the index cannot point at
  // something that is not there.
  EXPECT_EQ(d.EntN, 0);
}

TEST(ReaderHostile, NoRecordWithoutItsIndexEntry) {
  TJGdata d;
  d.EntN = 5;  // the index claims entries it does not hold
  // The index is checked along with the kind's own list before anything is stored. All three
  // entities are refused as a whole, and no list runs ahead of the index.
  Read(d, {u"1 2 3 4", u"ci 0 0 1", u"z1", u"sl 1 2 3 4"});
  EXPECT_EQ(d.EntLineN, 0);
  EXPECT_EQ(d.EntCircN, 0);
  EXPECT_EQ(d.EntSld2N, 0);
  EXPECT_EQ(A::w_Attr(d), 0);  // the entity line was still read
}

TEST(ReaderHostile, HugeLines) {
  TJGdata d;
  std::u16string many = u"lgn";
  for (int i = 0; i < 100000; ++i) many += u" w";
  A::ReadTempLine(d, many);
  // A line is split into at most 400 fields. The first gives an empty name and the other 399 add a
  // blank and a "w" each, 798 characters in all.
  EXPECT_EQ(d.LGrpName[0].size(), 399u * 2);

  // Only the first eight values are used as corners; the rest counts as extra fields and is
  // ignored.
  std::u16string solid = u"sl";
  for (int i = 0; i < 100000; ++i) solid += u" 1";
  A::ReadTempLine(d, solid);
  EXPECT_EQ(d.EntSld2N, 1);  // all corners coincide

  // Ten million digits overflow any number type. As point, entity number and colour they must be
  // refused or read as 0, without failing.
  const std::u16string big(10'000'000, u'9');
  A::ReadTempLine(d, big);
  A::ReadTempLine(d, u"hp" + big + u" 1 2");
  A::ReadTempLine(d, u"hhp" + big);
  A::ReadTempLine(d, u"lc" + big);
  A::ReadTempLine(d, big + u" 1 2 3");
  EXPECT_EQ(d.IPointN, 0);
  EXPECT_EQ(A::w_Col(d), 0);
  // Only the line with four fields became an entity. The digits alone are a single field and match
  // nothing.
  EXPECT_EQ(d.EntLineN, 1);
  A::ReadTempLine(d, u"ch 0 0 1 0 \"" + big);
  ASSERT_EQ(d.EntTextN, 1);
  // The limit is on the number of fields, not on characters: a quoted string is kept at its full
  // length.
  EXPECT_EQ(d.EntText[0].st.size(), big.size());
}

TEST(ReaderHostile, BinaryGarbage) {
  // Random code units, biased towards the characters that steer the reader.
  const char16_t steer[] = {u' ', u'\t', u'"', u'=', u'l', u'g', u'c', u'h', u'p',   u's',
                            u'#', u'1',  u'0', u'-', u'.', u'z', u'n', u'$', 0xD800, 0xDC00};
  // A fixed seed gives the same lines on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    // Unsigned arithmetic wraps around by definition, which this generator relies on. The low
    // eight bits are dropped because they repeat after very few steps.
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  // One object takes all the lines, so whatever state one of them leaves behind is the starting
  // point of the next.
  TJGdata d;
  for (int line = 0; line < 20000; ++line) {
    std::u16string s;
    // Lengths run from 0 to 39, so empty lines are among them.
    const uint32_t len = next() % 40;
    for (uint32_t i = 0; i < len; ++i) {
      const uint32_t r = next();
      // The lowest bit picks the source and the bits above it the character. About half of the
      // characters steer the reader; the others are any 16-bit unit, unpaired surrogates included.
      s += (r & 1) ? steer[(r >> 1) % std::size(steer)] : static_cast<char16_t>(r >> 1);
    }
    A::ReadTempLine(d, s);
  }
  // Whatever was read, the index has exactly one entry for each record in the lists.
  EXPECT_EQ(d.EntN, EntityCount(d));
  // A list without records has no storage at all. Otherwise its size is a whole number of blocks
  // and covers the count: 1001 records need 2000 places.
  auto block_ok = [](size_t size, int32_t count) {
    return count == 0 ? size == 0 : size % 1000 == 0 && size >= static_cast<size_t>(count);
  };
  EXPECT_TRUE(block_ok(d.EntNo.size(), d.EntN));
  EXPECT_TRUE(block_ok(d.EntLine.size(), d.EntLineN));
  EXPECT_TRUE(block_ok(d.EntText.size(), d.EntTextN));
  // Group and text value index tables or select cases later on, so no input may push them out of 0
  // to 15 and 0 to 8.
  EXPECT_GE(A::w_LGrp(d), 0);
  EXPECT_LE(A::w_LGrp(d), 15);
  EXPECT_GE(A::w_Mbs(d), 0);
  EXPECT_LE(A::w_Mbs(d), 8);
}

}  // namespace
