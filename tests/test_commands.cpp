// Attribute and entity commands: the lines each call sequence buffers, the cache with its
// change flags and cross effects, every rejection boundary at 1e-10, and the safe form of
// strings that would otherwise break a line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "support/TestAccess.h"
#include "support/TestSupport.h"

namespace {

using A = TJGdataTestAccess;
using Lines = std::vector<std::string>;
using testing_support::Buffered;
using testing_support::U16;
using testing_support::U8;

// One call sequence and the complete list of lines it must buffer, in order. An empty list means
// that every call was rejected or had no effect.
struct Case {
  const char* name;
  std::function<void(TJGdata&)> calls;
  Lines expected;
};

// Each case starts from a fresh object after S_Init, the state in which a tool begins to
// write its commands.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata d;
    d.S_Init();
    c.calls(d);
    // Compares the whole buffer, so a surplus line fails the case just as a missing one does. This
    // is what proves that cached or rejected calls stay silent.
    EXPECT_EQ(Buffered(d), c.expected);
  }
}

TEST(AttrCommands, FirstCommandOfEachKindAfterInitEmitsThenTheCacheHolds) {
  TJGdata d;
  // S_Wid does nothing while WidF is false, so without this the "lw0" line would be missing from
  // the nine.
  d.WidF = true;
  // Values that differ from the defaults, so that S_Init must really reset the flags.
  d.S_Col(5, 0);
  d.S_Mjs(0, 9, 9, 1, 4, 0);
  d.StopJwwGaibu();
  d.S_Init();
  // Kept in one lambda so that both rounds send identical values; any difference between them
  // would defeat the cache check.
  auto defaults = [&] {
    d.S_LGrp(0);
    d.S_Lay(0);
    d.S_Col(1, 0);
    d.S_Ltp(1, 0);
    d.S_Wid(0);
    d.S_Mjs(1, 2, 2, 0, 1, 0);
    d.S_Mbs(0);
    d.S_Font(U16("<ＭＳ ゴシック>"));
    d.S_PCol(1, 0);
  };
  defaults();
  // These values equal the cached defaults, yet every kind must go out once, because the host has
  // not been told any of them since S_Init. The lines sent before StopJwwGaibu are no longer in
  // the buffer.
  EXPECT_EQ(Buffered(d), (Lines{"lg0", "ly0", "lc1", "lt1", "lw0", "cn1", "cc0",
                                "cn\"$<ＭＳ ゴシック>", "pn1"}));
  defaults();
  EXPECT_EQ(d.t_MemN, 9) << "a second round of the same values sends nothing";
}

