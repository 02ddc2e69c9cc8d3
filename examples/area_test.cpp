// area on a drawing in memory: the host's file as bytes, the answer checked and read back as
// the host will read it.
#include "area.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "exchange/Check.h"
#include "exchange/JwwGaibu.h"
#include "exchange/Toolkit.h"

namespace {

// A closed square polyline of side 10; a circle of radius 2; a half disc of radius 5 made of
// a loose line and an arc; an open polyline; the upper half of an ellipse (4 by 2) closed by
// a line drawn the other way.
constexpr char kHost[] =
    "\xEF\xBB\xBF"
    "lg0\r\nly0\r\nlc1\r\nlt1\r\n"
    "pl\r\n0 0 10 0\r\n10 0 10 10\r\n10 10 0 10\r\n0 10 0 0\r\n#\r\n"
    "ci 30 5 2\r\n"
    "50 0 50 10\r\nci 50 5 5 -90 90 1 0\r\n"
    "pl\r\n0 20 10 20\r\n10 20 10 30\r\n#\r\n"
    "ci 80 5 4 0 180 0.5 0\r\n84 5 76 5\r\n";

TEST(Area, EachClosedFigureGetsItsAreaAndPerimeterAtItsCentroid) {
  const double pi = std::numbers::pi;
  // The half ellipse's arc by its perimeter: Legendre's E(k) for rx = 4, ry = 2.
  const double half_ellipse = 2 * 4 * std::comp_ellint_2(std::sqrt(0.75));
  struct Want {
    double x, y, area, perimeter;
  };
  const Want want[] = {
      {5, 5, 100, 40},
      {50 + 20 / (3 * pi), 5, 12.5 * pi, 10 + 5 * pi},
      {80, 5 + 8 / (3 * pi), 4 * pi, 8 + half_ellipse},
      {30, 5, 4 * pi, 4 * pi},
  };
  // In the order JoinCurves gives them: the figures of lines first, then a circle alone.
  TJGdata jg;
  ASSERT_TRUE(jg.OpenTempBytes(kHost).ok());
  const std::vector<area::Figure> figures = area::Figures(jg);
  ASSERT_EQ(figures.size(), std::size(want));
  for (size_t i = 0; i < figures.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(figures[i].centroid.x, want[i].x, 1e-9);
    EXPECT_NEAR(figures[i].centroid.y, want[i].y, 1e-9);
    EXPECT_NEAR(figures[i].area, want[i].area, 1e-9);
    EXPECT_NEAR(figures[i].perimeter, want[i].perimeter, 1e-9);
  }

  ASSERT_TRUE(area::Answer(jg, {u"3"}));
  const std::string answer = jg.AnswerBytes();
  EXPECT_TRUE(kt53::CheckAnswer(answer).empty());
  const std::vector<kt53::AnswerComment> comments = kt53::AnswerComments(answer);
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0].text, u"area: 4 closed figures, area " + area::Number(100 + 20.5 * pi, 3) +
                                  u", perimeter " + area::Number(58 + 9 * pi + half_ellipse, 3));
  TJGdata back;
  ASSERT_TRUE(back.OpenTempBytes(answer).ok());
  // Everything comes back, and one text for each figure.
  EXPECT_EQ(back.EntLineN, 8);
  EXPECT_EQ(back.EntCircN + back.EntArcN, 3);
  const auto texts = kt53::Entities<kt53::EntityKind::Text>(back);
  ASSERT_EQ(texts.size(), std::size(want));
  EXPECT_EQ(texts[0].st, u"A=100 P=40");
  EXPECT_EQ(texts[1].st, u"A=39.27 P=25.708");
  EXPECT_EQ(texts[3].st, u"A=12.566 P=12.566");
  EXPECT_NEAR(texts[1].x1, want[1].x, 1e-9);
  EXPECT_NEAR(texts[1].y1, want[1].y, 1e-9);
}

TEST(Area, NoClosedFigureAndWrongDigits) {
  TJGdata open;
  ASSERT_TRUE(open.OpenTempBytes("lg0\r\nly0\r\n0 0 1 0\r\n1 0 1 1\r\n").ok());
  ASSERT_TRUE(area::Answer(open, {}));
  const std::vector<kt53::AnswerComment> comments = kt53::AnswerComments(open.AnswerBytes());
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0].text, u"area: 0 closed figures, area 0, perimeter 0");
  for (const std::u16string digits : {u"10", u"-1", u"1.5", u"x"}) {
    SCOPED_TRACE(kt53::ToUtf8(digits));
    TJGdata jg;
    ASSERT_TRUE(jg.OpenTempBytes(kHost).ok());
    EXPECT_FALSE(area::Answer(jg, {digits}));
    const std::string bytes = jg.AnswerBytes();
    EXPECT_NE(bytes.find("usage: area [DIGITS]: "), std::string::npos) << bytes;
  }
}

}  // namespace
