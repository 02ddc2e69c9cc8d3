// kt53-check's rules: one bad answer per rule with the line it must name, and answers that
// the library's own writer and the example tools produce, which must check clean.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exchange/Check.h"
#include "support/TestSupport.h"

namespace {

using kt53::CheckAnswer;
using kt53::Finding;

std::string Describe(const std::vector<Finding>& fs) {
  std::string out;
  for (const Finding& f : fs) out += std::to_string(f.line) + ": " + f.reason + "\n";
  return out;
}

TEST(Check, EachRuleNamesTheLineAndItsReason) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* rule;
    std::string answer;
    int64_t line;
    const char* reason;  // a part of the reason
  } cases[] = {
      {"unknown keyword", "lc1\r\nzz 1 2\r\n", 2, "unknown keyword 'zz'"},
      {"numbers without a keyword", "ci 0 0 5\r\n1 2 3\r\n", 2, "4 fields, not 3"},
      {"a line the host writes", "hk 0\r\n", 1, "'hk' is a line the host writes"},
      {"block lines come from the host", "lc1\r\nBL 0 0 door\r\n", 2, "'BL'"},
      {"field count of a keyword", "lc1\r\nsl 0 0 1 1 2\r\n", 2, "takes 5, or 7, or 9 or more"},
      {"circle with a blank at its end", "ci 0 0 5 \r\n", 1, "takes 4, or 8 or more"},
      {"not a number", "ci 0 x 5\r\n", 1, "field 2 'x' is not a number"},
      {"NAN", "0 0 NAN 1\r\n", 1, "field 2 'NAN' is not a number"},
      {"INF", "pt inf 1\r\n", 1, "field 1 'inf' is not a number"},
      {"integer field", "pt 0 0 1 0 2.5\r\n", 1, "field 5 '2.5' is not an integer"},
      {"group number", "lg12\r\n", 1, "not one hexadecimal digit"},
      {"colour number", "lcx\r\n", 1, "is not an integer"},
      {"text value", "cc9\r\n", 1, "not one digit 0 to 8"},
      {"pl without #", "pl\r\n0 0 1 1\r\n1 1 2 2\r\n", 1, "pl is not closed by #"},
      {"pl holding a circle", "pl\r\n0 0 1 1\r\nci 0 0 5\r\n#\r\n", 3, "inside the pl block"},
      {"msg without its cs line", "msg\r\n0 0 10 0\r\nlc2\r\n", 3, "msg of line 1"},
      {"msg at the end", "lc1\r\nmsg\r\n", 2, "msg of line 2"},
      {"msg followed by a text", "msg\r\nch 0 0 1 0 \"a\r\n", 2, "msg of line 1"},
      {"dimension text without string", "msg\r\n0 0 10 0\r\ncs 5 1 1 0\r\n", 3,
       "dimension text without its string"},
      {"text without string", "lc1\r\nch 0 0 1 0\r\n", 2, "text line without its string"},
      {"text with a blank string", "ch 0 0 1 0 \"  \r\n", 1, "text line without its string"},
      {"font without a name", "cn\"$\r\n", 1, "font line without its font name"},
      {"invalid UTF-8", bom + "lc1\r\nch 0 0 1 0 \"\xE3\x81\r\n", 2, "not valid UTF-8"},
      {"lone surrogate",
       std::string("\xFF\xFE"
                   "h\0#\0\x00\xD8\r\0\n\0",
                   12),
       1, "unpaired surrogate"},
      {"NUL", std::string("lc1\r\n\0ci 0 0 5\r\n", 16), 2, "a NUL ends the text"},
      {"empty answer", "", 1, "empty answer"},
      {"mark and blank lines only", bom + "\r\n  \r\n", 2, "empty answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    const std::vector<Finding> fs = CheckAnswer(c.answer);
    ASSERT_EQ(fs.size(), 1u) << Describe(fs);
    EXPECT_EQ(fs[0].line, c.line);
    EXPECT_NE(fs[0].reason.find(c.reason), std::string::npos) << fs[0].reason;
  }
}

TEST(Check, FindingsComeInLineOrderAndReadingGoesOn) {
  // The open pl is reported at its own line, before the unknown keyword further down.
  const std::vector<Finding> fs = CheckAnswer("pl\r\n0 0 1 1\r\nzz\r\nlc1\r\nqq 1\r\n");
  ASSERT_EQ(fs.size(), 3u) << Describe(fs);
  EXPECT_EQ(fs[0].line, 3);  // "zz" ends the open pl
  EXPECT_EQ(fs[1].line, 3);  // and is no keyword
  EXPECT_EQ(fs[2].line, 5);
}

