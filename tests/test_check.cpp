// kt53-check's rules: one bad answer per rule with the line it must name, and answers that
// the library's own writer and the example tools produce, which must check clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include "exchange/Check.h"
#include "exchange/ToolSupport.h"
#include "support/TestSupport.h"

namespace {

using kt53::CheckAnswer;
using kt53::CheckRule;
using kt53::Finding;
using kt53::Severity;

// Renders findings as one "line: reason" row each. An empty list gives an empty string, so
// comparing the result with "" asserts a clean answer and prints the findings when it fails.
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
      {"invalid UTF-8 before a NUL", bom + std::string("lc1\r\nlc\xFF\r\nci\0\r\n", 15), 2,
       "not valid UTF-8"},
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
  // The two lines must stand between start and end, since a pl block has to be closed by # and
  // other entities inside it are findings.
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
  // The answer goes through a real file, so the encoding mark, the line breaks and the Japanese
  // font name and text are checked as the bytes a host would read.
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
  // Counts the files really checked. Without the minimum at the end, renamed or missing test data
  // would let the loop skip everything and the test still pass.
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    // Keeps names that end in "_out.txt" or contain "one_layer_". The second condition also lets
    // one_layer_in.txt through, which is an input and not an answer, so the next line drops it.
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
  // Fixes the code page for this test, so the result does not depend on the locale of the machine.
  // In this text the last byte of the second character, 0x7B, is also an ASCII brace, so the bytes
  // must be decoded in pairs.
  fake.UseCodeset("CP932");
  // "ch ... 日本" in CP932 is clean; a lead byte followed by a line break is not.
  EXPECT_EQ(Describe(CheckAnswer("ch 0 0 1 0 \"\x93\xfa\x96\x7b\r\n")), "");
  const std::vector<Finding> fs = CheckAnswer("lc1\r\nch 0 0 1 0 \"\x93\r\n");
  ASSERT_EQ(fs.size(), 1u) << Describe(fs);
  EXPECT_EQ(fs[0].line, 2);
  EXPECT_NE(fs[0].reason.find("ANSI code page"), std::string::npos);
}

// An answer checked with a code set in force, and its findings (the first of them for a
// prefix).
struct CodesetCase {
  const char* name;
  const char* codeset;
  std::string answer;
  const char* findings;
};