TEST(AttrCommands, CachingAndNormalisation) {
  RunCases({
      {"repeated colour",
       [](TJGdata& d) {
         d.S_Col(1, 0);
         d.S_Col(1, 0);
       },
       {"lc1"}},
      {"extended colour numbers",
       [](TJGdata& d) {
         // With 1 as the second argument, 0 stands for the drawing's colour, so CurCol supplies
         // the 5. Numbers up to 9 stay as they are and those from 10 on move up by 91: 10 gives
         // 101 and 12 gives 103.
         d.CurCol = 5;
         d.S_Col(12, 1);
         d.S_Col(0, 1);
         d.S_Col(9, 1);
         d.S_Col(10, 1);
       },
       {"lc103", "lc5", "lc9", "lc101"}},
      {"any internal colour goes out",
       [](TJGdata& d) {
         d.S_Col(-2, 0);
         d.S_Col(12, 0);
       },
       {"lc-2", "lc12"}},
      {"extended line types",
       [](TJGdata& d) {
         // Extended line type 0 resolves to CurLtp, here 2. The cache stores the resolved number,
         // so the plain S_Ltp(2, 0) afterwards sends nothing.
         d.CurLtp = 2;
         d.S_Ltp(15, 1);
         d.S_Ltp(20, 1);
         d.S_Ltp(0, 1);
         d.S_Ltp(2, 0);
       },
       {"lt16", "lt32", "lt2"}},
      {"hexadecimal groups and layers",
       [](TJGdata& d) {
         // Numbers are written in upper-case hexadecimal without a range check. -1 goes out as its
         // 32-bit pattern, FFFFFFFF, and 16 takes two digits.
         d.S_LGrp(10);
         d.S_LGrp(16);
         d.S_LGrp(-1);
         d.S_LGrp(0);
         d.S_Lay(255);
         d.S_Lay(15);
       },
       {"lgA", "lg10", "lgFFFFFFFF", "lg0", "lyFF", "lyF"}},
      {"a group line forces the next layer line",
       [](TJGdata& d) {
         // The second S_Lay(3) goes out although 3 is cached, because "lg2" has just been sent.
         // The last S_Lay(3) stays silent, since a cached group call sends no line and so leaves
         // the layer flag alone.
         d.S_Lay(3);
         d.S_LGrp(2);
         d.S_Lay(3);
         d.S_LGrp(2);  // cached: sends nothing and forces nothing
         d.S_Lay(3);
       },
       {"ly3", "lg2", "ly3"}},
      {"mbs range",
       [](TJGdata& d) {
         // 0 to 8 pass and anything else becomes 0. The 9 therefore sends "cc0", and the -1 after
         // it is the same 0 and already cached.
         d.S_Mbs(8);
         d.S_Mbs(9);
         d.S_Mbs(-1);
         d.S_Mbs(3);
       },
       {"cc8", "cc0", "cc3"}},
      {"point colour is its own kind",
       [](TJGdata& d) {
         // Line and point colour have separate caches: "pn3" goes out right after "lc3", and the
         // final S_Col(3, 0) is still cached. Extended 10 is stored as 101, which silences the
         // plain 101.
         d.S_Col(3, 0);
         d.S_PCol(3, 0);
         d.S_PCol(10, 1);
         d.S_PCol(101, 0);
         d.S_Col(3, 0);
       },
       {"lc3", "pn3", "pn101"}},
      {"area always goes out",
       [](TJGdata& d) {
         // S_Area takes no arguments and writes the four Area fields as they stand at the call, so
         // they must be set first.
         d.AreaX1 = 1;
         d.AreaY1 = 2;
         d.AreaX2 = 3.5;
         d.AreaY2 = -4;
         d.S_Area();
         d.S_Area();
       },
       {"hn 1 2 3.5 -4", "hn 1 2 3.5 -4"}},
  });
}

TEST(AttrCommands, WidthOnlyOnceWidthsWereRead) {
  TJGdata unread;
  unread.S_Init();
  // The cached width is set to a value other than the 5 requested below, so a change of the cache
  // would show even though no line is sent.
  A::w_Wid(unread) = 4;
  unread.S_Wid(5);
  EXPECT_EQ(unread.t_MemN, 0);
  EXPECT_EQ(A::w_Wid(unread), 4) << "nothing at all changes while WidF is false";
  // The flag must survive too. If the ignored call cleared it, the first width after WidF becomes
  // true could be taken for one already sent.
  EXPECT_TRUE(A::w_FlgWid(unread));

  RunCases({
      {"upper bound kept",
       [](TJGdata& d) {
         d.WidF = true;
         d.S_Wid(30000);
       },
       {"lw30000"}},
      {"above the bound and below -1 become 0",
       [](TJGdata& d) {
         // 30001 and -2 are both replaced by 0 before the comparison with the cache, so three
         // calls give a single "lw0".
         d.WidF = true;
         d.S_Wid(30001);
         d.S_Wid(-2);
         d.S_Wid(0);
       },
       {"lw0"}},
      {"-1 takes the drawing's width",
       [](TJGdata& d) {
         // -1 is replaced by CurWid first and the cache keeps the 7, which is why the explicit 7
         // that follows sends nothing.
         d.WidF = true;
         d.CurWid = 7;
         d.S_Wid(-1);
         d.S_Wid(7);
       },
       {"lw7"}},
      {"the drawing's width is bounded too",
       [](TJGdata& d) {
         // The range check runs after the drawing's width is put in: 40000 exceeds 30000 and
         // becomes 0.
         d.WidF = true;
         d.CurWid = 40000;
         d.S_Wid(-1);
       },
       {"lw0"}},
  });
}