TEST(Check, AnswersOfTheLibrarysWriterAreClean) {
  TJGdata jg;
  jg.S_Init();
  jg.S_Comment(u"tidy: 6 entities deleted");
  jg.S_LGrp(10);
  jg.S_Lay(3);
  jg.S_Col(3, 0);
  jg.S_Ltp(2, 0);
  jg.S_Mjs(0, 2.5, 3, 0.5, 4, 0);
  jg.S_Mbs(1);
  jg.S_Font(u"ＭＳ ゴシック");
  jg.S_PCol(5, 0);
  jg.S_Attr(3);
  jg.S_Line(0, 0, 10, 0);
  jg.S_PLineStart();
  jg.S_Line(0, 0, 1, 1);
  jg.S_Line(1, 1, 2, 0);
  jg.S_PLineEnd();
  jg.S_Ten(1, 2);
  jg.S_Mark(1, 2, 1.5, 45, 3);
  jg.S_Circle(0, 0, 5);
  jg.S_Arc(0, 0, 5, 0, 90, 0.5, 30);
  jg.S_Text(2, 0, 0, 1, 0, u"日本語 テキスト");
  jg.S_Dim(0, 0, 10, 0, 5, 1, 1, 0, u"10");
  jg.S_SCol(255);
  jg.S_Solid2(0, 0, 1, 1);
  jg.S_Solid3(0, 0, 1, 0, 0, 1);
  jg.S_Solid4(0, 0, 1, 0, 1, 1, 0, 1);
  jg.S_SolidC(0, 0, 5, 1, 0, 0, 90, 1);
  jg.S_SolidD(0, 0, 5, 1, 0, 0, 90, 0);
  jg.S_SolidO(0, 0, 5, 1, 0, 0, 360, 2);
  jg.S_SolidG(0, 0, 5, 0.5, 10, 30, 60, 2);
  jg.S_Area();
  testing_support::TempDir dir;
  const std::u16string file = dir.File(u"JWC_TEMP.TXT");
  ASSERT_TRUE(jg.SaveTempFile(file, kt53::AnswerEncoding::Utf8WithMark));
  const auto bytes = testing_support::ReadBytes(file);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(Describe(CheckAnswer(*bytes)), "") << *bytes;

  TJGdata none;  // nothing buffered: the answer "hq"
  ASSERT_TRUE(none.SaveTempFile(file));
  EXPECT_EQ(Describe(CheckAnswer(*testing_support::ReadBytes(file))), "");
}

// A tool recolours the middle segment of a polyline the host sent: S_EntAllp's answer keeps
// every attribute line out of the pl blocks.
TEST(Check, RegroupedPolylineWithARecolouredSegmentIsClean) {
  testing_support::TempDir dir;
  const std::u16string file = dir.File(u"JWC_TEMP.TXT");
  testing_support::WriteBytes(file,
                              "\xEF\xBB\xBFlc3\r\npl\r\n0 0 1 0\r\n1 0 1 1\r\n1 1 0 1\r\n#\r\n");
  TJGdata jg;
  ASSERT_TRUE(jg.OpenTempFile(file));
  ASSERT_EQ(jg.EntLineN, 3);
  jg.EntLine[1].att.Col = 5;
  jg.S_Init();
  jg.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1);
  ASSERT_TRUE(jg.SaveTempFile(file));
  const auto bytes = testing_support::ReadBytes(file);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(Describe(CheckAnswer(*bytes)), "") << *bytes;
}

TEST(Check, AnswersOfTheExamplesAreClean) {
  const std::filesystem::path data =
      std::filesystem::path(KT53_TEST_DATA) / ".." / ".." / "examples" / "testdata";
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with("_out.txt") && name.find("one_layer_") == std::string::npos) continue;
    if (name == "one_layer_in.txt") continue;
    SCOPED_TRACE(name);
    const auto bytes = testing_support::ReadBytes(testing_support::U16(entry.path().string()));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(Describe(CheckAnswer(*bytes)), "");
    ++checked;
  }
  EXPECT_GE(checked, 6);
}

TEST(Check, AnsiAnswerIsDecodedInTheCodePage) {
  testing_support::FakeServices fake;
  fake.UseCodeset("CP932");
  // "ch ... 日本" in CP932 is clean; a lead byte followed by a line break is not.
  EXPECT_EQ(Describe(CheckAnswer("ch 0 0 1 0 \"\x93\xfa\x96\x7b\r\n")), "");
  const std::vector<Finding> fs = CheckAnswer("lc1\r\nch 0 0 1 0 \"\x93\r\n");
  ASSERT_EQ(fs.size(), 1u) << Describe(fs);
  EXPECT_EQ(fs[0].line, 2);
  EXPECT_NE(fs[0].reason.find("ANSI code page"), std::string::npos);
}

}  // namespace
