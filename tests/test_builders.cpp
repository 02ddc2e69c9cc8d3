// Entity builders: what each one rejects and normalises, the records and index entries it
// adds, the text style block, the measured dimension text, the four-point solid
// reduction, the explicit-attribute overloads and the block growth of the lists.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "exchange/Toolkit.h"
#include "support/TestAccess.h"

namespace {

using A = TJGdataTestAccess;

// Calls the A_ builders of TJGdata and compares the records they append, the list counts and the
// index EntNo, whose entries hold an entity's kind code (yn) and its zero-based position in that
// kind's list (no). The builders take colours, layer, text style and the rest from the pen state
// at the time of the call, so tests set the pen first; the overloads with an explicit attribute
// block replace most of it. Tests use the fixture's drawing d, or a fresh TJGdata per case where
// counts must start at zero. The last tests send a drawing and read it back, place dimensions
// beside lines and turn stored polylines into points.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The count of the list of kind code `kind`; -1 for a block (no builder adds one) or no kind.
int32_t CountOf(const TJGdata& d, int32_t kind) {
  int32_t n = -1;
  if (kind == kt53::Code(kt53::EntityKind::Block)) return n;
  // VisitKind turns the run-time code into a compile-time constant, which Count needs as its
  // template argument. If it calls nothing, n stays -1.
  kt53::VisitKind(kind, [&](auto k) { n = kt53::Count<k.value>(d); });
  return n;
}

// Compared with EntN, this shows that records and index entries were added in step. Kind 8 is left
// out: no builder here adds to it, and the -1 that CountOf gives for a block would lower the sum.
int32_t TotalCount(const TJGdata& d) {
  int32_t n = 0;
  for (int32_t k = 1; k <= 15; ++k) {
    if (k != 8) n += CountOf(d, k);
  }
  return n;
}

// Compares field by field, so that a failure names the attribute that differs. The failure is
// reported inside this helper, which is why callers that loop add a SCOPED_TRACE.
void ExpectAttr(const TJwwEntAttr& a, const TJwwEntAttr& b) {
  EXPECT_EQ(a.IPNo, b.IPNo);
  EXPECT_EQ(a.LGrp, b.LGrp);
  EXPECT_EQ(a.Lay, b.Lay);
  EXPECT_EQ(a.Col, b.Col);
  EXPECT_EQ(a.Ltp, b.Ltp);
  EXPECT_EQ(a.Wid, b.Wid);
  EXPECT_EQ(a.Attr, b.Attr);
}

// The block is taken by value, so kPen and kAt stay as they are; used where a record takes all of
// the pen except the colour.
TJwwEntAttr WithCol(TJwwEntAttr a, int32_t col) {
  a.Col = col;
  return a;
}

// googletest builds a new fixture for each test, so d starts empty with the default pen every
// time; tests that want the pen or styles below call SetPen and SetStyles themselves.
class BuildersTest : public testing::Test {
 protected:
  // A pen state in which every attribute differs from its default and from the others.
  void SetPen() {
    A::w_IPNo(d) = 12;
    d.A_LGrp(3);
    d.A_Lay(5);
    d.A_Col(4, 0);
    d.A_Ltp(2, 0);
    d.A_Wid(7);
    d.A_Attr(9);
    // Points and marks take this colour, solids the one set on the next line and texts that of
    // their style, so each differs from the line colour 4 and a mix-up shows.
    d.A_PCol(8, 0);
    d.A_SCol(0x123456);
    d.A_Mbs(6);
    d.A_Font(u"<Pen>");
  }
  // Must match SetPen value for value, in the field order IPNo, LGrp, Lay, Col, Ltp, Wid, Attr.
  static constexpr TJwwEntAttr kPen{12, 3, 5, 4, 2, 7, 9};
  // Explicit attributes that share no value with the pen.
  static constexpr TJwwEntAttr kAt{21, 14, 15, 9, 6, 30, 16};

  // Distinct styles in the table and in the free style.
  void SetStyles() {
    // The four values come back as mw, mh, md and the text colour. All are exact in binary, so the
    // tests can compare them with EXPECT_EQ.
    d.Mojisyu[2] = {2.5, 3.5, 0.5, 5};
    d.Mojisyu[3] = {4.0, 5.0, 0.75, 6};
    A::w_MjsW(d) = 1.25;
    A::w_MjsH(d) = 1.5;
    A::w_MjsD(d) = 0.125;
    A::w_MjsC(d) = 7;
  }