TEST(AttrCommands, TextStyle) {
  RunCases({
      {"style 0 compares its four values",
       [](TJGdata& d) {
         // After the repeated first call, each call changes exactly one of the four values, so
         // leaving any one out of the comparison would lose a line. The last call repeats its
         // predecessor: seven calls, five lines.
         d.S_Mjs(0, 2.5, 2.5, 0, 1, 0);
         d.S_Mjs(0, 2.5, 2.5, 0, 1, 0);
         d.S_Mjs(0, 2.5, 3, 0, 1, 0);
         d.S_Mjs(0, 2, 3, 0, 1, 0);
         d.S_Mjs(0, 2, 3, 0.25, 1, 0);
         d.S_Mjs(0, 2, 3, 0.25, 4, 0);
         d.S_Mjs(0, 2, 3, 0.25, 4, 0);
       },
       {"cn0 2.5 2.5 0 1", "cn0 2.5 3 0 1", "cn0 2 3 0 1", "cn0 2 3 0.25 1", "cn0 2 3 0.25 4"}},
      {"style 0 colour in the extended numbering",
       [](TJGdata& d) { d.S_Mjs(0, 2, 2, 0, 12, 1); },
       {"cn0 2 2 0 103"}},
      {"styles 1 to 10 ignore the four values",
       [](TJGdata& d) {
         // For a numbered style only the number is compared and sent, so the second call counts as
         // a repeat although all four values differ.
         d.S_Mjs(3, 2, 2, 0, 1, 0);
         d.S_Mjs(3, 7, 8, 1, 5, 0);
         d.S_Mjs(10, 7, 8, 1, 5, 0);
       },
       {"cn3", "cn10"}},
      {"style 0 after a numbered style sends its values even when cached",
       [](TJGdata& d) {
         // "cn3" has replaced the free style at the host, so the same four values must be sent
         // again when style 0 returns.
         d.S_Mjs(0, 2, 2, 0, 1, 0);
         d.S_Mjs(3, 2, 2, 0, 1, 0);
         d.S_Mjs(0, 2, 2, 0, 1, 0);
       },
       {"cn0 2 2 0 1", "cn3", "cn0 2 2 0 1"}},
      {"out of range falls back to the drawing's style",
       [](TJGdata& d) {
         // Both 11 and -1 resolve to CurMjs, which is 3. The second call then finds style 3
         // cached, and its own 9, 9 is ignored.
         d.CurMjs = 3;
         d.S_Mjs(11, 2, 2, 0, 1, 0);
         d.S_Mjs(-1, 9, 9, 0, 1, 0);
       },
       {"cn3"}},
      {"out of range with the drawing's free style takes its values unconverted",
       [](TJGdata& d) {
         d.CurMjs = 0;
         d.CurMjsW = 4;
         d.CurMjsH = 5;
         d.CurMjsD = 0.5;
         // The call asks for the extended numbering, which would turn 12 into 103, but that
         // applies only to a colour passed in the call. CurMjsC goes out as 12.
         d.CurMjsC = 12;
         d.S_Mjs(11, 2, 2, 0, 1, 1);
       },
       {"cn0 4 5 0.5 12"}},
  });
}

TEST(AttrCommands, Font) {
  RunCases({
      {"empty and <> use the drawing's font",
       [](TJGdata& d) {
         // "<>" and the empty name become "Arial" before the comparison, so all three calls mean
         // the same font and only the first sends a line.
         d.CurFont = u"Arial";
         d.S_Font(u"<>");
         d.S_Font(u"");
         d.S_Font(u"Arial");
       },
       {"cn\"$Arial"}},
      {"blanks stay inside the name",
       [](TJGdata& d) { d.S_Font(u" MS  Mincho "); },
       {"cn\"$ MS  Mincho "}},
      {"comparison is case-sensitive",
       [](TJGdata& d) {
         d.S_Font(u"arial");
         d.S_Font(u"Arial");
       },
       {"cn\"$arial", "cn\"$Arial"}},
      // A line break would end the font line and make the rest of the name a command.
      {"line breaks and NUL become blanks",
       [](TJGdata& d) {
         // The length 13 is given because the NUL would otherwise end the string. The next call
         // passes the cleaned name and sends nothing, which shows that the cache holds the cleaned
         // form and not the raw one.
         d.S_Font(std::u16string(u"A\r\nci 0 0 5\0B", 13));
         d.S_Font(u"A  ci 0 0 5 B");
       },
       {"cn\"$A  ci 0 0 5 B"}},
  });
}

