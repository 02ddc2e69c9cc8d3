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
// The one-letter names keep the mark columns of the table below narrow. The numeric values matter
// too, since the tests use them as indexes into a three-part total: unchanged 0, added 1, removed
// 2.
constexpr Change U = Change::Unchanged, A = Change::Added, R = Change::Removed;

// Ends every line with CR LF, the last one included, so {"lg0", "ly1"} becomes "lg0\r\nly1\r\n".
std::string Lines(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\r\n";
  return s;
}

// Reads text as a file into jg.
void Read(TJGdata& jg, const testing_support::TempDir& dir, const char* name,
          const std::string& text) {
  // The name is relative to dir, so a host and an answer read in the same test need different
  // names or the second file replaces the first.
  const std::u16string file = dir.File(testing_support::U16(name));
  testing_support::WriteBytes(file, text);
  // A failed ASSERT returns from this helper only. The calling test is marked as failed but goes
  // on with whatever jg holds.
  ASSERT_TRUE(jg.OpenTempFileEx(file).ok());
}

// Three attribute lines, then three entities: a line, a circle and a text, all in group 0, layer 1
// and colour 2. Marks follow that entity order, so {U, R, U} says that only the circle is gone.
const std::string kHost = Lines({"lg0", "ly1", "lc2", "0 0 10 0", "ci 5 5 3", "ch 1 2 1 0 \"abc"});

// One comparison with its expected result. An attribute or other non-entity line takes no place in
// the marks, so their number is the number of entities in the file, not of its lines.
struct Case {
  const char* what;
  std::string host, answer;
  // A changed entity has no mark of its own: it is R on the host's side and A on the answer's. An
  // entity found in both files is U on both sides, possibly at different positions.
  std::vector<Change> host_marks, answer_marks;
};

// The pairs pin down the matching. Position does not count, but each entity matches at most one
// equal entity on the other side, and the earliest takes the match: a line sent twice gives U then
// A, and one of two equal lines deleted leaves U then R on the host's side.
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
      // What the answer cannot carry plays no part: a solid has no line type or width line,
      // a text neither, a point no line type.
      {"attributes the answer does not carry",
       Lines({"lg1", "ly2", "lc3", "lt2", "lw4", "sl 0 0 1 0 1 1", "ch 0 0 1 0 \"abc", "pt 1 1"}),
       Lines({"lg1", "ly2", "lc3", "sl 0 0 1 0 1 1", "cn1", "cc0", "ch 0 0 1 0 \"abc", "pn1", "lw4",
              "pt 1 1"}),
       {U, U, U},
       {U, U, U}},
      {"a point's width is carried", Lines({"lw4", "pt 1 1"}), Lines({"lw5", "pt 1 1"}), {R}, {A}},
      // The host carries the answer out from its current attributes.
      {"answer lines before any attribute line",
       Lines({"lg1", "ly2", "lc3", "ci 0 0 5"}),
       Lines({"ci 0 0 5"}),
       {U},
       {U}},
      {"an answer line after another colour",
       Lines({"lg1", "ly2", "lc3", "ci 0 0 5"}),
       Lines({"lc4", "ci 0 0 5"}),
       {R},
       {A}},
      // Lines the host writes and never reads change nothing in an answer.
      {"host-only lines in the answer",
       Lines({"lc3", "cn2", "ch 0 0 1 0 \"abc"}),
       Lines({"hcw 9 9 9 9 9 9 9 9 9 9", "hch 9 9 9 9 9 9 9 9 9 9", "hcc 7 7 7 7 7 7 7 7 7 7",
              "lgn other", "hp1 5 5", "lc3", "cn2", "BL 1 1 \"door", "ch 0 0 1 0 \"abc"}),
       {U},
       {U}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, as the file names are the same in all of them.
    testing_support::TempDir dir;
    TJGdata host, answer;
    Read(host, dir, "host.txt", c.host);
    // Must come before the answer is read, because attributes are settled during reading. With the
    // host ending in lg1, ly2, lc3, an answer of just "ci 0 0 5" then gets group 1, layer 2 and
    // colour 3 and matches the host's circle.
    kt53::TakeHostTables(answer, host);
    Read(answer, dir, "answer.txt", c.answer);
    // The host goes first: with the arguments swapped, added and removed would change places.
    const kt53::DrawingDiff d = kt53::CompareDrawings(host, answer);
    EXPECT_EQ(d.host, c.host_marks);
    EXPECT_EQ(d.answer, c.answer_marks);
    std::array<int32_t, 3> want{};
    // Only removals are counted here. An unchanged entity is marked on both sides, so counting the
    // host's U marks as well would double it.
    for (const Change m : c.host_marks) want[static_cast<size_t>(m)] += m == R ? 1 : 0;
    // For the recoloured circle the host's {U, R, U} gives one removed and the answer's {U, A, U}
    // gives two unchanged and one added, so the total is {2, 1, 1}.
    for (const Change m : c.answer_marks) want[static_cast<size_t>(m)] += 1;
    EXPECT_EQ(d.total, want);
  }
}