  TJGdata d;
};

// The call runs on a drawing that already holds a line and a triangle; added tells whether it must
// append exactly one record to the list of that kind, or nothing at all.
struct RejectCase {
  const char* name;
  int32_t kind;  // list the call adds to
  bool added;
  std::function<void(TJGdata&)> call;
};

TEST_F(BuildersTest, RejectionBoundaries) {
  // The limit is 1e-10, but its edge differs. Points count as distinct when they lie exactly 1e-10
  // apart, while a radius, flattening or text vector of 1e-10 is still too small and 2e-10 passes.
  // A_SolidC takes the codes 0, 5, 100 and -1, A_SolidD only 0 and 100 of those. An inner radius
  // must be below the outer one by more than 1e-10; the case with r -1 and ri -2 satisfies that
  // order and is still refused, so the sizes themselves are tested too.
  const RejectCase cases[] = {
      {"line, same point", 1, false, [](TJGdata& t) { t.A_Line(0, 0, 0, 0); }},
      {"line, within 1e-10", 1, false, [](TJGdata& t) { t.A_Line(0, 0, 9e-11, -9e-11); }},
      {"line, 1e-9 apart in y", 1, true, [](TJGdata& t) { t.A_Line(0, 0, 0, 1e-9); }},
      {"line, exactly 1e-10 apart", 1, true, [](TJGdata& t) { t.A_Line(0, 0, 1e-10, 0); }},
      {"circle, r 0", 2, false, [](TJGdata& t) { t.A_Circle(1, 1, 0); }},
      {"circle, r -1", 2, false, [](TJGdata& t) { t.A_Circle(1, 1, -1); }},
      {"circle, r 1e-10", 2, false, [](TJGdata& t) { t.A_Circle(1, 1, 1e-10); }},
      {"circle, r 2e-10", 2, true, [](TJGdata& t) { t.A_Circle(1, 1, 2e-10); }},
      // Dropped as the circle command drops it: such a circle could never be sent.
      {"circle, r NaN", 2, false, [](TJGdata& t) { t.A_Circle(1, 1, kNaN); }},
      {"arc, r 0", 3, false, [](TJGdata& t) { t.A_Arc(0, 0, 0, 0, 1, 0, 0); }},
      {"arc, h 0", 3, true, [](TJGdata& t) { t.A_Arc(0, 0, 1, 0, 1, 0, 0); }},
      {"point", 5, true, [](TJGdata& t) { t.A_Ten(0, 0); }},
      {"mark, odd code", 6, true, [](TJGdata& t) { t.A_Mark(0, 0, 0, 0, 99); }},
      {"text, empty", 4, false, [](TJGdata& t) { t.A_Text(0, 0, 0, 1, 0, u""); }},
      {"text, only blanks", 4, false,
       [](TJGdata& t) { t.A_Text(0, 0, 0, 1, 0, u" \u3000\t\r\n"); }},
      {"text, zero vector", 4, false, [](TJGdata& t) { t.A_Text(0, 0, 0, 0, 0, u"a"); }},
      {"text, vector 1e-10", 4, false, [](TJGdata& t) { t.A_Text(0, 0, 0, 1e-10, -1e-10, u"a"); }},
      {"text, vector 2e-10", 4, true, [](TJGdata& t) { t.A_Text(0, 0, 0, 0, 2e-10, u"a"); }},
      {"dim, same end points", 7, false, [](TJGdata& t) { t.A_Dim(1, 1, 1, 1, 0, 0, 1, 0, u"x"); }},
      {"dim, zero text vector", 7, false,
       [](TJGdata& t) { t.A_Dim(0, 0, 1, 0, 0, 0, 1e-10, 0, u"x"); }},
      {"dim, blank text", 7, true, [](TJGdata& t) { t.A_Dim(0, 0, 1, 0, 0, 0, 1, 0, u" "); }},
      {"solid2, same points", 9, false, [](TJGdata& t) { t.A_Solid2(2, 2, 2, 2); }},
      {"solid2", 9, true, [](TJGdata& t) { t.A_Solid2(2, 2, 3, 2); }},
      {"solid3, p1 = p2", 10, false, [](TJGdata& t) { t.A_Solid3(0, 0, 0, 0, 1, 1); }},
      {"solid3, p2 = p3", 10, false, [](TJGdata& t) { t.A_Solid3(0, 0, 1, 1, 1, 1); }},
      {"solid3, p3 = p1", 10, false, [](TJGdata& t) { t.A_Solid3(0, 0, 1, 1, 0, 0); }},
      {"solid3, collinear", 10, true, [](TJGdata& t) { t.A_Solid3(0, 0, 1, 1, 2, 2); }},
      {"solidC, code 0", 12, true, [](TJGdata& t) { t.A_SolidC(0, 0, 1, 1, 0, 0, 0, 0); }},
      {"solidC, code 5", 12, true, [](TJGdata& t) { t.A_SolidC(0, 0, 1, 1, 0, 0, 0, 5); }},
      {"solidC, code 100", 12, true, [](TJGdata& t) { t.A_SolidC(0, 0, 1, 1, 0, 0, 0, 100); }},
      {"solidC, code -1", 12, true, [](TJGdata& t) { t.A_SolidC(0, 0, 1, 1, 0, 0, 0, -1); }},
      {"solidC, code 1", 12, false, [](TJGdata& t) { t.A_SolidC(0, 0, 1, 1, 0, 0, 0, 1); }},
      {"solidC, r 1e-10", 12, false, [](TJGdata& t) { t.A_SolidC(0, 0, 1e-10, 1, 0, 0, 0, 0); }},
      {"solidC, h 1e-10", 12, false, [](TJGdata& t) { t.A_SolidC(0, 0, 1, -1e-10, 0, 0, 0, 0); }},
      {"solidD, code 0", 13, true, [](TJGdata& t) { t.A_SolidD(0, 0, 1, 1, 0, 0, 0, 0); }},
      {"solidD, code 100", 13, true, [](TJGdata& t) { t.A_SolidD(0, 0, 1, 1, 0, 0, 0, 100); }},
      {"solidD, code 5", 13, false, [](TJGdata& t) { t.A_SolidD(0, 0, 1, 1, 0, 0, 0, 5); }},
      {"solidD, code -1", 13, false, [](TJGdata& t) { t.A_SolidD(0, 0, 1, 1, 0, 0, 0, -1); }},
      {"solidD, h 0", 13, false, [](TJGdata& t) { t.A_SolidD(0, 0, 1, 0, 0, 0, 0, 0); }},
      {"solidO", 14, true, [](TJGdata& t) { t.A_SolidO(0, 0, 1, 1, 0, 0, 0, 0.5); }},
      {"solidO, ri = r", 14, false, [](TJGdata& t) { t.A_SolidO(0, 0, 1, 1, 0, 0, 0, 1); }},
      {"solidO, ri 0", 14, false, [](TJGdata& t) { t.A_SolidO(0, 0, 1, 1, 0, 0, 0, 0); }},
      {"solidO, ri = r - 1e-10", 14, false,
       [](TJGdata& t) { t.A_SolidO(0, 0, 1, 1, 0, 0, 0, 1 - 1e-10); }},
      {"solidO, ri > r", 14, false, [](TJGdata& t) { t.A_SolidO(0, 0, 1, 1, 0, 0, 0, 2); }},
      {"solidO, ri NaN", 14, false, [](TJGdata& t) { t.A_SolidO(0, 0, 1, 1, 0, 0, 0, kNaN); }},
      {"solidO, h 0", 14, false, [](TJGdata& t) { t.A_SolidO(0, 0, 1, 0, 0, 0, 0, 0.5); }},
      {"solidG", 15, true, [](TJGdata& t) { t.A_SolidG(0, 0, 1, 1, 0, 0, 0, 0.5); }},
      {"solidG, ri = r", 15, false, [](TJGdata& t) { t.A_SolidG(0, 0, 1, 1, 0, 0, 0, 1); }},
      {"solidG, ri 0", 15, false, [](TJGdata& t) { t.A_SolidG(0, 0, 1, 1, 0, 0, 0, 0); }},
      {"solidG, r -1", 15, false, [](TJGdata& t) { t.A_SolidG(0, 0, -1, 1, 0, 0, 0, -2); }},
  };
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata t;
    t.A_Line(5, 5, 6, 6);  // something already listed, so positions are not all 0
    t.A_Solid3(0, 0, 1, 0, 0, 1);
    // This is 1 for lines and triangles, because of the two entities above, and 0 for the other
    // kinds.
    const int32_t before = CountOf(t, c.kind);
    c.call(t);
    // Asserted, since the entry EntNo[2] read below belongs to this call only if it added one.
    ASSERT_EQ(CountOf(t, c.kind), before + (c.added ? 1 : 0));
    ASSERT_EQ(t.EntN, 2 + (c.added ? 1 : 0));
    EXPECT_EQ(TotalCount(t), t.EntN);
    if (c.added) {
      EXPECT_EQ(t.EntNo[2].yn, c.kind);
      // Positions count from 0, so the new record's position equals the count before the call.
      EXPECT_EQ(t.EntNo[2].no, before);
    }
  }
}