TEST(AttrCommands, SolidColourAndLineColour) {
  RunCases({
      {"out of range values become 0",
       [](TJGdata& d) {
         // The valid range is 0 to 16777215 (0xFFFFFF). Values outside it become 0 and are not cut
         // to the nearest bound, so 16777216 repeats the cached 0.
         d.S_SCol(-1);
         d.S_SCol(16777216);
         d.S_SCol(16777215);
       },
       {"lc10 0", "lc10 16777215"}},
      {"a plain colour in between makes the solid colour go out again",
       [](TJGdata& d) {
         // After "lc3" the host no longer draws in the solid colour, so an unchanged 255 has to be
         // sent again.
         d.S_SCol(255);
         d.S_Col(3, 0);
         d.S_SCol(255);
       },
       {"lc10 255", "lc3", "lc10 255"}},
      {"the solid colour records line colour 10",
       [](TJGdata& d) {
         // "lc10 5" also sets the line colour to 10, so S_Col(10, 0) has nothing to send.
         d.S_SCol(5);
         d.S_Col(10, 0);
         d.S_Col(1, 0);
       },
       {"lc10 5", "lc1"}},
      {"plain colour 10 keeps the host's solid colour",
       [](TJGdata& d) {
         // Unlike the case with only a plain colour in between, "lc10" brings the host back to its
         // stored solid colour. The 5 is current again, and the last call stays silent.
         d.S_SCol(5);
         d.S_Col(3, 0);
         d.S_Col(10, 0);
         d.S_SCol(5);
       },
       {"lc10 5", "lc3", "lc10"}},
      // The host has not been told any solid colour yet, so plain colour 10 must not make
      // the cached default pass for one.
      {"plain colour 10 before any solid colour",
       [](TJGdata& d) {
         d.S_Col(10, 0);
         d.S_SCol(0);
       },
       {"lc10", "lc10 0"}},
      {"components",
       [](TJGdata& d) {
         // Red is the low byte, green the next and blue the third: blue 255 gives 255 * 65536 =
         // 16711680. A component outside 0 to 255 becomes 0, so (300, 128, -5) leaves only 128 *
         // 256 = 32768.
         d.S_SColRGB(255, 0, 0);
         d.S_SCol(255);
         d.S_SColRGB(0, 0, 255);
         d.S_SColRGB(300, 128, -5);
         d.S_SColRGB(255, 255, 256);
       },
       {"lc10 255", "lc10 16711680", "lc10 32768", "lc10 65535"}},
      {"a line colour after a solid colour goes out although it was cached before",
       [](TJGdata& d) {
         d.S_Col(1, 0);
         d.S_SColRGB(255, 0, 0);
         d.S_Col(1, 0);
       },
       {"lc1", "lc10 255", "lc1"}},
  });
}

// Bits 1, 2, 4, 8 and 16 give z1 to z5, one line each in rising order, except that 16 suppresses
// the z4 of 8. So 9 = 1 + 8 gives z1 and z4, while 24 = 8 + 16 gives z5 alone. Higher bits such as
// 32 send nothing.
TEST(AttrCommands, AttributeBits) {
  RunCases({
      {"9", [](TJGdata& d) { d.S_Attr(9); }, {"z1", "z4"}},
      {"24: 16 wins over 8", [](TJGdata& d) { d.S_Attr(24); }, {"z5"}},
      {"31", [](TJGdata& d) { d.S_Attr(31); }, {"z1", "z2", "z3", "z5"}},
      {"0 and 32",
       [](TJGdata& d) {
         d.S_Attr(0);
         d.S_Attr(32);
       },
       {}},
      {"never cached",
       [](TJGdata& d) {
         d.S_Attr(1);
         d.S_Attr(1);
       },
       {"z1", "z1"}},
      {"five Booleans",
       [](TJGdata& d) { d.S_Attr(true, false, true, true, true); },
       {"z1", "z3", "z5"}},
      {"five integers",
       [](TJGdata& d) {
         // Any nonzero integer counts as set, negative ones too: 5 gives z1 and -7 gives z4. In
         // the second call the fifth value suppresses the fourth, as in the bit form.
         d.S_Attr(5, 0, 0, -7, 0);
         d.S_Attr(0, 1, 0, 1, 1);
       },
       {"z1", "z4", "z2", "z5"}},
  });
}

