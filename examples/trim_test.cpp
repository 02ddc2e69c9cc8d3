// trim on a drawing in memory: the host's file as bytes, the answer as bytes, checked and read
// back as the host will read it.
#include "trim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/Check.h"
#include "exchange/JwwGaibu.h"
#include "exchange/Toolkit.h"

namespace {

// On layer 0-2, named "edge", a line x = 10 and a circle about (30, 0); on layer 0-0 lines
// that cross them, one that crosses nothing and a polyline that crosses the line.
constexpr char kHost[] =
    "\xEF\xBB\xBF"
    "lg0\r\nly2\r\nlynedge\r\nlc1\r\nlt1\r\n"
    "10 -10 10 30\r\n"
    "ci 30 0 5\r\n"
    "ly0\r\n"
    "0 0 20 0\r\n"
    "12 3 40 3\r\n"
    "0 20 5 20\r\n"
    "40 -1 20 -1\r\n"
    "pl\r\n0 10 20 10\r\n20 10 20 15\r\n#\r\n";

struct Line {
  double x1, y1, x2, y2;
};

TEST(TrimExample, CutsTheLinesThatCrossTheBoundaryBackToIt) {
  TJGdata jg;
  ASSERT_TRUE(jg.OpenTempBytes(kHost).ok());
  ASSERT_TRUE(trim::Answer(jg, {u"edge"}));
  const std::string answer = jg.AnswerBytes();
  EXPECT_TRUE(kt53::CheckAnswer(answer).empty());
  const std::vector<kt53::AnswerComment> comments = kt53::AnswerComments(answer);
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0].text, u"trim: 3 lines cut back to layer edge");

  TJGdata back;
  ASSERT_TRUE(back.OpenTempBytes(answer).ok());
  // Each keeps its first point and ends where it first meets the boundary: the line x = 10,
  // or the circle (at x = 30 - 4 on y = 3, at 30 + sqrt(24) on y = -1).
  const std::vector<Line> want = {{10, -10, 10, 30},
                                  {0, 0, 10, 0},
                                  {12, 3, 26, 3},
                                  {0, 20, 5, 20},
                                  {40, -1, 34.8989794855663561, -1},
                                  {0, 10, 20, 10},
                                  {20, 10, 20, 15}};
  ASSERT_EQ(back.EntLineN, static_cast<int32_t>(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    const TJwwEntLine& l = back.EntLine[i];
    EXPECT_NEAR(l.x1, want[i].x1, 1e-12);
    EXPECT_NEAR(l.y1, want[i].y1, 1e-12);
    EXPECT_NEAR(l.x2, want[i].x2, 1e-9);
    EXPECT_NEAR(l.y2, want[i].y2, 1e-12);
  }
  EXPECT_EQ(back.EntCircN, 1);
}

// Without a layer name, or with one no layer has, the answer is one comment.
TEST(TrimExample, AWrongLayerAnswersWithAComment) {
  struct Case {
    std::vector<std::u16string> args;
    const char* answer;
  };
  const Case cases[] = {
      {{}, "h#usage: trim LAYER: the name of the layer that holds the boundary\r\n"},
      {{u"edge", u"x"}, "h#usage: trim LAYER: the name of the layer that holds the boundary\r\n"},
      {{u"walls"}, "h#trim: no layer is named walls\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    TJGdata jg;
    ASSERT_TRUE(jg.OpenTempBytes(kHost).ok());
    EXPECT_FALSE(trim::Answer(jg, c.args));
    EXPECT_EQ(jg.AnswerBytes(), std::string("\xEF\xBB\xBF") + c.answer);
  }
}

}  // namespace