// The decoder tells which bytes it could not decode: a U+FFFD that a text passed on spells in
// UTF-8 is a character like any other; the finding names the code page assumed and the
// option that reads the answer.
TEST(Check, UndecodableBytesAreToldByTheDecoder) {
  const std::string japanese = "ch 0 0 1 0 \"\x93\xfa\x96\x7b\r\n";  // 日本 in CP932
  const CodesetCase cases[] = {
      {"U+FFFD in UTF-8", "UTF-8", "ch 0 0 1 0 \"a\xEF\xBF\xBD\r\nlc1\r\n", ""},
      {"U+FFFD beside an invalid byte", "UTF-8",
       "ch 0 0 1 0 \"\xEF\xBF\xBD\r\nch 0 0 1 0 \"\xE3\x81\r\nzz\r\n",
       "2: a byte sequence that is not valid in the ANSI code page assumed for a file without a "
       "mark (UTF-8): the answer reads whole as code page 1251: --code-page 1251\n3: unknown "
       "keyword 'zz'\n"},
      {"a CP932 answer read as UTF-8", "UTF-8", "lc1\r\n" + japanese + japanese,
       "2: a byte sequence that is not valid in the ANSI code page assumed for a file without a "
       "mark (UTF-8): the answer reads whole as code page 932: --code-page 932\n3: a byte "
       "sequence that is not valid in the ANSI code page assumed for a file without a mark "
       "(UTF-8): the answer reads whole as code page 932: --code-page 932\n"},
      {"a UTF-8 answer read as CP932", "CP932", "ch 0 0 1 0 \"\xE3\x81\x82\r\n",
       "1: a byte sequence that is not valid in the ANSI code page assumed for a file without a "
       "mark (the system's own): the answer reads whole as UTF-8: --code-page 65001\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::FakeServices fake;
    fake.UseCodeset(c.codeset);
    EXPECT_EQ(Describe(CheckAnswer(c.answer)), c.findings);
  }
}

std::vector<Finding> Errors(const std::vector<Finding>& fs) {
  std::vector<Finding> out;
  for (const Finding& f : fs) {
    if (f.severity == Severity::Error) out.push_back(f);
  }
  return out;
}

// Lines that the reader takes exactly as their writer meant them: no error; what is legal
// but doubtful gives the one warning named.
TEST(Check, LinesTheReaderTakesAsMeantAreClean) {
  const struct {
    const char* name;
    std::string answer;
    CheckRule warning;  // Count: none
  } cases[] = {
      {"a comment inside pl", "pl\r\n0 0 1 1\r\nh#note\r\n1 1 2 2\r\n#\r\n", CheckRule::Count},
      {"a comment inside msg", "msg\r\nh#a\r\n0 0 10 0\r\nh#b\r\ncs 5 1 1 0 \"10\r\n",
       CheckRule::Count},
      {"z1 and cn3 between msg and cs", "msg\r\nz1\r\n0 0 10 0\r\ncn3\r\ncs 5 1 1 0 \"10\r\n",
       CheckRule::Count},
      {"hexadecimal colour", "lc$A\r\n", CheckRule::Count},
      {"hexadecimal colour with 0x", "lc0x0B\r\n", CheckRule::Count},
      {"hexadecimal point colour", "pn$3\r\n", CheckRule::Count},
      {"hexadecimal solid colour value", "lc10 $FFFF\r\n", CheckRule::Count},
      {"a group with its status", "lg5 1\r\nlyA 0\r\n", CheckRule::Count},
      {"style 0 with its sizes and colour", "cn0 2.5 3 0.5 4\r\n", CheckRule::Count},
      {"the largest written number", "ci 0 0 1.79769313486232E308\r\n", CheckRule::Count},
      {"an arc", "ci 0 0 5 0 90 0.5 30\r\n", CheckRule::Count},
      {"a text with blanks in its string", "ch 0 0 1 0 \"two  words\r\n", CheckRule::Count},
      {"a mark", "pt 1 2 1.5 45 -3\r\n", CheckRule::Count},
      {"# x ends the pl block", "pl\r\n0 0 1 1\r\n# x\r\n", CheckRule::IgnoredFields},
      {"pl with a word", "pl x\r\n0 0 1 1\r\n#\r\n", CheckRule::IgnoredFields},
      {"a bare font line, as S_Font(\"\") writes it", "cn\"$\r\n", CheckRule::NoFontName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Finding> fs = CheckAnswer(c.answer);
    EXPECT_EQ(Describe(Errors(fs)), "");
    ASSERT_EQ(fs.size(), c.warning == CheckRule::Count ? 0u : 1u) << Describe(fs);
    if (!fs.empty()) {
      EXPECT_EQ(fs[0].rule, c.warning);
      EXPECT_EQ(fs[0].severity, Severity::Warning);
    }
  }
}

// Lines that the reader takes other than their writer meant them: an error with its reason.
TEST(Check, LinesTheReaderChangesAreFlaggedWithTheReason) {
  const struct {
    const char* name;
    std::string answer;
    int64_t line;
    CheckRule rule;
    const char* reason;  // a part of the reason
  } cases[] = {
      {"a radius beyond the largest double", "ci 0 0 1e999\r\n", 1, CheckRule::Infinite,
       "field 3 '1e999' is beyond the largest number"},
      {"a line coordinate beyond it", "0 0 1.8e308 1\r\n", 1, CheckRule::Infinite, "field 2"},
      {"a radius of 400 digits", "ci 0 0 " + std::string(400, '9') + "\r\n", 1, CheckRule::Infinite,
       "field 3 '999"},
      {"a colour beyond 32 bits", "lc99999999999\r\n", 1, CheckRule::IntegerRange,
       "'lc99999999999' is beyond 32 bits"},
      {"a solid colour value beyond 32 bits", "lc10 4294967297\r\n", 1, CheckRule::IntegerRange,
       "field 1 '4294967297'"},
      {"a solid code beyond 32 bits", "sc 0 0 5 1 0 0 90 99999999999\r\n", 1,
       CheckRule::IntegerRange, "field 8"},
      {"a hexadecimal colour beyond 32 bits", "lc$1FFFFFFFF\r\n", 1, CheckRule::IntegerRange,
       "beyond 32 bits"},
      {"a text string of two words without its quote", "ch 0 0 1 0 two words\r\n", 1,
       CheckRule::DroppedField, "field 6 'words' is more than 'ch' takes"},
      {"a group status that is no number", "lg5 abc\r\n", 1, CheckRule::NotAnInteger,
       "field 1 'abc' is not an integer"},
      {"a style other than 0 with values", "cn5 1E5 -1\r\n", 1, CheckRule::DroppedField,
       "field 1 '1E5'"},
      {"style 0 with one value", "cn0 5\r\n", 1, CheckRule::DroppedField, "field 1 '5'"},
      {"style 0 with a value too many", "cn0 1 2 3 4 5\r\n", 1, CheckRule::DroppedField,
       "field 5 '5'"},
      {"an arc with a field too many", "ci 0 0 5 0 90 0.5 30 7\r\n", 1, CheckRule::DroppedField,
       "field 8 '7'"},
      {"a colour other than 10 with a value", "lc5 7\r\n", 1, CheckRule::DroppedField,
       "field 1 '7'"},
      {"a text value of two digits", "cc12\r\n", 1, CheckRule::NotAValue, "'cc12'"},
      {"a font name without its quote", "cn$MS Gothic\r\n", 1, CheckRule::DroppedField,
       "field 1 'Gothic'"},
      {"a second dimension line", "msg\r\n0 0 1 1\r\n0 0 2 2\r\ncs 5 1 1 0 \"2\r\n", 3,
       CheckRule::DimensionBroken, "msg of line 1"},
      {"a dimension text without its line", "msg\r\ncs 5 1 1 0 \"2\r\n", 2,
       CheckRule::DimensionBroken, "msg of line 1"},
      {"pl inside pl", "pl\r\n0 0 1 1\r\npl\r\n1 1 2 2\r\n#\r\n", 3, CheckRule::PolylineBroken,
       "'pl' inside the pl block of line 1"},
      {"terminal control sequences are escaped", "zz\x1b]0;title\x07\r\n", 1,
       CheckRule::UnknownKeyword, "'zz\\u001b]0;title\\u0007'"},
      {"a line break and a backslash in a field", "lc1 \"a\\b\tc\r\n", 1, CheckRule::DroppedField,
       "'a\\\\b\\tc'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Finding> fs = CheckAnswer(c.answer);
    ASSERT_EQ(fs.size(), 1u) << Describe(fs);
    EXPECT_EQ(fs[0].line, c.line);
    EXPECT_EQ(fs[0].rule, c.rule);
    EXPECT_EQ(fs[0].severity, Severity::Error);
    EXPECT_NE(fs[0].reason.find(c.reason), std::string::npos) << fs[0].reason;
    for (const char ch : fs[0].reason) EXPECT_GE(static_cast<unsigned char>(ch), 0x20u);
  }
}

// UTF-8 with its mark, and UTF-16 in either order with its mark, of an ASCII text.
std::string Encoded(std::string_view ascii, kt53::TextEncoding encoding) {
  if (encoding == kt53::TextEncoding::Utf8) return "\xEF\xBB\xBF" + std::string(ascii);
  const bool le = encoding == kt53::TextEncoding::Utf16LE;
  std::string out = le ? "\xFF\xFE" : "\xFE\xFF";
  for (const char c : ascii) {
    out += le ? c : '\0';
    out += le ? '\0' : c;
  }
  return out;
}

constexpr kt53::TextEncoding kMarkedEncodings[] = {
    kt53::TextEncoding::Utf8, kt53::TextEncoding::Utf16LE, kt53::TextEncoding::Utf16BE};

// The comments of an answer as the walk finds them, numbered as an editor numbers lines; a
// text whose string begins with h# is no comment.
TEST(Check, CommentsAreListedWithTheirLines) {
  const std::string text =
      "lc1\r\nh#first\r\n\r\n  h#second  words \r\nch 0 0 1 0 \"h#no\r\npl\r\nh#inside\r\n#\r\n";
  for (const kt53::TextEncoding e : kMarkedEncodings) {
    SCOPED_TRACE(static_cast<int>(e));
    const std::vector<kt53::AnswerComment> cs = kt53::AnswerComments(Encoded(text, e));
    ASSERT_EQ(cs.size(), 3u);
    EXPECT_EQ(cs[0].line, 2);
    EXPECT_EQ(cs[0].text, u"first");
    EXPECT_EQ(cs[1].line, 4);
    EXPECT_EQ(cs[1].text, u"second  words ");
    EXPECT_EQ(cs[2].line, 7);
    EXPECT_EQ(cs[2].text, u"inside");
  }
  // A tool's comments read back from its answer, as a test of the tool reads them.
  TJGdata jg;
  jg.S_Init();
  jg.S_Comment(u"tidy: 2 lines");
  jg.S_Line(0, 0, 1, 1);
  jg.S_Comment(u"日本語  と\tタブ");
  const std::vector<kt53::AnswerComment> back =
      kt53::AnswerComments(jg.AnswerBytes(kt53::AnswerEncoding::Utf8WithMark));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].line, 1);
  EXPECT_EQ(back[0].text, u"tidy: 2 lines");
  EXPECT_EQ(back[1].line, 3);
  EXPECT_EQ(back[1].text, u"日本語  と\tタブ");
}

// A file is read in pieces of 1 MiB: a line longer than a piece, and a CR LF that a piece
// boundary splits, leave the line numbers as they are in every encoding.
TEST(Check, FilesAreCheckedPieceByPieceWithTheSameLines) {
  constexpr size_t kPiece = size_t{1} << 20;
  testing_support::TempDir dir;
  const std::u16string file = dir.File(u"JWC_TEMP.TXT");
  for (const kt53::TextEncoding e : kMarkedEncodings) {
    SCOPED_TRACE(static_cast<int>(e));
    const size_t width = e == kt53::TextEncoding::Utf8 ? 1 : 2;
    const size_t mark = e == kt53::TextEncoding::Utf8 ? 3 : 2;
    // Line 1 ends with its CR as the piece's last byte; line 3 is three pieces long.
    std::string text = "h#" + std::string((kPiece - mark) / width - 3, 'a') + "\r\n";
    text += "zz\r\nh#" + std::string(3 * kPiece, 'b') + "\r\nqq\r\n";
    const std::string bytes = Encoded(text, e);
    ASSERT_EQ(bytes[kPiece - width], e == kt53::TextEncoding::Utf16BE ? '\0' : '\r');
    testing_support::WriteBytes(file, bytes);
    const kt53::CheckedFile checked = kt53::CheckAnswerFile(file);
    ASSERT_EQ(checked.status, kt53::OpenStatus::Ok);
    EXPECT_EQ(Describe(checked.findings), "2: unknown keyword 'zz'\n4: unknown keyword 'qq'\n");
  }
}

// A file whose bytes come in the pieces a test chooses, whatever size the reader asks for.
class CutFile final : public kt53::InputFile {
 public:
  CutFile(std::string bytes, std::vector<size_t> cuts)
      : bytes_(std::move(bytes)), cuts_(std::move(cuts)) {}
  bool ReadInPieces(size_t, const std::function<bool(std::string_view)>& sink) override {
    size_t at = 0;
    for (size_t cut : cuts_) {
      cut = std::min(cut, bytes_.size());
      if (cut > at && !sink(std::string_view(bytes_).substr(at, cut - at))) return true;
      at = std::max(at, cut);
    }
    if (at < bytes_.size()) sink(std::string_view(bytes_).substr(at));
    return true;
  }

 private:
  std::string bytes_;
  std::vector<size_t> cuts_;
};

class CutServices final : public kt53::detail::ForwardingServices {
 public:
  CutServices() : ForwardingServices(kt53::CurrentServices()), scope_(*this) {}
  kt53::OpenedFile OpenForReading(const std::u16string&) override {
    return {std::make_unique<CutFile>(bytes, cuts), kt53::OpenFailure::kNone};
  }
  std::u16string AnsiDecodeChecked(std::string_view b,
                                   std::vector<kt53::UndecodedBytes>& undecoded) override {
    return base_.AnsiDecodeChecked(b, undecoded);
  }
  std::string bytes;
  std::vector<size_t> cuts;

 private:
  kt53::ScopedServices scope_;
};

// Where a piece of the file ends changes no finding: each answer is checked with a cut at
// every byte, and with every byte a piece of its own, against the answer checked whole.
TEST(Check, FindingsNeverDependOnWhereAPieceEnds) {
  using namespace std::string_literals;
  const std::string bom = "\xEF\xBB\xBF";
  const std::string utf16 = Encoded("zz\r\nlc1\rqq\r\n", kt53::TextEncoding::Utf16LE);
  const CodesetCase cases[] = {
      {"invalid UTF-8 after faulty lines", "UTF-8",
       bom + "zz\r\nci 0\r\nlc1\r\nh#\xE3\x81\r\nqq\r\n",
       "4: a byte sequence that is not valid UTF-8"},
      {"invalid UTF-8 on the last line", "UTF-8", bom + "zz\r\nh#\xFF", "2: a byte sequence"},
      {"invalid UTF-8 after a NUL", "UTF-8", bom + "zz\r\n\0\r\nh#\xFF\r\n"s,
       "3: a byte sequence that is not valid UTF-8"},
      {"a NUL and valid UTF-8 after it", "UTF-8", bom + "zz\r\nlc1\0qq\r\nyy\xC3\xA9\r\n"s,
       "1: unknown keyword 'zz'\n2: a NUL"},
      {"a lone CR and an open pl", "UTF-8", bom + "pl\r\n0 0 1 1\rzz\r\n",
       "3: 'zz' inside the pl block of line 1"},
      {"CP932: a lead byte before a line break", "CP932",
       "lc1\r\nch 0 0 1 0 \"\x93\r\nch 0 0 1 0 \"\x93\xfa\r\nzz\r\n",
       "2: a byte sequence that is not valid in the ANSI code page"},
      {"UTF-8 code page: U+FFFD and an invalid byte", "UTF-8",
       "ch 0 0 1 0 \"\xEF\xBF\xBD\r\nzz \xFF\r\n",
       "2: a byte sequence that is not valid in the ANSI"},
      {"UTF-16", "UTF-8", utf16, "1: unknown keyword 'zz'\n3: unknown keyword 'qq'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::FakeServices fake;
    fake.UseCodeset(c.codeset);
    const std::string whole = Describe(CheckAnswer(c.answer));
    EXPECT_EQ(whole.rfind(c.findings, 0), 0u) << whole;
    CutServices cut;
    cut.bytes = c.answer;
    std::vector<std::vector<size_t>> cuts;
    for (size_t at = 0; at <= c.answer.size(); ++at) cuts.push_back({at});
    cuts.emplace_back();
    for (size_t at = 1; at <= c.answer.size(); ++at) cuts.back().push_back(at);
    for (const std::vector<size_t>& at : cuts) {
      SCOPED_TRACE(at.size() == 1 ? "a cut at " + std::to_string(at[0]) : "every byte");
      cut.cuts = at;
      const kt53::CheckedFile checked = kt53::CheckAnswerFile(u"answer.txt");
      ASSERT_EQ(checked.status, kt53::OpenStatus::Ok);
      EXPECT_EQ(Describe(checked.findings), whole);
    }
  }
}

// A file that cannot be checked says why; only a regular file is read.
TEST(Check, FilesThatCannotBeCheckedNameTheirCause) {
  testing_support::TempDir dir;
  const std::u16string answer = dir.File(u"answer.txt");
  testing_support::WriteBytes(answer, "zz\r\n");
  struct Case {
    const char* name;
    std::u16string path;
    kt53::OpenStatus status;
  };
  std::vector<Case> cases = {
      {"a regular file", answer, kt53::OpenStatus::Ok},
      {"no such file", dir.File(u"none.txt"), kt53::OpenStatus::Missing},
      {"a folder", dir.File(u""), kt53::OpenStatus::NotRegular},
  };
#ifndef _WIN32
  const std::u16string fifo = dir.File(u"fifo");
  ASSERT_EQ(mkfifo(kt53::ToUtf8(fifo).c_str(), 0600), 0);
  cases.push_back({"a FIFO", fifo, kt53::OpenStatus::NotRegular});
  cases.push_back({"a device", u"/dev/null", kt53::OpenStatus::NotRegular});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kt53::CheckedFile checked = kt53::CheckAnswerFile(c.path);
    EXPECT_EQ(checked.status, c.status);
    EXPECT_EQ(checked.findings.size(), c.status == kt53::OpenStatus::Ok ? 1u : 0u);
  }
}

// Every answer the library's writers make checks clean: commands, the whole-drawing outputs
// over entities the builders made, and the setters' attributes on them.
TEST(Check, AnswersOfEveryWriterAreClean) {
  const auto build = [](TJGdata& jg) {
    jg.A_LGrp(3);
    jg.A_Lay(12);
    jg.A_Col(5, 0);
    jg.A_Ltp(2, 0);
    jg.A_Wid(2);
    jg.A_Mjs(0, 2.5, 3, 0.5, 4, 0);
    jg.A_Mbs(2);
    jg.A_Font(u"ＭＳ 明朝");
    jg.A_PCol(4, 0);
    jg.A_Attr(5);
    jg.A_Line(0, 0, 10, 0);
    jg.A_Ten(1, 2);
    jg.A_Mark(1, 2, 1.5, 45, 3);
    jg.A_Circle(0, 0, 5);
    jg.A_Arc(0, 0, 5, 10, 80, 0.5, 30);
    jg.A_Text(3, 0, 0, 1, 0, u"文字 列");
    jg.A_Dim(0, 0, 10, 0, 5, 1, 1, 0, u"10");
    jg.A_SCol(255);
    jg.A_Solid2(0, 0, 1, 1);
    jg.A_Solid3(0, 0, 1, 0, 0, 1);
    jg.A_Solid4(0, 0, 1, 0, 1, 1, 0, 1);
    jg.A_SolidC(0, 0, 5, 1, 0, 0, 90, 1);
    jg.A_SolidD(0, 0, 5, 1, 0, 0, 90, 0);
    jg.A_SolidO(0, 0, 5, 1, 0, 0, 360, 2);
    jg.A_SolidG(0, 0, 5, 0.5, 10, 30, 60, 2);
    jg.A_SColRGB(10, 20, 30);
    jg.A_Solid2(5, 5, 6, 6);
  };
  const struct {
    const char* name;
    std::function<void(TJGdata&)> calls;
  } cases[] = {
      {"S_EntAll", [](TJGdata& jg) { jg.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1); }},
      {"S_EntAll with overrides", [](TJGdata& jg) { jg.S_EntAll(1, 2, 10, 3, 1, 2, 3, 99); }},
      {"S_EntAllp", [](TJGdata& jg) { jg.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1); }},
      {"a polyline from its buffer",
       [](TJGdata& jg) {
         jg.S_PLineSet(0, 0, 1, 0);
         jg.S_PLineSet(1, 0, 1, 1);
         jg.S_PLine();
         jg.S_PLineSet(2, 2, 3, 3);
         jg.S_PLine();
       }},
      {"commands of every kind",
       [](TJGdata& jg) {
         jg.S_Comment(u"a comment\twith a tab");
         jg.S_Font(u"");
         jg.S_Mjs(4, 0, 0, 0, 0, 0);
         jg.S_Text(9, 0, 0, 0, 1, u"v");
         jg.S_SColRGB(1, 2, 3);
         jg.S_Solid4(0, 0, 1, 0, 1, 1, 0, 1);
       }},
  };
  testing_support::TempDir dir;
  const std::u16string file = dir.File(u"JWC_TEMP.TXT");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata jg;
    build(jg);
    jg.S_Init();
    c.calls(jg);
    ASSERT_TRUE(jg.SaveTempFile(file, kt53::AnswerEncoding::Utf8WithMark));
    const auto bytes = testing_support::ReadBytes(file);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(Describe(Errors(CheckAnswer(*bytes))), "") << *bytes;
  }
}