TEST(EntityCommands, LinesAndPointsAtTheTolerance) {
  RunCases({
      {"coinciding end points",
       [](TJGdata& d) {
         // A line is dropped only when both coordinates differ by less than 1e-10.
         d.S_Line(0, 0, 0, 0);
         d.S_Line(1, 1, 1 + 5e-11, 1);
         d.S_Line(1, 1, 1, 1 - 5e-11);
       },
       {}},
      {"one difference at the tolerance is enough",
       [](TJGdata& d) {
         d.S_Line(0, 0, 2e-10, 0);
         d.S_Line(0, 0, 0, 2e-10);
         // A difference of exactly 1e-10 still makes a line. Radii, factors and text directions
         // treat the same value as zero, so the two kinds of comparison must not be merged.
         d.S_Line(0, 0, 1e-10, 0);
       },
       {"0 0 2E-10 0", "0 0 0 2E-10", "0 0 1E-10 0"}},
      {"frame lines",
       [](TJGdata& d) {
         d.S_PLineStart();
         d.S_PLineEnd();
       },
       {"pl", "#"}},
      {"point", [](TJGdata& d) { d.S_Ten(1.5, -2); }, {"pt 1.5 -2"}},
      {"mark code and scale replacement",
       [](TJGdata& d) {
         // A scale that counts as zero is replaced by 1, and codes 12 and -8 by -3, while the
         // codes -7 and 11 pass unchanged. Marks are not cached, so equal calls give equal lines
         // twice.
         d.S_Mark(0, 0, 0, 0, 12);
         d.S_Mark(0, 0, 5e-11, 0, -8);
         d.S_Mark(1, 2, -2e-10, 45, -7);
         d.S_Mark(1, 2, 3, 45, 11);
       },
       {"pt 0 0 1 0 -3", "pt 0 0 1 0 -3", "pt 1 2 -2E-10 45 -7", "pt 1 2 3 45 11"}},
  });
}

TEST(EntityCommands, CirclesAndArcs) {
  RunCases({
      {"unusable radius",
       [](TJGdata& d) {
         // A radius must be greater than 1e-10. The sign matters here, so -3 is refused for
         // circles and arcs alike.
         d.S_Circle(5, 5, 0);
         d.S_Circle(5, 5, 5e-11);
         d.S_Circle(5, 5, 1e-10);
         d.S_Circle(5, 5, -3);
         d.S_Arc(5, 5, 5e-11, 0, 90, 1, 0);
         d.S_Arc(5, 5, -3, 0, 90, 1, 0);
       },
       {}},
      {"smallest usable radius", [](TJGdata& d) { d.S_Circle(5, 5, 2e-10); }, {"ci 5 5 2E-10"}},
      {"arc factor that counts as zero: no arc and no circle",
       [](TJGdata& d) {
         // The factor is judged by its magnitude: -1e-10 counts as zero, but the -2e-10 in a later
         // case is accepted. A refused arc must not turn into a full circle.
         d.S_Arc(1, 2, 3, 0, 90, 0, 0);
         d.S_Arc(1, 2, 3, 0, 90, 1e-10, 0);
         d.S_Arc(1, 2, 3, 0, 90, -1e-10, 0);
       },
       {}},
      {"arc values in line order",
       [](TJGdata& d) {
         d.S_Arc(1, 2, 3, 10, 90, 0.5, 30);
         d.S_Arc(1, 2, 3, 0, 90, -2e-10, 0);
       },
       {"ci 1 2 3 10 90 0.5 30", "ci 1 2 3 0 90 -2E-10 0"}},
  });
}

TEST(EntityCommands, Texts) {
  RunCases({
      {"keywords by kind",
       [](TJGdata& d) {
         // Numbers 0 to 9 each have their own keyword; any other number, here 10 and -1, falls
         // back to "ch".
         for (int32_t no : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1}) d.S_Text(no, 0, 0, 1, 0, u"a");
       },
       {"ch 0 0 1 0 \"a", "cv 0 0 1 0 \"a", "cs 0 0 1 0 \"a", "cr 0 0 1 0 \"a", "co 0 0 1 0 \"a",
        "cp 0 0 1 0 \"a", "ct 0 0 1 0 \"a", "ck 0 0 1 0 \"a", "cz 0 0 1 0 \"a", "c2 0 0 1 0 \"a",
        "ch 0 0 1 0 \"a", "ch 0 0 1 0 \"a"}},
      {"direction that counts as zero",
       [](TJGdata& d) {
         // A text is refused only when both direction components are at most 1e-10 in magnitude;
         // one larger component is enough.
         d.S_Text(0, 0, 0, 0, 0, u"abc");
         d.S_Text(0, 0, 0, 5e-11, -1e-10, u"abc");
       },
       {}},
      {"one usable direction component",
       [](TJGdata& d) { d.S_Text(0, 3, 4, 0, 2e-10, u"abc"); },
       {"ch 3 4 0 2E-10 \"abc"}},
      {"nothing visible",
       [](TJGdata& d) {
         d.S_Text(0, 0, 0, 1, 0, u"");
         d.S_Text(0, 0, 0, 1, 0, u"   ");
         // Tab, ideographic space and line breaks count as blank as well, so a string made only of
         // them gives no text line.
         d.S_Text(0, 0, 0, 1, 0, U16("\t　\r\n"));
       },
       {}},
      {"string unchanged, blanks and quotes kept, no closing quote",
       [](TJGdata& d) { d.S_Text(0, 0, 0, 1, 0, u"  a \"b\" = c "); },
       {"ch 0 0 1 0 \"  a \"b\" = c "}},
      // The format has no escaping: a line break would turn the rest into a command line.
      {"line breaks and NUL become blanks",
       [](TJGdata& d) { d.S_Text(0, 0, 0, 1, 0, std::u16string(u"a\r\nci 0 0 5\nb\0c", 15)); },
       {"ch 0 0 1 0 \"a  ci 0 0 5 b c"}},
  });
}

