// fillet on a drawing in memory: the host's file as bytes, the answer as bytes, checked and
// read back as the host will read it.
#include "fillet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/Check.h"
#include "exchange/JwwGaibu.h"
#include "exchange/Toolkit.h"

namespace {

// An open L, a closed rectangle 10 x 4, an L whose first leg (1 long) is too short for a
// radius of 1.5, and a plain line.
constexpr char kHost[] =
    "\xEF\xBB\xBF"
    "lg0\r\nly3\r\nlc2\r\nlt1\r\n"
    "pl\r\n0 0 10 0\r\n10 0 10 10\r\n#\r\n"
    "pl\r\n20 0 30 0\r\n30 0 30 4\r\n30 4 20 4\r\n20 4 20 0\r\n#\r\n"
    "pl\r\n40 0 41 0\r\n41 0 41 10\r\n#\r\n"
    "0 20 10 20\r\n";

TEST(FilletExample, RoundsEveryCornerOfThePolylines) {
  TJGdata jg;
  ASSERT_TRUE(jg.OpenTempBytes(kHost).ok());
  ASSERT_TRUE(fillet::Answer(jg, {u"1.5"}));
  const std::string answer = jg.AnswerBytes();
  EXPECT_TRUE(kt53::CheckAnswer(answer).empty());
  const std::vector<kt53::AnswerComment> comments = kt53::AnswerComments(answer);
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0].text,
            u"fillet: 5 corners rounded in 2 polylines; 1 corner left where the radius does "
            u"not fit");

  TJGdata back;
  ASSERT_TRUE(back.OpenTempBytes(answer).ok());
  // The short L and the plain line as they were; the L and the rectangle as 2 + 4 lines.
  ASSERT_EQ(back.EntLineN, 9);
  ASSERT_EQ(back.EntArcN, 5);
  for (const TJwwEntArc& a : kt53::Entities<kt53::EntityKind::Arc>(back)) {
    EXPECT_EQ(a.cr, 1.5);
    EXPECT_NEAR(a.ea - a.sa, 90, 1e-9);
    EXPECT_EQ(a.att.Lay, 3);
    EXPECT_EQ(a.att.Col, 2);
  }
  // The L's corner at (10, 0): the centre 1.5 inside it, the legs cut back to it.
  const TJwwEntArc& corner = back.EntArc[0];
  EXPECT_NEAR(corner.cx, 8.5, 1e-12);
  EXPECT_NEAR(corner.cy, 1.5, 1e-12);
  bool first_leg = false, second_leg = false;
  for (const TJwwEntLine& l : kt53::Entities<kt53::EntityKind::Line>(back)) {
    first_leg = first_leg || (l.x1 == 0 && l.y1 == 0 && l.x2 == 8.5 && l.y2 == 0);
    second_leg = second_leg || (l.x1 == 10 && l.y1 == 1.5 && l.x2 == 10 && l.y2 == 10);
  }
  EXPECT_TRUE(first_leg);
  EXPECT_TRUE(second_leg);
}

// Without exactly one radius above 0 the answer is one comment, which draws nothing; a
// radius that is no number is named.
TEST(FilletExampleArguments, AWrongRadiusAnswersWithAComment) {
  struct Case {
    std::vector<std::u16string> args;
    const char* why;
  };
  const Case cases[] = {{{}, ""},
                        {{u"0"}, ""},
                        {{u"-1"}, ""},
                        {{u"1", u"2"}, ""},
                        {{u"2mm"}, "'2mm' is not a number; "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size());
    TJGdata jg;
    ASSERT_TRUE(jg.OpenTempBytes(kHost).ok());
    EXPECT_FALSE(fillet::Answer(jg, c.args));
    EXPECT_EQ(jg.AnswerBytes(), std::string("\xEF\xBB\xBFh#usage: fillet RADIUS: ") + c.why +
                                    "the radius of the rounded corners, above 0\r\n");
  }
}

}  // namespace