TEST_F(BuildersTest, EveryBuilderTakesThePenStateAndItsOwnColour) {
  SetPen();
  SetStyles();
  // Style 0 selects the free style, whose colour 7 is expected in the text and in the dimension's
  // text below.
  A::w_Mjs(d) = 0;
  d.A_Line(0, 0, 1, 2);
  d.A_Circle(1, 2, 3);
  d.A_Arc(1, 2, 3, 10, 20, 0.5, 30);
  d.A_Text(3, 1, 2, 3, 4, u" t ");
  d.A_Ten(1, 2);
  d.A_Mark(1, 2, 3, 4, 5);
  d.A_Dim(0, 0, 3, 4, 1, 2, 1, 0, u"");
  d.A_Solid2(0, 0, 1, 1);
  d.A_Solid3(0, 0, 1, 0, 0, 1);
  d.A_Solid4(0, 0, 1, 0, 1, 1, 0, 1);
  d.A_SolidC(1, 2, 3, 0.5, 4, 5, 6, 100);
  // A_SolidD stores its record in EntSldE, with the same record type as EntSldC; the two lists are
  // compared together further down.
  d.A_SolidD(1, 2, 3, 0.5, 4, 5, 6, 0);
  d.A_SolidO(1, 2, 3, 0.5, 4, 5, 6, 1);
  d.A_SolidG(1, 2, 3, 0.5, 4, 5, 6, 2);
  ASSERT_EQ(d.EntN, 14);
  // In the order of the calls above. Each list receives one record, so the positions are all 0.
  const int32_t kinds[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
  for (int32_t i = 0; i < 14; ++i) {
    EXPECT_EQ(d.EntNo[static_cast<size_t>(i)].yn, kinds[i]);
    EXPECT_EQ(d.EntNo[static_cast<size_t>(i)].no, 0);
  }

  const TJwwEntLine& l = d.EntLine[0];
  ExpectAttr(l.att, kPen);
  EXPECT_EQ(l.CrvNo, 0);
  EXPECT_EQ(l.x1, 0);
  EXPECT_EQ(l.y1, 0);
  EXPECT_EQ(l.x2, 1);
  EXPECT_EQ(l.y2, 2);

  ExpectAttr(d.EntCirc[0].att, kPen);
  EXPECT_EQ(d.EntCirc[0].cr, 3);

  const TJwwEntArc& a = d.EntArc[0];
  ExpectAttr(a.att, kPen);
  EXPECT_EQ(a.sa, 10);
  EXPECT_EQ(a.ea, 20);
  EXPECT_EQ(a.he, 0.5);
  EXPECT_EQ(a.ka, 30);

  const TJwwEntText& t = d.EntText[0];
  ExpectAttr(t.att, WithCol(kPen, 7));  // the text colour, not w_Col
  // The kind comes from the first argument, while cc comes from A_Mbs and the font from A_Font.
  EXPECT_EQ(t.no, 3);
  EXPECT_EQ(t.cc, 6);
  EXPECT_EQ(t.fo, u"<Pen>");
  EXPECT_EQ(t.st, u" t ");
  // For a text, x2 and y2 hold the direction vector as it was passed, here (3, 4), neither scaled
  // to length 1 nor added to the start point.
  EXPECT_EQ(t.x2, 3);
  EXPECT_EQ(t.y2, 4);

  ExpectAttr(d.EntPnt[0].att, WithCol(kPen, 8));
  ExpectAttr(d.EntMark[0].att, WithCol(kPen, 8));
  EXPECT_EQ(d.EntMark[0].bai, 3);
  EXPECT_EQ(d.EntMark[0].ang, 4);
  EXPECT_EQ(d.EntMark[0].cod, 5);

  const TJwwEntDim& m = d.EntDim[0];
  // A dimension carries three attribute blocks: its own and its line's follow the pen, and its
  // text's takes the colour of the text style.
  ExpectAttr(m.att, kPen);
  ExpectAttr(m.lin.att, kPen);
  ExpectAttr(m.txt.att, WithCol(kPen, 7));

  // Solids keep the line colour in att and the solid colour in Color.
  ExpectAttr(d.EntSld2[0].att, kPen);
  EXPECT_EQ(d.EntSld2[0].Color, 0x123456);
  ExpectAttr(d.EntSld3[0].att, kPen);
  EXPECT_EQ(d.EntSld3[0].Color, 0x123456);
  const TJwwEntSld4& s4 = d.EntSld4[0];
  ExpectAttr(s4.att, kPen);
  EXPECT_EQ(s4.Color, 0x123456);
  EXPECT_EQ(s4.x3, 1);
  EXPECT_EQ(s4.y4, 1);
  for (const TJwwEntSldC* c : {&d.EntSldC[0], &d.EntSldE[0]}) {
    ExpectAttr(c->att, kPen);
    EXPECT_EQ(c->Color, 0x123456);
    EXPECT_EQ(c->he, 0.5);
    EXPECT_EQ(c->ka, 4);
    EXPECT_EQ(c->sa, 5);
    EXPECT_EQ(c->da, 6);
  }
  EXPECT_EQ(d.EntSldC[0].fl, 100);
  EXPECT_EQ(d.EntSldE[0].fl, 0);
  EXPECT_EQ(d.EntSldO[0].ri, 1);
  EXPECT_EQ(d.EntSldG[0].ri, 2);
  ExpectAttr(d.EntSldG[0].att, kPen);
  EXPECT_EQ(d.EntSldG[0].Color, 0x123456);
}

TEST_F(BuildersTest, BuildersLeaveThePenStateAndBufferAlone) {
  SetPen();
  // Lowered by hand so that a builder that raised it again would be noticed.
  A::w_FlgCol(d) = false;
  d.A_Line(0, 0, 1, 1);
  d.A_Text(0, 0, 0, 1, 0, u"x");
  d.A_Dim(0, 0, 1, 0, 0, 0, 1, 0, u"");
  d.A_Dim(kAt, 0, 0, 1, 0, 0, 0, 1, 0, u"");
  // No line is buffered by building; the buffer is filled later, when a drawing is sent.
  EXPECT_EQ(d.t_MemN, 0);
  EXPECT_EQ(A::w_Attr(d), 9);
  EXPECT_EQ(A::w_IPNo(d), 12);
  EXPECT_FALSE(A::w_FlgCol(d));
  EXPECT_TRUE(A::w_FlgLGrp(d));
  // The dimension's line comes from its arguments, not from the last dimension line read.
  EXPECT_EQ(d.EntSunLine.x2, 1.0);
  EXPECT_EQ(d.EntSunLine.y2, 0.0);
  EXPECT_EQ(d.EntSunLine.att.Col, 1);
}

TEST_F(BuildersTest, ArcReplacesAZeroFlattening) {
  struct Case {
    // Anything from -1e-10 to 1e-10 becomes 1, a circular arc. Other values are kept exactly,
    // 2e-10 and the negative -2 included.
    double ah, he;
  } cases[] = {{0, 1}, {1e-10, 1}, {-1e-10, 1}, {2e-10, 2e-10}, {-2, -2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ah);
    TJGdata t;
    t.A_Arc(1, 2, 3, 0.25, 0.5, c.ah, 0.75);
    ASSERT_EQ(t.EntArcN, 1);
    EXPECT_EQ(t.EntArc[0].he, c.he);
    EXPECT_EQ(t.EntArc[0].cx, 1);
    EXPECT_EQ(t.EntArc[0].cr, 3);
    EXPECT_EQ(t.EntArc[0].ka, 0.75);
  }
}

TEST_F(BuildersTest, MarkNormalisesCodeAndScale) {
  // Codes from -7 to 11 are kept at both ends, and one step further out, -8 or 12, gives -3. A
  // scale within 1e-10 of zero becomes 1, while -2 stays negative.
  struct Case {
    int32_t acod;
    double abai;
    int32_t cod;
    double bai;
  } cases[] = {
      {12, 2, -3, 2}, {-8, 2, -3, 2},   {-7, 2, -7, 2},    {11, 2, 11, 2},
      {0, 0, 0, 1},   {0, 1e-10, 0, 1}, {0, -1e-10, 0, 1}, {0, -2, 0, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.acod << " " << c.abai);
    TJGdata t;
    t.A_PCol(4, 0);
    t.A_Mark(1, 2, c.abai, 0.5, c.acod);
    ASSERT_EQ(t.EntMarkN, 1);
    EXPECT_EQ(t.EntMark[0].cod, c.cod);
    EXPECT_EQ(t.EntMark[0].bai, c.bai);
    EXPECT_EQ(t.EntMark[0].ang, 0.5);
    EXPECT_EQ(t.EntMark[0].att.Col, 4);
  }
}

TEST_F(BuildersTest, TextKindOutsideZeroToNineBecomesZero) {
  // An unsuitable kind is replaced and not refused: the text is added in each case. 9 is the last
  // kind that is kept.
  for (auto [ano, no] : {std::pair{10, 0}, {-1, 0}, {9, 9}, {0, 0}}) {
    TJGdata t;
    t.A_Text(ano, 0, 0, 1, 0, u"a");
    ASSERT_EQ(t.EntTextN, 1);
    EXPECT_EQ(t.EntText[0].no, no) << ano;
  }
}

TEST_F(BuildersTest, TextsTakeTableStylesOrTheFreeStyle) {
  SetStyles();
  // Styles 2 and 3 take their row of Mojisyu. 0, and the numbers 11 and -1 that have no row, take
  // the free style, yet cn keeps the number as it was set.
  struct Case {
    int32_t mjs;
    double mw, mh, md;
    int32_t col;
  } cases[] = {
      {3, 4.0, 5.0, 0.75, 6},    {2, 2.5, 3.5, 0.5, 5},     {0, 1.25, 1.5, 0.125, 7},
      {11, 1.25, 1.5, 0.125, 7}, {-1, 1.25, 1.5, 0.125, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mjs);
    A::w_Mjs(d) = c.mjs;
    // The drawing is shared by the cases, so the new record is found by the count before the call.
    // Each case adds one text and one dimension, so the same position serves both lists.
    const auto n = static_cast<size_t>(d.EntTextN);
    d.A_Text(1, 0, 0, 1, 0, u"a");
    d.A_Dim(0, 0, 1, 0, 0, 0, 1, 0, u"b");
    // The pointers are taken after both additions; a later one could move the lists and leave them
    // dangling.
    for (const TJwwEntText* t : {&d.EntText[n], &d.EntDim[n].txt}) {
      EXPECT_EQ(t->cn, c.mjs);
      EXPECT_EQ(t->mw, c.mw);
      EXPECT_EQ(t->mh, c.mh);
      EXPECT_EQ(t->md, c.md);
      EXPECT_EQ(t->att.Col, c.col);
    }
  }
}

TEST_F(BuildersTest, DimensionTextIsTheMeasuredLengthWhenBlank) {
  // The measured length is rounded to ten decimals: the diagonal of a unit square,
  // 1.41421356237..., gives 1.4142135624. For the step from (10, 10) to (10.3, 10.4) rounding also
  // removes the binary error and leaves 0.5.
  struct Case {
    double x1, y1, x2, y2;
    std::u16string m, expected;
  } cases[] = {
      {0, 0, 3, 4, u"", u"5"},           {0, 0, 1, 1, u"", u"1.4142135624"},
      {10, 10, 10.3, 10.4, u"", u"0.5"}, {0, 0, 3, 4, u" \u3000", u"5"},
      {0, 0, 1e300, 0, u"", u"1E300"},  // too large to round: the length as it is
      {0, 0, 3, 4, u"7", u"7"},         // a given text wins over the length
      {0, 0, 3, 4, u" 7 ", u" 7 "},     // with its blanks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x2 << "," << c.y2);
    TJGdata t;
    t.A_Dim(c.x1, c.y1, c.x2, c.y2, 1, 2, 0, 1, c.m);
    ASSERT_EQ(t.EntDimN, 1);
    const TJwwEntDim& r = t.EntDim[0];
    EXPECT_EQ(r.txt.st, c.expected);
    EXPECT_EQ(r.txt.no, 2);
    // 0 marks a line that belongs to no polyline.
    EXPECT_EQ(r.lin.CrvNo, 0);
    EXPECT_EQ(r.lin.x1, c.x1);
    EXPECT_EQ(r.lin.y2, c.y2);
    EXPECT_EQ(r.txt.x1, 1);
    EXPECT_EQ(r.txt.y1, 2);
    EXPECT_EQ(r.txt.x2, 0);
    EXPECT_EQ(r.txt.y2, 1);
  }
}

TEST_F(BuildersTest, FourPointSolidReduces) {
  struct Case {
    const char* name;
    // The four points as x, y pairs in drawing order. When two neighbours coincide, p4 and p1
    // included, one of them is dropped and a triangle is left. When opposite corners coincide, or
    // two pairs do, nothing is added.
    double p[8];
    int32_t kind;  // 0 nothing, 10 three points, 11 four points
    // The points that are left, in their order, expected only for kind 10. For p1 = (0, 0) and p2
    // = (5e-11, 0) it is p1 whose coordinates are kept.
    double tri[6];
  } cases[] = {
      {"distinct", {0, 0, 4, 0, 4, 4, 0, 4}, 11, {}},
      {"p1 = p2", {0, 0, 0, 0, 4, 4, 0, 4}, 10, {0, 0, 4, 4, 0, 4}},
      {"p1 = p3", {0, 0, 4, 0, 0, 0, 0, 4}, 0, {}},
      {"p1 = p4", {0, 0, 4, 0, 4, 4, 0, 0}, 10, {0, 0, 4, 0, 4, 4}},
      {"p2 = p3", {0, 0, 4, 0, 4, 0, 0, 4}, 10, {0, 0, 4, 0, 0, 4}},
      {"p2 = p4", {0, 0, 4, 0, 4, 4, 4, 0}, 0, {}},
      {"p3 = p4", {0, 0, 4, 0, 4, 4, 4, 4}, 10, {0, 0, 4, 0, 4, 4}},
      {"p1 = p2 and p3 = p4", {0, 0, 0, 0, 4, 4, 4, 4}, 0, {}},
      {"p1 = p2 = p4", {0, 0, 0, 0, 4, 4, 0, 0}, 0, {}},
      {"p1 near p2", {0, 0, 5e-11, 0, 4, 4, 0, 4}, 10, {0, 0, 4, 4, 0, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata t;
    t.A_SCol(77);
    t.A_Solid4(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], c.p[6], c.p[7]);
    EXPECT_EQ(t.EntSld4N, c.kind == 11 ? 1 : 0);
    EXPECT_EQ(t.EntSld3N, c.kind == 10 ? 1 : 0);
    ASSERT_EQ(t.EntN, c.kind == 0 ? 0 : 1);
    // With nothing added there is no index entry to read, so the checks below would go outside the
    // list.
    if (c.kind == 0) continue;
    EXPECT_EQ(t.EntNo[0].yn, c.kind);
    EXPECT_EQ(t.EntNo[0].no, 0);
    if (c.kind == 10) {
      const TJwwEntSld3& s = t.EntSld3[0];
      EXPECT_EQ(s.Color, 77);
      const double got[6] = {s.x1, s.y1, s.x2, s.y2, s.x3, s.y3};
      for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.tri[i]) << i;
    } else {
      EXPECT_EQ(t.EntSld4[0].Color, 77);
      EXPECT_EQ(t.EntSld4[0].x2, 4);
      EXPECT_EQ(t.EntSld4[0].y4, 4);
    }
  }
}

TEST_F(BuildersTest, ExplicitAttributesReplaceThePenOnEveryKind) {
  SetPen();
  SetStyles();
  A::w_Mjs(d) = 3;  // a table style, whose colour A_Text must not keep
  d.A_Line(kAt, 0, 0, 1, 2);
  d.A_Circle(kAt, 1, 2, 3);
  d.A_Arc(kAt, 1, 2, 3, 10, 20, 0, 30);
  d.A_Text(kAt, 3, 1, 2, 3, 4, u"t");
  d.A_Ten(kAt, 1, 2);
  // Scale 0 and code 50 are normalised exactly as without explicit attributes, to 1 and -3.
  d.A_Mark(kAt, 1, 2, 0, 4, 50);
  d.A_Solid2(kAt, 0, 0, 1, 1);
  d.A_Solid3(kAt, 0, 0, 1, 0, 0, 1);
  d.A_Solid4(kAt, 0, 0, 1, 0, 1, 1, 0, 1);
  d.A_SolidC(kAt, 1, 2, 3, 0.5, 4, 5, 6, 5);
  d.A_SolidD(kAt, 1, 2, 3, 0.5, 4, 5, 6, 100);
  d.A_SolidO(kAt, 1, 2, 3, 0.5, 4, 5, 6, 1);
  d.A_SolidG(kAt, 1, 2, 3, 0.5, 4, 5, 6, 2);
  // Dimensions are missing here because their text may keep the table colour, which the next test
  // covers.
  ASSERT_EQ(d.EntN, 13);

  ExpectAttr(d.EntLine[0].att, kAt);
  EXPECT_EQ(d.EntLine[0].y2, 2);
  ExpectAttr(d.EntCirc[0].att, kAt);
  ExpectAttr(d.EntArc[0].att, kAt);
  EXPECT_EQ(d.EntArc[0].he, 1);  // the first overload's normalisation still applies
  ExpectAttr(d.EntText[0].att, kAt);
  EXPECT_EQ(d.EntText[0].cn, 3);
  EXPECT_EQ(d.EntText[0].mw, 4.0);  // size from the table, colour from at
  ExpectAttr(d.EntPnt[0].att, kAt);
  ExpectAttr(d.EntMark[0].att, kAt);
  EXPECT_EQ(d.EntMark[0].cod, -3);
  EXPECT_EQ(d.EntMark[0].bai, 1);
  ExpectAttr(d.EntSld2[0].att, kAt);
  ExpectAttr(d.EntSld3[0].att, kAt);
  ExpectAttr(d.EntSld4[0].att, kAt);
  ExpectAttr(d.EntSldC[0].att, kAt);
  ExpectAttr(d.EntSldE[0].att, kAt);
  ExpectAttr(d.EntSldO[0].att, kAt);
  ExpectAttr(d.EntSldG[0].att, kAt);
  // The attribute block has no field for the solid colour, so it still comes from the pen's
  // A_SCol.
  for (int32_t c : {d.EntSld2[0].Color, d.EntSld3[0].Color, d.EntSld4[0].Color, d.EntSldC[0].Color,
                    d.EntSldE[0].Color, d.EntSldO[0].Color, d.EntSldG[0].Color}) {
    EXPECT_EQ(c, 0x123456);
  }
}

TEST_F(BuildersTest, ExplicitDimensionKeepsTableTextColour) {
  SetPen();
  SetStyles();
  struct Case {
    int32_t mjs;
    // Table style 2 keeps its own colour 5 in the dimension's text. The free style, chosen by 0 or
    // 11, gives way to the explicit colour 9 and its 7 is not used.
    int32_t dimTextCol;
  } cases[] = {{2, 5}, {0, kAt.Col}, {11, kAt.Col}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mjs);
    A::w_Mjs(d) = c.mjs;
    const auto n = static_cast<size_t>(d.EntDimN);
    d.A_Dim(kAt, 0, 0, 1, 0, 0, 0, 1, 0, u"");
    d.A_Text(kAt, 0, 0, 0, 1, 0, u"a");
    ASSERT_EQ(d.EntDimN, static_cast<int32_t>(n) + 1);
    const TJwwEntDim& r = d.EntDim[n];
    ExpectAttr(r.att, kAt);
    ExpectAttr(r.lin.att, kAt);
    ExpectAttr(r.txt.att, WithCol(kAt, c.dimTextCol));
    EXPECT_EQ(r.txt.st, u"1");
    // A plain text takes the explicit colour with every style, table styles included; only the
    // dimension's text makes the exception.
    EXPECT_EQ(d.EntText[n].att.Col, kAt.Col);
  }
}