// Each accepted dimension gives three lines: "msg", the measured line and a "cs" text. An empty or
// blank text is replaced by the length of the line, so (0, 0) to (3, 4) shows 5. A refused one
// must write none of the three, since "msg" needs both lines after it.
TEST(EntityCommands, Dimensions) {
  RunCases({
      {"measured length 5",
       [](TJGdata& d) { d.S_Dim(0, 0, 3, 4, 1, 2, 1, 0, u""); },
       {"msg", "0 0 3 4", "cs 1 2 1 0 \"5"}},
      {"measured length rounded to ten decimals",
       [](TJGdata& d) { d.S_Dim(0, 0, 1, 1, 0, 0, 1, 0, u"  "); },
       {"msg", "0 0 1 1", "cs 0 0 1 0 \"1.4142135624"}},
      // The double distance is 0.5000000000000007; written unrounded it would show the noise.
      {"rounding removes noise in the last bits",
       [](TJGdata& d) { d.S_Dim(10, 10, 10.3, 10.4, 0, 0, 1, 0, u""); },
       {"msg", "10 10 10.3 10.4", "cs 0 0 1 0 \"0.5"}},
      // Beyond about 1.8e298 the length cannot be scaled for rounding; it goes out as it is.
      {"length too large to round",
       [](TJGdata& d) { d.S_Dim(0, 0, 1e300, 0, 0, 0, 1, 0, u""); },
       {"msg", "0 0 1E300 0", "cs 0 0 1 0 \"1E300"}},
      {"given text unchanged",
       [](TJGdata& d) { d.S_Dim(0, 0, 3, 4, 0, 0, 0, 1, u" 12.5 mm"); },
       {"msg", "0 0 3 4", "cs 0 0 0 1 \" 12.5 mm"}},
      {"line breaks in the text become blanks",
       [](TJGdata& d) { d.S_Dim(0, 0, 3, 4, 0, 0, 0, 1, u"5\r\npl"); },
       {"msg", "0 0 3 4", "cs 0 0 0 1 \"5  pl"}},
      {"degenerate line or direction",
       [](TJGdata& d) {
         // The first call has coinciding end points; the second has a good line but a direction
         // whose components both count as zero.
         d.S_Dim(1, 1, 1 + 5e-11, 1, 0, 0, 1, 0, u"x");
         d.S_Dim(0, 0, 3, 4, 0, 0, 1e-10, -1e-10, u"x");
       },
       {}},
  });
}

