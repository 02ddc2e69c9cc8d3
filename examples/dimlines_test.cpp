// dimlines on a drawing in memory: the host's file as bytes, the answer as bytes, checked and
// read back as the host will read it.
#include "dimlines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "exchange/Check.h"
#include "exchange/JwwGaibu.h"
#include "exchange/Toolkit.h"

namespace {

// A line 50 long on layer 0-1, then a polyline of two segments on layer 2-3, and a circle.
constexpr char kHost[] =
    "\xEF\xBB\xBF"
    "lg0\r\nly1\r\nlc2\r\nlt1\r\n"
    "0 0 30 40\r\n"
    "lg2\r\nly3\r\n"
    "pl\r\n0 0 10 0\r\n10 0 10 5\r\n#\r\n"
    "ci 0 0 5\r\n";

struct Dim {
  double lx1, ly1, lx2, ly2;  // the dimension line
  double tx, ty;              // where its text starts
  double dx, dy;              // the text's direction
  std::u16string text;
  int32_t group, layer;
};

struct Case {
  const char* name;
  std::vector<std::u16string> args;
  std::vector<Dim> dims;  // in the order of the lines
};

// Each dimension line is the line moved by the offset along its left normal; the text
// stands at its middle and reads the line's length.
const Case kCases[] = {
    {"DefaultOffsetToTheLeft",
     {},
     {{-4, 3, 26, 43, 11, 23, 0.6, 0.8, u"50", 0, 1},
      {0, 5, 10, 5, 5, 5, 1, 0, u"10", 2, 3},
      {5, 0, 5, 5, 5, 2.5, 0, 1, u"5", 2, 3}}},
    {"NegativeOffsetToTheRight",
     {u"-2"},
     {{1.6, -1.2, 31.6, 38.8, 16.6, 18.8, 0.6, 0.8, u"50", 0, 1},
      {0, -2, 10, -2, 5, -2, 1, 0, u"10", 2, 3},
      {12, 0, 12, 5, 12, 2.5, 0, 1, u"5", 2, 3}}},
};

// Named by its case in test output.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DimLines : public testing::TestWithParam<Case> {};

TEST_P(DimLines, AddsADimensionBesideEveryLineAndSendsTheRestBack) {
  const Case& c = GetParam();
  TJGdata jg;
  ASSERT_TRUE(jg.OpenTempBytes(kHost).ok());
  ASSERT_TRUE(dimlines::Answer(jg, c.args));
  const std::string answer = jg.AnswerBytes();
  EXPECT_TRUE(kt53::CheckAnswer(answer).empty());
  const std::vector<kt53::AnswerComment> comments = kt53::AnswerComments(answer);
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0].text, u"dimlines: 3 dimensions");

  TJGdata back;
  ASSERT_TRUE(back.OpenTempBytes(answer).ok());
  ASSERT_EQ(back.EntDimN, static_cast<int32_t>(c.dims.size()));
  for (size_t i = 0; i < c.dims.size(); ++i) {
    SCOPED_TRACE(i);
    const Dim& want = c.dims[i];
    const TJwwEntDim& got = back.EntDim[i];
    EXPECT_NEAR(got.lin.x1, want.lx1, 1e-9);
    EXPECT_NEAR(got.lin.y1, want.ly1, 1e-9);
    EXPECT_NEAR(got.lin.x2, want.lx2, 1e-9);
    EXPECT_NEAR(got.lin.y2, want.ly2, 1e-9);
    EXPECT_NEAR(got.txt.x1, want.tx, 1e-9);
    EXPECT_NEAR(got.txt.y1, want.ty, 1e-9);
    EXPECT_NEAR(got.txt.x2, want.dx, 1e-9);
    EXPECT_NEAR(got.txt.y2, want.dy, 1e-9);
    EXPECT_EQ(got.txt.st, want.text);
    EXPECT_EQ(got.att.LGrp, want.group);
    EXPECT_EQ(got.att.Lay, want.layer);
    EXPECT_EQ(got.lin.att.Col, 2);  // the drawing's current colour
  }
  // The host's entities come back as they were: the line, the polyline still one, the circle.
  ASSERT_EQ(back.EntLineN, 3);
  EXPECT_EQ(back.EntLine[0].CrvNo, 0);
  EXPECT_GT(back.EntLine[1].CrvNo, 0);
  EXPECT_EQ(back.EntLine[1].CrvNo, back.EntLine[2].CrvNo);
  ASSERT_EQ(back.EntCircN, 1);
  EXPECT_EQ(back.EntCirc[0].cr, 5);
  EXPECT_EQ(back.EntCount(), 7);
}

INSTANTIATE_TEST_SUITE_P(Offsets, DimLines, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& p) {
                           return std::string(p.param.name);
                         });

// A wrong OFFSET gives an answer of one comment, which draws nothing; one that is no number
// is named.
TEST(DimLinesArguments, AWrongOffsetAnswersWithAComment) {
  const std::string usage = "OFFSET a distance other than 0 (default 5)\r\n";
  const struct {
    std::vector<std::u16string> args;
    std::string reason;
  } wrong[] = {{{u"0"}, ""},
               {{u"five"}, "'five' is not a number; "},
               {{u"1e999"}, "'1e999' is beyond the range of numbers; "},
               {{u"1", u"2"}, ""}};
  for (const auto& c : wrong) {
    SCOPED_TRACE(testing::PrintToString(c.args.size()) + " " + c.reason);
    TJGdata jg;
    ASSERT_TRUE(jg.OpenTempBytes(kHost).ok());
    EXPECT_FALSE(dimlines::Answer(jg, c.args));
    EXPECT_EQ(jg.AnswerBytes(), "\xEF\xBB\xBFh#usage: dimlines [OFFSET]: " + c.reason + usage);
  }
}

}  // namespace
