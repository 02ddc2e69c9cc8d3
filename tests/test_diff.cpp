// The comparison of a host's file with a tool's answer: a table of hand-written pairs, each
// with what must count as unchanged, removed and added, and the answer read with the host's
// tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/Diff.h"
#include "support/TestSupport.h"

namespace {

using kt53::Change;
constexpr Change U = Change::Unchanged, A = Change::Added, R = Change::Removed;

std::string Lines(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\r\n";
  return s;
}

// Reads text as a file into jg.
void Read(TJGdata& jg, const testing_support::TempDir& dir, const char* name,
          const std::string& text) {
  const std::u16string file = dir.File(testing_support::U16(name));
  testing_support::WriteBytes(file, text);
  ASSERT_TRUE(jg.OpenTempFileEx(file).ok());
}

const std::string kHost = Lines({"lg0", "ly1", "lc2", "0 0 10 0", "ci 5 5 3", "ch 1 2 1 0 \"abc"});

struct Case {
  const char* what;
  std::string host, answer;
  std::vector<Change> host_marks, answer_marks;
};

TEST(CompareDrawings, MarksWhatTheToolChanged) {
  const Case cases[] = {
      {"the same lines", kHost, kHost, {U, U, U}, {U, U, U}},
      {"a line moved",
       kHost,
       Lines({"lg0", "ly1", "lc2", "0 1 10 1", "ci 5 5 3", "ch 1 2 1 0 \"abc"}),
       {R, U, U},
       {A, U, U}},
      {"the circle recoloured",
       kHost,
       Lines({"lg0", "ly1", "lc2", "0 0 10 0", "lc5", "ci 5 5 3", "lc2", "ch 1 2 1 0 \"abc"}),
       {U, R, U},
       {U, A, U}},
      {"the circle on another layer",
       kHost,
       Lines({"lg0", "ly1", "lc2", "0 0 10 0", "ly2", "ci 5 5 3", "ly1", "ch 1 2 1 0 \"abc"}),
       {U, R, U},
       {U, A, U}},
      {"a text's string changed",
       kHost,
       Lines({"lg0", "ly1", "lc2", "0 0 10 0", "ci 5 5 3", "ch 1 2 1 0 \"abd"}),
       {U, U, R},
       {U, U, A}},
      {"an arc added",
       kHost,
       Lines(
           {"lg0", "ly1", "lc2", "0 0 10 0", "ci 5 5 3", "ch 1 2 1 0 \"abc", "ci 0 0 2 0 90 1 0"}),
       {U, U, U},
       {U, U, U, A}},
      {"the circle deleted",
       kHost,
       Lines({"lg0", "ly1", "lc2", "0 0 10 0", "ch 1 2 1 0 \"abc"}),
       {U, R, U},
       {U, U}},
      {"reordered",
       kHost,
       Lines({"lg0", "ly1", "lc2", "ch 1 2 1 0 \"abc", "ci 5 5 3", "0 0 10 0"}),
       {U, U, U},
       {U, U, U}},
      {"the line duplicated",
       kHost,
       Lines({"lg0", "ly1", "lc2", "0 0 10 0", "0 0 10 0", "ci 5 5 3", "ch 1 2 1 0 \"abc"}),
       {U, U, U},
       {U, A, U, U}},
      {"one of two equal lines deleted",
       Lines({"lc2", "0 0 10 0", "0 0 10 0", "ci 5 5 3"}),
       Lines({"lc2", "ci 5 5 3", "0 0 10 0"}),
       {U, R, U},
       {U, U}},
      {"values equal as the file writes them",
       Lines({"0 0 10.0000000000000001 -0"}),
       Lines({"0 0 10 0"}),
       {U},
       {U}},
      {"segments of a polyline against the same lines alone",
       Lines({"pl", "0 0 10 0", "10 0 10 5", "#"}),
       Lines({"10 0 10 5", "0 0 10 0"}),
       {U, U},
       {U, U}},
      {"an empty answer", kHost, "", {R, R, R}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    TJGdata host, answer;
    Read(host, dir, "host.txt", c.host);
    kt53::TakeHostTables(answer, host);
    Read(answer, dir, "answer.txt", c.answer);
    const kt53::DrawingDiff d = kt53::CompareDrawings(host, answer);
    EXPECT_EQ(d.host, c.host_marks);
    EXPECT_EQ(d.answer, c.answer_marks);
    std::array<int32_t, 3> want{};
    for (const Change m : c.host_marks) want[static_cast<size_t>(m)] += m == R ? 1 : 0;
    for (const Change m : c.answer_marks) want[static_cast<size_t>(m)] += 1;
    EXPECT_EQ(d.total, want);
  }
}

TEST(CompareDrawings, CountsEachLayerApart) {
  testing_support::TempDir dir;
  TJGdata host, answer;
  Read(host, dir, "host.txt", Lines({"lg1", "ly2", "0 0 1 0", "ly3", "ci 0 0 1", "ci 0 0 2"}));
  Read(answer, dir, "answer.txt",
       Lines({"lg1", "ly3", "ci 0 0 1", "lg0", "ly0", "ci 0 0 2", "ci 0 0 4"}));
  const kt53::DrawingDiff d = kt53::CompareDrawings(host, answer);
  using L = std::array<int32_t, 3>;  // unchanged, added, removed
  EXPECT_EQ(d.layers[0x12], (L{0, 0, 1}));
  EXPECT_EQ(d.layers[0x13], (L{1, 0, 1}));
  EXPECT_EQ(d.layers[0x00], (L{0, 2, 0}));
  EXPECT_EQ(d.total, (L{1, 2, 2}));
}

// An answer's text of style 2 takes the host's style 2: its sizes and colour are the host's,
// so a text the tool sent back unchanged is unchanged.
TEST(CompareDrawings, AnAnswerReadWithTheHostsTablesHoldsItsTextsAsTheHostWill) {
  testing_support::TempDir dir;
  const std::string host_text =
      Lines({"hcw 1 5 1 1 1 1 1 1 1 1", "hch 1 6 1 1 1 1 1 1 1 1", "hcd 0 0.5 0 0 0 0 0 0 0 0",
             "hcc 1 9 1 1 1 1 1 1 1 1", "hrgb 0 0 0 0 0 0 0 0 0 255", "lgn外", "lyn枠", "cn2",
             "ch 1 2 1 0 \"abc"});
  const std::string answer_text = Lines({"cn2", "ch 1 2 1 0 \"abc"});
  TJGdata host, with, without;
  Read(host, dir, "host.txt", host_text);
  kt53::TakeHostTables(with, host);
  Read(with, dir, "answer.txt", answer_text);
  Read(without, dir, "answer.txt", answer_text);
  ASSERT_EQ(with.EntTextN, 1);
  EXPECT_EQ(with.EntText[0].mw, 5.0);
  EXPECT_EQ(with.EntText[0].mh, 6.0);
  EXPECT_EQ(with.EntText[0].md, 0.5);
  EXPECT_EQ(with.EntText[0].att.Col, 9);
  EXPECT_EQ(with.RGB[10], 255);
  EXPECT_EQ(testing_support::U8(with.LGrpName[0]), "外");
  EXPECT_EQ(testing_support::U8(with.LayName[0]), "枠");
  EXPECT_EQ(kt53::CompareDrawings(host, with).host, std::vector<Change>{U});
  EXPECT_EQ(kt53::CompareDrawings(host, without).host, std::vector<Change>{R});
}

}  // namespace