TEST(EntityCommands, PolySolids) {
  RunCases({
      {"two points",
       [](TJGdata& d) {
         d.S_Solid2(0, 0, 5e-11, 0);
         d.S_Solid2(0, 0, 1, 2);
       },
       {"sl 0 0 1 2"}},
      {"three points: any coinciding pair",
       [](TJGdata& d) {
         // Tests the pairs P1 and P2, P2 and P3, then P3 and P1. Any one of them leaves a figure
         // without area.
         d.S_Solid3(0, 0, 0, 0, 1, 1);
         d.S_Solid3(0, 0, 1, 1, 1, 1 + 5e-11);
         d.S_Solid3(0, 0, 1, 1, 5e-11, 0);
         d.S_Solid3(0, 0, 1, 0, 0, 1);
       },
       {"sl 0 0 1 0 0 1"}},
  });
  // Corners P1 (0, 0), P2 (4, 0), P3 (4, 3), P4 (0, 3); each row makes two of them coincide.
  struct Quad {
    const char* name;
    // x and y of P1 to P4 in turn, passed to S_Solid4 in this order.
    double p[8];
    Lines expected;
  };
  // When two neighbouring corners coincide, P4 and P1 included, one is dropped and a triangle
  // remains. When opposite corners coincide (P1 and P3, or P2 and P4), the figure has no area and
  // nothing goes out. With three equal corners the remaining triangle is degenerate too.
  const Quad quads[] = {
      {"distinct", {0, 0, 4, 0, 4, 3, 0, 3}, {"sl 0 0 4 0 4 3 0 3"}},
      {"P1 = P2: triangle P1 P3 P4", {0, 0, 0, 0, 4, 3, 0, 3}, {"sl 0 0 4 3 0 3"}},
      {"P3 = P1: nothing", {0, 0, 4, 0, 0, 0, 0, 3}, {}},
      {"P4 = P1: triangle P1 P2 P3", {0, 0, 4, 0, 4, 3, 0, 0}, {"sl 0 0 4 0 4 3"}},
      {"P3 = P2: triangle P1 P2 P4", {0, 0, 4, 0, 4, 0, 0, 3}, {"sl 0 0 4 0 0 3"}},
      {"P4 = P2: nothing", {0, 0, 4, 0, 4, 3, 4, 0}, {}},
      {"P4 = P3: triangle P1 P2 P3", {0, 0, 4, 0, 4, 3, 4, 3}, {"sl 0 0 4 0 4 3"}},
      {"P4 = P3 within the tolerance", {0, 0, 4, 0, 4, 3, 4 + 5e-11, 3}, {"sl 0 0 4 0 4 3"}},
      {"three corners coincide", {0, 0, 0, 0, 0, 0, 0, 3}, {}},
  };
  for (const Quad& q : quads) {
    SCOPED_TRACE(q.name);
    TJGdata d;
    d.S_Solid4(q.p[0], q.p[1], q.p[2], q.p[3], q.p[4], q.p[5], q.p[6], q.p[7]);
    EXPECT_EQ(Buffered(d), q.expected);
  }
}

TEST(EntityCommands, CircularSolids) {
  RunCases({
      {"sc codes",
       [](TJGdata& d) {
         // Of these codes 100, 5, 0 and -1 are accepted; the others send no line and are not
         // replaced by a default. S_SolidD, tested next, takes only 100 and 0 of the first four.
         for (int32_t cod : {100, 5, 0, -1, 1, 4, -2, 101}) d.S_SolidC(0, 0, 5, 1, 0, 0, 360, cod);
       },
       {"sc 0 0 5 1 0 0 360 100", "sc 0 0 5 1 0 0 360 5", "sc 0 0 5 1 0 0 360 0",
        "sc 0 0 5 1 0 0 360 -1"}},
      {"se codes",
       [](TJGdata& d) {
         for (int32_t cod : {100, 5, 0, -1}) d.S_SolidD(0, 0, 5, 1, 0, 0, 360, cod);
       },
       {"se 0 0 5 1 0 0 360 100", "se 0 0 5 1 0 0 360 0"}},
      {"radius and factor",
       [](TJGdata& d) {
         // The first four calls each spoil one value: the radius by size or sign, or the factor.
         // The last has both just beyond the tolerance, and its negative factor is allowed.
         d.S_SolidC(0, 0, 1e-10, 1, 0, 0, 360, 0);
         d.S_SolidC(0, 0, 5, 1e-10, 0, 0, 360, 0);
         d.S_SolidD(0, 0, -5, 1, 0, 0, 360, 0);
         d.S_SolidD(0, 0, 5, 0, 0, 0, 360, 0);
         d.S_SolidC(0, 0, 2e-10, -2e-10, 0, 0, 360, 0);
       },
       {"sc 0 0 2E-10 -2E-10 0 0 360 0"}},
      {"inner radius",
       [](TJGdata& d) {
         // The inner radius must exceed 1e-10 and stay below the outer one by more than the
         // tolerance: 4 and 4 - 5e-11 fail against 4, while 1 - 2e-10 passes against 1. It is the
         // last argument and also the last value of the line.
         d.S_SolidO(0, 0, 4, 1, 0, 0, 360, 4);
         d.S_SolidO(0, 0, 4, 1, 0, 0, 360, 4 - 5e-11);
         d.S_SolidO(0, 0, 4, 1, 0, 0, 360, 1e-10);
         d.S_SolidO(0, 0, 4, 1, 0, 0, 360, -1);
         d.S_SolidO(0, 0, 4, 0, 0, 0, 360, 2);
         d.S_SolidG(0, 0, 1e-10, 1, 0, 0, 360, 5e-11);
         d.S_SolidO(0, 0, 4, 1, 10, 20, 300, 2);
         d.S_SolidG(0, 0, 4, 1, 10, 20, 300, 2);
         d.S_SolidG(0, 0, 1, 1, 0, 0, 360, 1 - 2e-10);
       },
       {"so 0 0 4 1 10 20 300 2", "sg 0 0 4 1 10 20 300 2", "sg 0 0 1 1 0 0 360 0.9999999998"}},
  });
}