TEST_F(BuildersTest, ReducedFourPointSolidTakesExplicitAttributes) {
  SetPen();
  // p1 = p2, so the record lands in the list of triangles, and the explicit attributes have to
  // follow it there.
  d.A_Solid4(kAt, 0, 0, 0, 0, 4, 4, 0, 4);
  ASSERT_EQ(d.EntSld3N, 1);
  EXPECT_EQ(d.EntSld4N, 0);
  ExpectAttr(d.EntSld3[0].att, kAt);
  // An earlier triangle is not touched when the call adds nothing.
  d.A_Solid4(TJwwEntAttr{1, 1, 1, 1, 1, 1, 1}, 0, 0, 4, 0, 0, 0, 0, 4);
  // In the second call p1 equals p3, so no record is added. Writing the attributes to the last
  // triangle regardless of that would have changed the earlier one.
  EXPECT_EQ(d.EntSld3N, 1);
  ExpectAttr(d.EntSld3[0].att, kAt);
}

TEST_F(BuildersTest, RejectedExplicitCallChangesNothing) {
  d.A_Line(0, 0, 1, 1);
  // A copy, not a reference, so that a change to the record cannot change the expected value along
  // with it.
  const TJwwEntAttr before = d.EntLine[0].att;
  d.A_Line(kAt, 2, 2, 2, 2);
  d.A_Circle(kAt, 0, 0, 0);
  d.A_Text(kAt, 0, 0, 0, 1, 0, u" ");
  d.A_Dim(kAt, 0, 0, 0, 0, 0, 0, 1, 0, u"x");
  // p2 and p4 coincide, so not even a triangle remains.
  d.A_Solid4(kAt, 0, 0, 4, 0, 4, 4, 4, 0);
  d.A_SolidD(kAt, 0, 0, 1, 1, 0, 0, 0, 5);
  EXPECT_EQ(d.EntN, 1);
  EXPECT_EQ(TotalCount(d), 1);
  ExpectAttr(d.EntLine[0].att, before);
}