// An answer's text checks as its bytes in UTF-8 with the mark do.
TEST(Check, TextAndBytesOfAnAnswerCheckAlike) {
  using namespace std::string_literals;
  const std::string answers[] = {
      "zz\r\nlc1\r\n",
      "pl\r\n0 0 1 1\r\nlc3\r\n\r\nci 0 0 1e999\r\n",
      "msg\r\n0 0 1 1\r\n",
      "",
      // A NUL ends the text: it is the finding, and no line after it is read.
      "lc1\r\n\0ci 0 0 5\r\nzz\r\n"s,
      "zz\0qq\r\n"s,
      "\0"s,
      "pl\r\n0 0 1 1\r\n\r\n\0#\r\n"s,
  };
  for (const std::string& a : answers) {
    SCOPED_TRACE(a);
    const std::string text = Describe(kt53::CheckAnswerText(testing_support::U16(a)));
    EXPECT_EQ(text, Describe(CheckAnswer("\xEF\xBB\xBF" + a)));
    EXPECT_NE(text, "");
    EXPECT_EQ(a.find('\0') == std::string::npos, text.find("a NUL ends") == std::string::npos)
        << text;
  }
}

// A text's unpaired surrogate never reaches the host (its UTF-8 file holds U+FFFD there): the
// text is checked as the same text in a UTF-16 file, which reports it.
TEST(Check, ATextsUnpairedSurrogateIsAFindingAsInUtf16) {
  const struct {
    std::u16string text;
    int64_t line;  // of the surrogate finding; 0: none
  } cases[] = {
      {u"h#a\xD800\r\n", 1},
      {u"lc1\r\n\r\nch 0 0 1 0 \"\xDC00x\r\nzz\r\n", 3},
      {u"h#\xD800\xD800\xDC00", 1},  // a high one before a pair
      {u"pl\r\n0 0 1 1\r\nh#\xDBFF", 3},
      {u"h#\xD83D\xDE00\r\nlc1\r\n", 0},  // a pair is a character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string utf16 = "\xFF\xFE";
    for (const char16_t u : c.text) {
      utf16 += static_cast<char>(u & 0xFF);
      utf16 += static_cast<char>(u >> 8);
    }
    const std::vector<Finding> fs = kt53::CheckAnswerText(c.text);
    EXPECT_EQ(Describe(fs), Describe(CheckAnswer(utf16)));
    const auto lone = std::find_if(fs.begin(), fs.end(), [](const Finding& f) {
      return f.rule == kt53::CheckRule::LoneSurrogate;
    });
    EXPECT_EQ(lone == fs.end() ? 0 : lone->line, c.line) << Describe(fs);
  }
}