TEST(EntityCommands, PolylineBuffer) {
  RunCases({
      {"one segment: a plain line without frame",
       [](TJGdata& d) {
         d.S_PLineSet(0, 0, 1, 0);
         d.S_PLine();
       },
       {"0 0 1 0"}},
      {"zero-length segment dropped, frame kept",
       [](TJGdata& d) {
         // The segment from (1, 0) to itself is stored but gives no line when written.
         d.S_PLineSet(0, 0, 1, 0);
         d.S_PLineSet(1, 0, 1, 0);
         d.S_PLineSet(1, 0, 1, 1);
         d.S_PLine();
       },
       {"pl", "0 0 1 0", "1 0 1 1", "#"}},
      {"the buffer stays until reset",
       [](TJGdata& d) {
         // S_PLine does not empty the buffer, so the second call writes the first segment again,
         // now framed because two are stored. After the reset the third call writes nothing.
         d.S_PLineSet(0, 0, 1, 0);
         d.S_PLine();
         d.S_PLineSet(1, 0, 1, 1);
         d.S_PLine();
         d.S_PLineReset();
         d.S_PLine();
       },
       {"0 0 1 0", "pl", "0 0 1 0", "1 0 1 1", "#"}},
      {"only zero-length segments",
       [](TJGdata& d) {
         // The frame depends on the number of stored segments, not on how many lines survive. Two
         // are stored, so "pl" and "#" go out with nothing between them.
         d.S_PLineSet(0, 0, 0, 0);
         d.S_PLineSet(1, 1, 1, 1);
         d.S_PLine();
       },
       {"pl", "#"}},
  });

  TJGdata d;
  d.S_PLineSet(0, 0, 1, 0);
  d.S_PLineSet(1, 0, 1, 1);
  // t_PLineN and the size of t_PLine must agree after each S_PLineSet and after the reset.
  EXPECT_EQ(d.t_PLineN, 2);
  EXPECT_EQ(d.t_PLine.size(), 2u);
  d.S_PLineReset();
  EXPECT_EQ(d.t_PLineN, 0);
  EXPECT_TRUE(d.t_PLine.empty());
}

// A caller may store any count; only stored segments go out and the count follows the array.
TEST(EntityCommands, PolylineCountBeyondItsArray) {
  TJGdata d;
  d.S_PLineSet(0, 0, 1, 0);
  // S_PLine may not trust this count for reading. It is limited to the one stored segment, which
  // therefore goes out as a plain line without a frame.
  d.t_PLineN = 1000000;
  d.S_PLine();
  EXPECT_EQ(Buffered(d), (Lines{"0 0 1 0"}));
  d.S_PLineSet(1, 0, 1, 1);
  EXPECT_EQ(d.t_PLineN, 2);
  EXPECT_EQ(d.t_PLine.size(), 2u);
  // A negative count works as 0: S_PLine writes nothing, and the next S_PLineSet discards the old
  // segments before it stores its own, so the count becomes 1.
  d.t_PLineN = -4;
  d.S_PLine();
  d.S_PLineSet(5, 5, 6, 6);
  EXPECT_EQ(d.t_PLineN, 1);
  d.S_PLine();
  // Reading the buffer does not empty it, so the line from the first half is still there. No line
  // from the call with count -4 stands between the two.
  EXPECT_EQ(Buffered(d), (Lines{"0 0 1 0", "5 5 6 6"}));
}

}  // namespace