TEST_F(BuildersTest, ExplicitAttributesMayComeFromTheListThatGrows) {
  for (int i = 0; i < 1000; ++i) d.A_Line(kAt, 0, 0, 1, i + 1.0);
  // Makes sure that the list is exactly full; otherwise the next line would not reallocate and the
  // test would prove nothing.
  ASSERT_EQ(d.EntLine.size(), 1000u);
  // The 1001st line reallocates EntLine while `at` names a record inside it.
  d.A_Line(d.EntLine[999].att, 0, 0, 2, 2);
  ASSERT_EQ(d.EntLineN, 1001);
  // Reading the attributes through the reference after the list has moved would read released
  // memory, so the builder has to take them before it grows the list.
  ExpectAttr(d.EntLine[1000].att, kAt);
}

TEST_F(BuildersTest, ListsAndIndexGrowInBlocksOfAThousand) {
  d.A_Circle(0, 0, 1);
  EXPECT_EQ(d.EntCirc.size(), 1000u);
  EXPECT_EQ(d.EntNo.size(), 1000u);
  // A list gets no storage before its first record, whatever the other lists hold.
  EXPECT_TRUE(d.EntLine.empty());
  // 1000 lines fill their list exactly, so it stays at 1000. The index also holds the circle, and
  // its 1001st entry needs a second block.
  for (int i = 0; i < 1000; ++i) d.A_Line(0, 0, 1, i + 1.0);
  EXPECT_EQ(d.EntLineN, 1000);
  EXPECT_EQ(d.EntLine.size(), 1000u);
  EXPECT_EQ(d.EntN, 1001);
  EXPECT_EQ(d.EntNo.size(), 2000u);
  d.A_Line(0, 0, 2, 2);
  EXPECT_EQ(d.EntLineN, 1001);
  EXPECT_EQ(d.EntLine.size(), 2000u);
  EXPECT_EQ(d.EntNo[1001].yn, 1);
  // The index entry is 1001 but the position is 1000, since the circle counts in the index and not
  // in the list of lines.
  EXPECT_EQ(d.EntNo[1001].no, 1000);
  EXPECT_EQ(d.EntLine[1000].x2, 2);
  EXPECT_EQ(d.EntLine[1001].x2, 0);  // the new block is zero
  EXPECT_EQ(d.EntCirc.size(), 1000u);
}