// An entity that changes layer is counted on both: removed on the layer it left, added on the one
// it reached. The answer names group and layer before its entities, so this test needs no host
// tables.
TEST(CompareDrawings, CountsEachLayerApart) {
  testing_support::TempDir dir;
  TJGdata host, answer;
  Read(host, dir, "host.txt", Lines({"lg1", "ly2", "0 0 1 0", "ly3", "ci 0 0 1", "ci 0 0 2"}));
  Read(answer, dir, "answer.txt",
       Lines({"lg1", "ly3", "ci 0 0 1", "lg0", "ly0", "ci 0 0 2", "ci 0 0 4"}));
  const kt53::DrawingDiff d = kt53::CompareDrawings(host, answer);
  using L = std::array<int32_t, 3>;  // unchanged, added, removed
  // The index is group times 16 plus layer, so group 1, layer 2 is 0x12.
  EXPECT_EQ(d.layers[0x12], (L{0, 0, 1}));
  EXPECT_EQ(d.layers[0x13], (L{1, 0, 1}));
  // The circle of radius 2 came here from layer 0x13, where it counts as removed; the circle of
  // radius 4 is new.
  EXPECT_EQ(d.layers[0x00], (L{0, 2, 0}));
  EXPECT_EQ(d.total, (L{1, 2, 2}));
}

// An answer's text of style 2 takes the host's style 2: its sizes and colour are the host's,
// so a text the tool sent back unchanged is unchanged.
TEST(CompareDrawings, AnAnswerReadWithTheHostsTablesHoldsItsTextsAsTheHostWill) {
  testing_support::TempDir dir;
  // Styles are numbered from 1, so the second value on each of the hcw, hch, hcd and hcc lines
  // belongs to the style that cn2 selects.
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
  // ASSERT, not EXPECT, because the lines below index the first text.
  ASSERT_EQ(with.EntTextN, 1);
  EXPECT_EQ(with.EntText[0].mw, 5.0);
  EXPECT_EQ(with.EntText[0].mh, 6.0);
  EXPECT_EQ(with.EntText[0].md, 0.5);
  EXPECT_EQ(with.EntText[0].att.Col, 9);
  // The tenth value of the hrgb line lands at index 10, so this table is counted from 1 as well.
  EXPECT_EQ(with.RGB[10], 255);
  // The answer's own text has no name lines, so both names can only have come from the host's
  // tables.
  EXPECT_EQ(testing_support::U8(with.LGrpName[0]), "外");
  EXPECT_EQ(testing_support::U8(with.LayName[0]), "枠");
  EXPECT_EQ(kt53::CompareDrawings(host, with).host, std::vector<Change>{U});
  // The same bytes read without the host's tables give style 2 other sizes, and the text no longer
  // matches.
  EXPECT_EQ(kt53::CompareDrawings(host, without).host, std::vector<Change>{R});
}

// The answer the library itself makes of a host's file, sent back untouched, holds every
// entity unchanged: attributes it does not carry, a negative radius sent turned, a style
// outside the table sent free, colour values it sends as 0 and attribute bits included.
TEST(CompareDrawings, TheLibrarysOwnUntouchedCopyIsUnchanged) {
  // The dimension near the end has an empty text over a line from 0 0 to 3 4. It goes out with the
  // measured length, 5, and must still count as unchanged.
  const std::string host = Lines({"lg1",
                                  "ly2",
                                  "lc3",
                                  "lt2",
                                  "lw4",
                                  "sl 0 0 1 0 1 1",
                                  "sl 0 0 4 0",
                                  "ch 0 0 1 0 \"abc",
                                  "pt 1 1",
                                  "pt 2 2 1 30 4",
                                  "z1",
                                  "ci 0 0 -5 0 90 0.5 30",
                                  "sc 1 1 -2 1 -30 0 90 0",
                                  "so 0 0 -4 1 0 0 90 1",
                                  "ci 3 3 -2",
                                  "cn0 3 4 0.5 2",
                                  "ch 0 5 1 0 \"a",
                                  "cn0 7 8 0 5",
                                  "ch 0 6 1 0 \"b",
                                  "cn11",
                                  "ch 0 9 1 0 \"c",
                                  "lc10 -5",
                                  "sl 0 0 1 0 1 1",
                                  "lc10 99999999",
                                  "se 0 0 3 1 0 0 90 0",
                                  "lc5",
                                  "msg",
                                  "0 0 3 4",
                                  "cs 1 1 1 0 \"",
                                  "pl",
                                  "0 0 1 0",
                                  "1 0 1 1",
                                  "#"});
  TJGdata d;
  ASSERT_TRUE(d.OpenTempBytes(host).ok());
  // Taken from the reader rather than written as a number, so lines can be added to the host above
  // without changing the expectation.
  const int32_t entities = d.EntCount();
  // The regrouping walk sends polyline segments after everything else, which must make no
  // difference to the result.
  for (bool regroup : {false, true}) {
    SCOPED_TRACE(regroup ? "S_EntAllp" : "S_EntAll");
    // Both walks use the same d, so the buffer is reset first; lines left from the first walk
    // would come back as added entities in the second.
    d.S_Init();
    d.StopJwwGaibu();
    kt53::LeftOut left;
    regroup ? d.S_EntAllp(kt53::EntOverrides{}, left) : d.S_EntAll(kt53::EntOverrides{}, left);
    // An entity left out of the answer would show up below as removed; checking here tells a
    // dropped entity from one that came back different.
    EXPECT_TRUE(left.empty());
    TJGdata read, answer;
    ASSERT_TRUE(read.OpenTempBytes(host).ok());
    kt53::TakeHostTables(answer, read);
    ASSERT_TRUE(answer.OpenTempBytes(d.AnswerBytes()).ok());
    const kt53::DrawingDiff diff = kt53::CompareDrawings(read, answer);
    EXPECT_EQ(diff.total, (std::array<int32_t, 3>{entities, 0, 0}));
  }
}

}  // namespace