#if defined(KT53_CHECK_EXE) && !defined(_WIN32)
// kt53-check under an address-space limit below the answer's size: a long answer of short
// lines checks in full, and so does one whose every line is a finding (the first ones listed,
// the rest counted); one line longer than the limit ends in the out-of-memory exit.
TEST(CheckProgram, MemoryFollowsTheLongestLineNotTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than this limit";
#else
  testing_support::TempDir dir;
  constexpr size_t kSize = size_t{48} << 20;
  std::string many;
  many.reserve(kSize + 16);
  while (many.size() < kSize) many += "0 0 10 20\r\n";
  testing_support::WriteBytes(dir.File(u"many.txt"), "\xEF\xBB\xBF" + many);
  many.clear();
  // 24 MiB of six-byte lines, each a finding.
  constexpr size_t kFaulty = size_t{4} << 20;
  std::string faulty;
  faulty.reserve(6 * kFaulty);
  for (size_t i = 0; i < kFaulty; ++i) faulty += "ci 0\r\n";
  testing_support::WriteBytes(dir.File(u"faulty.txt"), faulty);
  faulty.clear();
  testing_support::WriteBytes(dir.File(u"long.txt"),
                              "\xEF\xBB\xBFh#" + std::string(kSize, 'a') + "\r\nlc1\r\n");
  const std::string finding = "'ci' takes 4, or 8 or more fields, not 2\n";
  const std::string unlisted = std::to_string(kFaulty - kt53::kListedFindings);
  const struct {
    const char* file;
    int rc;
    std::string first;  // the first line of the output
    std::string last;   // and its last line
    size_t lines;
  } cases[] = {
      {"many.txt", 0, "", "", 0},
      {"faulty.txt", 1, "faulty.txt:1: " + finding,
       "faulty.txt: and " + unlisted + " more (" + unlisted + " errors), not listed\n",
       kt53::kListedFindings + 1},
      {"long.txt", 6, "kt53-check: long.txt: out of memory\n",
       "kt53-check: long.txt: out of memory\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string cmd = "cd '" + dir.path().string() + "' && ulimit -v " +
                            std::to_string(24 * 1024) + " && exec '" KT53_CHECK_EXE "' " + c.file +
                            " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << out.substr(0, 2000);
    EXPECT_EQ(WEXITSTATUS(status), c.rc) << out.substr(0, 2000);
    EXPECT_EQ(static_cast<size_t>(std::count(out.begin(), out.end(), '\n')), c.lines);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), c.first);
    const size_t last = out.size() < 2 ? 0 : out.rfind('\n', out.size() - 2) + 1;
    EXPECT_EQ(out.substr(last), c.last);
  }
#endif
}
#endif

}  // namespace