TEST_F(BuildersTest, IndexFollowsTheOrderOfAddition) {
  d.A_Line(0, 0, 1, 0);
  d.A_Circle(0, 0, 1);
  d.A_Line(0, 0, 2, 0);
  d.A_Solid4(0, 0, 0, 0, 1, 0, 0, 1);  // reduced: listed as a three-point solid
  ASSERT_EQ(d.EntN, 4);
  // Kind code and position. The second line has position 1 although a circle came in between,
  // because positions count within one kind.
  const int32_t want[4][2] = {{1, 0}, {2, 0}, {1, 1}, {10, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(d.EntNo[i].yn, want[i][0]) << i;
    EXPECT_EQ(d.EntNo[i].no, want[i][1]) << i;
  }
}

// Public counts are the caller's to spoil; a builder must neither write outside a list nor
// leave an index entry for a record it did not add.
TEST_F(BuildersTest, CountsAListCannotHoldAddNothing) {
  d.A_Line(0, 0, 1, 1);
  d.A_Text(0, 0, 0, 1, 0, u"a");
  d.DataFree();  // lists released, counts kept
  d.A_Line(0, 0, 2, 2);
  d.A_Text(0, 0, 0, 1, 0, u"b");
  d.A_Text(kAt, 0, 0, 0, 1, 0, u"c");
  // The count says 1 while the list is empty. The builder leaves both as they are instead of
  // growing the list around records that no longer exist.
  EXPECT_EQ(d.EntLineN, 1);
  EXPECT_EQ(d.EntTextN, 1);
  EXPECT_TRUE(d.EntLine.empty());
  EXPECT_TRUE(d.EntText.empty());
  // Only the two entries made before DataFree; the three refused calls added none.
  EXPECT_EQ(d.EntN, 2);

  TJGdata t;
  // A negative count would place the next record before the start of the list; the call must add
  // nothing and must not correct the count.
  t.EntCircN = -4;
  t.A_Circle(0, 0, 1);
  EXPECT_EQ(t.EntCircN, -4);
  EXPECT_EQ(t.EntN, 0);
}

TEST_F(BuildersTest, LoweredOrShrunkListsStayConsistent) {
  d.A_Line(0, 0, 1, 1);
  // A value that a new line never has, so a reused slot that was not reset would show it.
  d.EntLine[0].CrvNo = 9;
  d.EntLineN = 0;  // the caller drops the line; its slot is reused as a fresh record
  d.A_Line(0, 0, 2, 2);
  EXPECT_EQ(d.EntLineN, 1);
  EXPECT_EQ(d.EntLine[0].CrvNo, 0);
  EXPECT_EQ(d.EntLine[0].x2, 2);

  TJGdata t;
  t.EntPnt.resize(5);
  t.EntPntN = 5;  // a full list whose length is no multiple of 1000
  t.A_Ten(3, 4);
  ASSERT_EQ(t.EntPntN, 6);
  ASSERT_GE(t.EntPnt.size(), 6u);
  // Growth goes up to the next multiple of 1000, so the 5 slots become 1000 and not 1005.
  EXPECT_EQ(t.EntPnt.size() % 1000, 0u);
  EXPECT_EQ(t.EntPnt[5].px, 3);
  // The five points put in by hand have no index entries, so the first entry already names
  // position 5.
  EXPECT_EQ(t.EntNo[0].no, 5);
}

// A drawing built in memory and sent with S_EntAll is read back into the same entities.
// Only what the answer carries can come back: no IPNo, widths only for a drawing whose
// file had width lines, and line type and width are shared because points, texts and
// most solids send neither.
TEST(BuildersRoundTrip, SentDrawingReadsBackIntoTheSameEntities) {
  TJGdata d;
  // Without this the widths would not be sent, and the width 3 set below could not come back.
  d.WidF = true;
  d.A_Ltp(2, 0);
  d.A_Wid(3);
  d.A_LGrp(1);
  d.A_Lay(10);
  d.A_Col(5, 0);
  d.A_Attr(1);
  d.A_Line(0, 0, 100, 50.5);
  d.A_Attr(0);
  d.A_Circle(10, 20, 7.25);
  d.A_Arc(-5, 5, 2, 30, 120, 0, 15);
  d.A_Lay(3);
  d.A_PCol(6, 0);
  d.A_Ten(1.5, 2.5);
  d.A_Mark(3, 4, 0, 45, 2);
  // Sets the free style's sizes and its colour 7 for the first text. The later call with 3
  // switches to that table style for the second text and the dimension.
  d.A_Mjs(0, 2.5, 3.5, 0.5, 7, 0);
  d.A_Mbs(4);
  d.A_Attr(16);
  d.A_Text(5, 0, 0, 1, 0, u"  title  ");
  d.A_Attr(0);
  d.A_Mjs(3, 0, 0, 0, 0, 0);
  d.A_Text(1, 2, 3, 0, 1, u"style 3");
  d.A_Dim(0, -10, 30, -10, 15, -8, 1, 0, u"");
  // The solids up to A_SolidO are drawn with colour 10, and their own colour is compared after
  // reading. The last one has colour 8, and only its attributes and inner radius are compared.
  d.A_Col(10, 0);
  d.A_SCol(255);
  d.A_Solid2(0, 0, 4, 4);
  d.A_Solid3(0, 0, 4, 0, 0, 4);
  d.A_Solid4(0, 0, 4, 0, 4, 4, 0, 4);
  d.A_SolidD(1, 1, 2, 1, 0, 0, 90, 100);
  d.A_SCol(65280);
  d.A_Attr(4);
  d.A_SolidC(1, 1, 2, 1, 0, 0, 90, 5);
  d.A_Attr(0);
  d.A_SolidO(1, 1, 2, 1, 0, 0, 90, 0.5);
  d.A_Col(8, 0);
  d.A_SolidG(1, 1, 2, 1, 0, 0, 90, 1.5);
  ASSERT_EQ(d.EntN, 15);

  d.S_Init();
  // With -1 in all places nothing is left out: the 15 entities all come back.
  d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
  TJGdata r;
  // The lines are fed in the order they were sent, because settings such as layer and colour apply
  // to the entities that follow them. Only the first t_MemN elements count as buffered.
  for (int32_t i = 0; i < d.t_MemN; ++i) {
    A::ReadTempLine(r, d.t_Mem[static_cast<size_t>(i)]);
  }

  // Asserted before the loop, which reads both indexes at the same positions.
  ASSERT_EQ(r.EntN, d.EntN);
  for (size_t i = 0; i < static_cast<size_t>(d.EntN); ++i) {
    EXPECT_EQ(r.EntNo[i].yn, d.EntNo[i].yn) << i;
    EXPECT_EQ(r.EntNo[i].no, d.EntNo[i].no) << i;
  }
  for (int32_t k = 1; k <= 15; ++k) EXPECT_EQ(CountOf(r, k), CountOf(d, k)) << k;

  // Written out, so that an error shared by builder and reader cannot hide: layer 10, colour 5,
  // line type 2, width 3 and attribute 1, with IPNo 0.
  ExpectAttr(r.EntLine[0].att, {0, 1, 10, 5, 2, 3, 1});
  EXPECT_EQ(r.EntLine[0].y2, 50.5);
  ExpectAttr(r.EntCirc[0].att, {0, 1, 10, 5, 2, 3, 0});
  EXPECT_EQ(r.EntCirc[0].cr, 7.25);
  const TJwwEntArc& arc = r.EntArc[0];
  ExpectAttr(arc.att, d.EntArc[0].att);
  // The builder had already turned the flattening 0 into 1, so 1 is what was sent. The scale of
  // the mark below went the same way.
  EXPECT_EQ(arc.he, 1);
  EXPECT_EQ(arc.sa, 30);
  EXPECT_EQ(arc.ea, 120);
  EXPECT_EQ(arc.ka, 15);
  // Colour 6 is the point colour from A_PCol, and layer 3 was set after the arc had been added.
  ExpectAttr(r.EntPnt[0].att, {0, 1, 3, 6, 2, 3, 0});
  EXPECT_EQ(r.EntPnt[0].py, 2.5);
  ExpectAttr(r.EntMark[0].att, {0, 1, 3, 6, 2, 3, 0});
  EXPECT_EQ(r.EntMark[0].bai, 1);
  EXPECT_EQ(r.EntMark[0].ang, 45);
  EXPECT_EQ(r.EntMark[0].cod, 2);

  // The first text has the free style, the second table style 3. Sizes, font and string must agree
  // for both, outer blanks included.
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TJwwEntText& a = d.EntText[i];
    const TJwwEntText& b = r.EntText[i];
    ExpectAttr(b.att, a.att);
    EXPECT_EQ(b.no, a.no);
    EXPECT_EQ(b.cc, a.cc);
    EXPECT_EQ(b.cn, a.cn);
    EXPECT_EQ(b.mw, a.mw);
    EXPECT_EQ(b.mh, a.mh);
    EXPECT_EQ(b.md, a.md);
    EXPECT_EQ(b.x1, a.x1);
    EXPECT_EQ(b.y2, a.y2);
    EXPECT_EQ(b.fo, a.fo);
    EXPECT_EQ(b.st, a.st);
  }
  EXPECT_EQ(r.EntText[0].att.Attr, 16);
  EXPECT_EQ(r.EntText[0].att.Col, 7);

  const TJwwEntDim& dm = r.EntDim[0];
  ExpectAttr(dm.att, d.EntDim[0].att);
  ExpectAttr(dm.lin.att, d.EntDim[0].lin.att);
  ExpectAttr(dm.txt.att, d.EntDim[0].txt.att);
  EXPECT_EQ(dm.lin.x2, 30);
  EXPECT_EQ(dm.lin.y2, -10);
  // The measured length of the line from x 0 to x 30; it was made text when built, so it travels
  // as an ordinary string.
  EXPECT_EQ(dm.txt.st, u"30");
  EXPECT_EQ(dm.txt.cn, 3);
  EXPECT_EQ(dm.txt.x1, 15);

  ExpectAttr(r.EntSld2[0].att, d.EntSld2[0].att);
  EXPECT_EQ(r.EntSld2[0].Color, 255);
  EXPECT_EQ(r.EntSld2[0].y2, 4);
  ExpectAttr(r.EntSld3[0].att, d.EntSld3[0].att);
  EXPECT_EQ(r.EntSld3[0].Color, 255);
  EXPECT_EQ(r.EntSld3[0].y3, 4);
  ExpectAttr(r.EntSld4[0].att, d.EntSld4[0].att);
  EXPECT_EQ(r.EntSld4[0].Color, 255);
  EXPECT_EQ(r.EntSld4[0].x3, 4);
  ExpectAttr(r.EntSldE[0].att, d.EntSldE[0].att);
  EXPECT_EQ(r.EntSldE[0].Color, 255);
  EXPECT_EQ(r.EntSldE[0].fl, 100);
  ExpectAttr(r.EntSldC[0].att, {0, 1, 3, 10, 2, 3, 4});
  EXPECT_EQ(r.EntSldC[0].Color, 65280);
  EXPECT_EQ(r.EntSldC[0].fl, 5);
  EXPECT_EQ(r.EntSldC[0].da, 90);
  ExpectAttr(r.EntSldO[0].att, d.EntSldO[0].att);
  EXPECT_EQ(r.EntSldO[0].Color, 65280);
  EXPECT_EQ(r.EntSldO[0].ri, 0.5);
  ExpectAttr(r.EntSldG[0].att, {0, 1, 3, 8, 2, 3, 0});
  EXPECT_EQ(r.EntSldG[0].ri, 1.5);
}

