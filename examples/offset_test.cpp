// offset on a drawing in memory: the host's file as bytes, the answer as bytes, checked and
// read back as the host will read it.
#include "offset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "exchange/Check.h"
#include "exchange/JwwGaibu.h"
#include "exchange/Toolkit.h"

namespace {

// A line drawn upwards, an open polyline turning left, a closed square drawn
// counter-clockwise, a circle, a circular and an elliptical arc, and a circle of radius 0.5.
constexpr char kHost[] =
    "\xEF\xBB\xBF"
    "lg0\r\nly0\r\nlc1\r\nlt1\r\n"
    "0 0 0 10\r\n"
    "pl\r\n0 0 10 0\r\n10 0 10 10\r\n#\r\n"
    "pl\r\n20 0 30 0\r\n30 0 30 10\r\n30 10 20 10\r\n20 10 20 0\r\n#\r\n"
    "ci 50 0 5\r\n"
    "ci 70 0 5 0 90 1 0\r\n"
    "ci 90 0 5 0 90 0.5 0\r\n"
    "ci 110 0 0.5\r\n";

// The polylines of a drawing read back, as kt53::PolylineOf gives them.
std::vector<kt53::Polyline> Polylines(const TJGdata& jg) {
  std::map<int32_t, kt53::Polyline> curves;
  for (const TJwwEntLine& l : kt53::Entities<kt53::EntityKind::Line>(jg)) {
    if (l.CrvNo > 0 && !curves.contains(l.CrvNo)) curves[l.CrvNo] = kt53::PolylineOf(jg, l.CrvNo);
  }
  std::vector<kt53::Polyline> all;
  for (const auto& [crv, p] : curves) all.push_back(p);
  return all;
}

bool Same(const kt53::Polyline& got, const kt53::Polyline& want) {
  if (got.closed != want.closed || got.points.size() != want.points.size()) return false;
  for (size_t i = 0; i < got.points.size(); ++i) {
    if (std::abs(got.points[i].x - want.points[i].x) > 1e-9 ||
        std::abs(got.points[i].y - want.points[i].y) > 1e-9) {
      return false;
    }
  }
  return true;
}

struct Case {
  const char* name;
  std::u16string distance;
  std::vector<kt53::Polyline> copies;  // the polylines the copies add
  kt53::Point line_start;              // the copy of the line (0, 0)-(0, 10)
  double circle_radius;                // of the copy of the circle of radius 5
  double arc_radius;                   // of the copy of the circular arc
  int32_t circles;                     // circles in the answer
  std::u16string comment;              // the answer's comment, which counts the copies
};

// Named by its case in test output.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// To the left of the way each is drawn: the upward line moves to x -1, the square and the
// round ones shrink, and the polylines meet again where their moved segments cross.
const Case kCases[] = {
    {"Left",
     u"1",
     {{{{0, 1}, {9, 1}, {9, 10}}, false}, {{{21, 1}, {29, 1}, {29, 9}, {21, 9}}, true}},
     {-1, 0},
     4,
     4,
     3,  // the circle of radius 0.5 has no copy
     u"offset: copies of 1 line, 2 polylines, 1 circle and 1 arc; 2 circles or arcs without "
     u"one"},
    {"Right",
     u"-1",
     {{{{0, -1}, {11, -1}, {11, 10}}, false}, {{{19, -1}, {31, -1}, {31, 11}, {19, 11}}, true}},
     {1, 0},
     6,
     6,
     4,
     u"offset: copies of 1 line, 2 polylines, 2 circles and 1 arc; 1 circle or arc without "
     u"one"},
};

class Offset : public testing::TestWithParam<Case> {};

TEST_P(Offset, CopiesLinesCirclesAndArcsAndKeepsPolylinesJoined) {
  const Case& c = GetParam();
  TJGdata jg;
  ASSERT_TRUE(jg.OpenTempBytes(kHost).ok());
  ASSERT_TRUE(offset::Answer(jg, {c.distance}));
  const std::string answer = jg.AnswerBytes();
  EXPECT_TRUE(kt53::CheckAnswer(answer).empty());
  const std::vector<kt53::AnswerComment> comments = kt53::AnswerComments(answer);
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0].text, c.comment);

  TJGdata back;
  ASSERT_TRUE(back.OpenTempBytes(answer).ok());
  // The host's seven lines come back, and seven copies.
  ASSERT_EQ(back.EntLineN, 14);
  const std::vector<kt53::Polyline> polylines = Polylines(back);
  ASSERT_EQ(polylines.size(), 4u);  // the host's two and their copies
  for (const kt53::Polyline& want : c.copies) {
    bool found = false;
    for (const kt53::Polyline& got : polylines) found = found || Same(got, want);
    EXPECT_TRUE(found) << "no polyline through " << want.points.size() << " points from ("
                       << want.points[0].x << ", " << want.points[0].y << ")";
  }
  bool line_found = false;
  for (const TJwwEntLine& l : kt53::Entities<kt53::EntityKind::Line>(back)) {
    line_found = line_found || (l.CrvNo == 0 && l.x1 == c.line_start.x && l.y1 == c.line_start.y &&
                                l.x2 == c.line_start.x && l.y2 == 10);
  }
  EXPECT_TRUE(line_found);

  ASSERT_EQ(back.EntCircN, c.circles);
  bool circle_found = false;
  for (const TJwwEntCircle& ci : kt53::Entities<kt53::EntityKind::Circle>(back)) {
    circle_found = circle_found || (ci.cx == 50 && ci.cr == c.circle_radius);
  }
  EXPECT_TRUE(circle_found);
  // The elliptical arc has no copy.
  ASSERT_EQ(back.EntArcN, 3);
  const TJwwEntArc& arc = back.EntArc[2];
  EXPECT_EQ(arc.cx, 70);
  EXPECT_EQ(arc.cr, c.arc_radius);
  EXPECT_EQ(arc.sa, 0);
  EXPECT_EQ(arc.ea, 90);
}

INSTANTIATE_TEST_SUITE_P(Sides, Offset, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& p) {
                           return std::string(p.param.name);
                         });

// Without exactly one distance other than 0 the answer is one comment, which draws nothing;
// a distance that is no number is named.
TEST(OffsetArguments, AWrongDistanceAnswersWithAComment) {
  const std::string usage = "a distance other than 0, to the left of each line\r\n";
  const struct {
    std::vector<std::u16string> args;
    std::string reason;
  } wrong[] = {{{}, ""},
               {{u"0"}, ""},
               {{u"1", u"2"}, ""},
               {{u"2,5"},
                "'2,5' is not a number "
                "(the decimal point is '.'); "}};
  for (const auto& c : wrong) {
    SCOPED_TRACE(testing::PrintToString(c.args.size()) + " " + c.reason);
    TJGdata jg;
    ASSERT_TRUE(jg.OpenTempBytes(kHost).ok());
    EXPECT_FALSE(offset::Answer(jg, c.args));
    EXPECT_EQ(jg.AnswerBytes(), "\xEF\xBB\xBFh#usage: offset DISTANCE: " + c.reason + usage);
  }
}

}  // namespace