// A dimension beside a line: the line moved to its left by the offset, the text at the moved
// line's midpoint, along the line and never upside down, the measured length by default.
TEST_F(BuildersTest, DimensionBesideALine) {
  struct Case {
    const char* name;
    // A positive offset moves the line to the left as seen from the first point to the second.
    // From (0, 0) to (3, 4) the direction is (0.6, 0.8) and the left normal (-0.8, 0.6); an offset
    // of -5 therefore moves by (4, -3), giving (4, -3) to (7, 1) with the midpoint (5.5, -1).
    double x1, y1, x2, y2, offset;
    std::u16string m;
    std::array<double, 8> expected;  // line x1 y1 x2 y2, text point, text direction
    std::u16string text;
  } cases[] = {
      {"rightwards, above", 0, 0, 10, 0, 2, u"", {0, 2, 10, 2, 5, 2, 1, 0}, u"10"},
      {"leftwards: below, text still reads left to right",
       10,
       0,
       0,
       0,
       2,
       u"",
       {10, -2, 0, -2, 5, -2, 1, 0},
       u"10"},
      {"upwards: to its left", 0, 0, 0, 5, 1, u"", {-1, 0, -1, 5, -1, 2.5, 0, 1}, u"5"},
      {"downwards: text reads upwards", 0, 5, 0, 0, 1, u"", {1, 5, 1, 0, 1, 2.5, 0, 1}, u"5"},
      {"slanted, negative offset to the right",
       0,
       0,
       3,
       4,
       -5,
       u"",
       {4, -3, 7, 1, 5.5, -1, 0.6, 0.8},
       u"5"},
      {"no offset, a given text",
       0,
       0,
       1,
       1,
       0,
       u"A",
       {0, 0, 1, 1, 0.5, 0.5, std::sqrt(0.5), std::sqrt(0.5)},
       u"A"},
      {"blank text: the length rounded",
       0,
       0,
       1,
       1,
       1,
       u" ",
       {-std::sqrt(0.5), std::sqrt(0.5), 1 - std::sqrt(0.5), 1 + std::sqrt(0.5),
        0.5 - std::sqrt(0.5), 0.5 + std::sqrt(0.5), std::sqrt(0.5), std::sqrt(0.5)},
       u"1.4142135624"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata t;
    // The side follows the direction of the line, the text does not: from (10, 0) to (0, 0) the
    // line moves down to y = -2, while the text direction is turned round to (1, 0).
    t.A_DimOffset(c.x1, c.y1, c.x2, c.y2, c.offset, c.m);
    ASSERT_EQ(t.EntDimN, 1);
    ASSERT_EQ(t.EntN, 1);
    const TJwwEntDim& r = t.EntDim[0];
    const std::array<double, 8> got{r.lin.x1, r.lin.y1, r.lin.x2, r.lin.y2,
                                    r.txt.x1, r.txt.y1, r.txt.x2, r.txt.y2};
    // Square roots are involved, so the values are compared within 1e-12 and not exactly.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-12) << i;
    EXPECT_EQ(r.txt.st, c.text);
    EXPECT_EQ(r.txt.no, 2);
  }

  // Explicit attributes go where A_Dim puts them; what A_Dim refuses adds nothing.
  SetPen();
  d.A_DimOffset(kAt, 0, 0, 10, 0, 2);
  ASSERT_EQ(d.EntDimN, 1);
  ExpectAttr(d.EntDim[0].att, kAt);
  ExpectAttr(d.EntDim[0].lin.att, kAt);
  d.A_DimOffset(0, 0, 10, 0, 2);
  ASSERT_EQ(d.EntDimN, 2);
  ExpectAttr(d.EntDim[1].att, kPen);
  // In order: equal end points, an offset that is not a number, finite end points whose difference
  // overflows to infinity, and an infinite offset.
  for (const auto& bad : {std::array<double, 5>{1, 1, 1, 1, 2},
                          {0, 0, 1, 0, kNaN},
                          {-1e308, 0, 1e308, 0, 1},
                          {0, 0, 1, 0, 1e308 * 10}}) {
    d.A_DimOffset(bad[0], bad[1], bad[2], bad[3], bad[4]);
    d.A_DimOffset(kAt, bad[0], bad[1], bad[2], bad[3], bad[4], u"x");
  }
  // The count is still that of the two good calls, so neither overload let a bad one through.
  EXPECT_EQ(d.EntDimN, 2);
  EXPECT_EQ(d.EntN, 2);
}

// A stored polyline as points: what A_PLine built, and what the host's file held, come back
// as the points they were made of; segments that do not join are no polyline.
TEST_F(BuildersTest, PolylineReadBackAsItsPoints) {
  using kt53::Point;
  using Points = std::vector<std::pair<double, double>>;
  // Makes pairs of the points, which can be compared as a whole list with EXPECT_EQ.
  const auto pointsOf = [](const kt53::Polyline& p) {
    Points out;
    for (const Point& q : p.points) out.emplace_back(q.x, q.y);
    return out;
  };
  struct Case {
    const char* name;
    std::vector<Point> pts;
    bool closed;
    Points expected;
    // Can differ from the flag passed in: an open chain whose third segment ends at its start
    // reads back as closed, without the repeated last point. Two segments there and back stay
    // open, as they enclose nothing.
    bool expected_closed;
  } cases[] = {
      {"open", {{0, 0}, {1, 0}, {1, 1}}, false, {{0, 0}, {1, 0}, {1, 1}}, false},
      {"closed square",
       {{0, 0}, {2, 0}, {2, 2}, {0, 2}},
       true,
       {{0, 0}, {2, 0}, {2, 2}, {0, 2}},
       true},
      {"open, back at its start after three segments",
       {{0, 0}, {2, 0}, {2, 2}, {0, 0}},
       false,
       {{0, 0}, {2, 0}, {2, 2}},
       true},
      {"there and back is open", {{0, 0}, {1, 0}, {0, 0}}, false, {{0, 0}, {1, 0}, {0, 0}}, false},
      {"a repeated point adds no segment",
       {{0, 0}, {1, 0}, {1, 0}, {1, 3}},
       false,
       {{0, 0}, {1, 0}, {1, 3}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata t;
    t.A_Circle(5, 5, 1);  // other entities and polylines around it change nothing
    // Takes a polyline number of its own, so the one under test is not the first and PolylineOf
    // has to select by number.
    t.A_PLine({{9, 9}, {8, 8}}, false);
    const int32_t crv = t.A_PLine(c.pts, c.closed);
    ASSERT_GT(crv, 0);
    t.A_Line(0, 0, 7, 7);
    const kt53::Polyline p = kt53::PolylineOf(t, crv);
    EXPECT_EQ(pointsOf(p), c.expected);
    EXPECT_EQ(p.closed, c.expected_closed);
    // Built again from what was read, it is the same segments.
    const int32_t again = t.A_PLine(p.points, p.closed);
    // Built in the same drawing, under a new number. If the closing segment or a point were lost
    // in reading, the second result would differ from the first.
    const kt53::Polyline q = kt53::PolylineOf(t, again);
    EXPECT_EQ(pointsOf(q), c.expected);
    EXPECT_EQ(q.closed, c.expected_closed);
  }

  TJGdata host;
  ASSERT_EQ(host.OpenTempBytes("pl\r\n0 0 1 0\r\n1 0 1 1\r\nci 0 0 1\r\npl\r\n0 0 1 0\r\n"
                               "5 5 6 6\r\n#\r\n3 3 4 4\r\n")
                .status,
            kt53::OpenStatus::Ok);
  // Two lines from each of the two pl runs and the one after the # line; the circle goes to its
  // own list.
  ASSERT_EQ(host.EntLineN, 5);
  EXPECT_EQ(pointsOf(kt53::PolylineOf(host, 1)), (Points{{0, 0}, {1, 0}, {1, 1}}));
  EXPECT_TRUE(kt53::PolylineOf(host, 2).points.empty()) << "its segments do not join";
  // 0 is what lines outside any polyline carry and must not collect them into one. Negative
  // numbers and numbers not in use give no points either.
  for (const int32_t none : {0, -1, 3}) {
    EXPECT_TRUE(kt53::PolylineOf(host, none).points.empty()) << none;
  }
}

}  // namespace
