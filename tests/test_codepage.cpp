// The code page of files without a byte-order mark, chosen: the Windows code pages a host
// runs on through the system's converter, characters a code page cannot hold, the choice by
// option and environment, and a host file and answer from a Japanese system read, written and
// checked with code page 932 whatever this machine's locale is.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/Check.h"
#include "exchange/ToolSupport.h"
#include "platform/Platform.h"
#include "platform/posix/PosixServices.h"
#include "support/TestSupport.h"

namespace {

using testing_support::U16;
using testing_support::U8;

// Each test starts and ends with the system's own code page and no KT53_CODE_PAGE.
class CodePage : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    unsetenv(kt53::kCodePageVariable);
    ASSERT_TRUE(kt53::SetAnsiCodePage(0));
  }
};

std::u16string Fixture(const char* name) {
  return U16(std::string(KT53_TEST_DATA) + "/codepage/" + name);
}

TEST_F(CodePage, EachHostCodePageConvertsWhatItHoldsAndReplacesWhatItLacks) {
  const struct {
    uint32_t code_page;
    const char* held;     // UTF-8 text the code page holds ...
    std::string bytes;    // ... and its bytes there
    const char* lacking;  // a character it cannot hold (none for UTF-8)
  } cases[] = {
      {874, "กข", "\xA1\xA2", "あ"},
      {932, "日本ｱ表", "\x93\xFA\x96\x7B\xB1\x95\x5C", "한"},
      {936, "中文", "\xD6\xD0\xCE\xC4", "한"},
      {949, "한국", "\xC7\xD1\xB1\xB9", "ก"},
      {950, "中文", "\xA4\xA4\xA4\xE5", "ก"},
      {1250, "łŕ", "\xB3\xE0", "あ"},
      {1251, "Жя", "\xC6\xFF", "あ"},
      {1252, "é€", "\xE9\x80", "あ"},
      {1253, "Ωα", "\xD9\xE1", "あ"},
      {1254, "ğş", "\xF0\xFE", "あ"},
      {1255, "אב", "\xE0\xE1", "あ"},
      {1256, "بت", "\xC8\xCA", "あ"},
      {1257, "ąč", "\xE0\xE8", "あ"},
      {1258, "đĐ", "\xF0\xD0", "あ"},
      {65001, "日本", "\xE6\x97\xA5\xE6\x9C\xAC", nullptr},
  };
  kt53::Services& native = kt53::NativeServices();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code_page);
    ASSERT_TRUE(kt53::CodePageAvailable(c.code_page));
    ASSERT_TRUE(kt53::SetAnsiCodePage(c.code_page));
    EXPECT_EQ(kt53::AnsiCodePage(), c.code_page);
    EXPECT_EQ(native.AnsiIsUtf8(), c.code_page == 65001);
    EXPECT_EQ(native.AnsiEncode(U16(c.held)), c.bytes);
    EXPECT_EQ(U8(native.AnsiDecode(c.bytes)), c.held);
    // The answers' rule: a character the code page lacks becomes "?", the rest stays.
    if (c.lacking != nullptr) {
      EXPECT_EQ(native.AnsiEncode(U16(std::string("a") + c.lacking + "b")), "a?b");
    }
  }
}

TEST_F(CodePage, OnlyKnownCodePagesAreTakenAndZeroIsTheSystemsOwn) {
  ASSERT_TRUE(kt53::SetAnsiCodePage(932));
  for (const uint32_t unknown : {1u, 437u, 850u, 1200u, 1201u, 1259u, 20932u, 65000u, 99999u}) {
    SCOPED_TRACE(unknown);
    EXPECT_FALSE(kt53::CodePageAvailable(unknown));
    EXPECT_FALSE(kt53::SetAnsiCodePage(unknown));
    EXPECT_EQ(kt53::AnsiCodePage(), 932u);  // unchanged
  }
  EXPECT_EQ(kt53::NativeServices().AnsiEncode(u"\u65E5"), "\x93\xFA");
  ASSERT_TRUE(kt53::SetAnsiCodePage(0));
  EXPECT_EQ(kt53::AnsiCodePage(), 0u);
  const auto system = kt53::detail::MakePosixServices(kt53::detail::LocaleCodeset());
  EXPECT_EQ(kt53::NativeServices().AnsiIsUtf8(), system->AnsiIsUtf8());
  EXPECT_EQ(kt53::NativeServices().AnsiEncode(u"x\u00E9"), system->AnsiEncode(u"x\u00E9"));
}

TEST_F(CodePage, NumbersAreDecimalDigitsOnly) {
  const struct {
    const char* text;
    std::optional<uint32_t> number;
  } cases[] = {
      {"932", 932},
      {"0", 0},
      {"065001", std::nullopt},  // six digits
      {"01252", 1252},
      {"", std::nullopt},
      {"+932", std::nullopt},
      {" 932", std::nullopt},
      {"932 ", std::nullopt},
      {"0x3A4", std::nullopt},
      {"cp932", std::nullopt},
      {"\xEF\xBC\x99\xEF\xBC\x93\xEF\xBC\x92", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kt53::CodePageNumber(c.text), c.number);
  }
}

TEST_F(CodePage, TheOptionWinsOverTheEnvironmentAndBadValuesAreUsageErrors) {
  const struct {
    const char* what;
    std::vector<std::u16string> args;
    const char* environment;  // nullptr: unset
    bool ok;
    uint32_t code_page;  // in force afterwards
    std::vector<std::u16string> rest;
    const char* error;  // a part of the message
  } cases[] = {
      {"neither", {u"f.txt"}, nullptr, true, 0, {u"f.txt"}, ""},
      {"option",
       {u"--json", u"--code-page", u"932", u"f.txt"},
       nullptr,
       true,
       932,
       {u"--json", u"f.txt"},
       ""},
      {"option with =", {u"--code-page=1252", u"f.txt"}, nullptr, true, 1252, {u"f.txt"}, ""},
      {"environment", {u"f.txt"}, "936", true, 936, {u"f.txt"}, ""},
      {"empty environment", {u"f.txt"}, "", true, 0, {u"f.txt"}, ""},
      {"option wins", {u"--code-page", u"950", u"f.txt"}, "936", true, 950, {u"f.txt"}, ""},
      {"option wins over a bad environment", {u"--code-page", u"949"}, "x", true, 949, {}, ""},
      {"last option counts",
       {u"--code-page", u"932", u"--code-page=1251"},
       nullptr,
       true,
       1251,
       {},
       ""},
      {"zero is the system's", {u"--code-page", u"0"}, "932", true, 0, {}, ""},
      {"unknown number",
       {u"--code-page", u"437", u"f.txt"},
       nullptr,
       false,
       0,
       {},
       "--code-page 437 names no code page"},
      {"not a number",
       {u"--code-page", u"sjis"},
       nullptr,
       false,
       0,
       {},
       "--code-page sjis names no code page"},
      {"missing value",
       {u"f.txt", u"--code-page"},
       nullptr,
       false,
       0,
       {},
       "--code-page needs a code page number"},
      {"bad environment",
       {u"f.txt"},
       "1200",
       false,
       0,
       {},
       "KT53_CODE_PAGE=1200 names no code page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    if (c.environment != nullptr) setenv(kt53::kCodePageVariable, c.environment, 1);
    std::vector<std::u16string> args = c.args;
    std::string error;
    EXPECT_EQ(kt53::TakeCodePage(args, error), c.ok);
    EXPECT_EQ(kt53::AnsiCodePage(), c.code_page);
    if (c.ok) {
      EXPECT_EQ(args, c.rest);
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST(CodePageEnvironment, TheLibraryTakesItWhenNothingIsChosen) {
  // A tool started with KT53_CODE_PAGE reads in that code page without asking for it. The
  // environment is asked once, on first use: each child is a fresh run of this test alone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv(kt53::kCodePageVariable, "932", 1);
  EXPECT_EXIT(
      {
        const bool ok = kt53::AnsiCodePage() == 932 &&
                        kt53::NativeServices().AnsiDecode("\x93\xFA") == u"\u65E5";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  setenv(kt53::kCodePageVariable, "12345", 1);  // not a code page: the system's own
  EXPECT_EXIT(std::exit(kt53::AnsiCodePage() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
  unsetenv(kt53::kCodePageVariable);
}

TEST_F(CodePage, AJapaneseHostFileReadsAndIsAnsweredInCodePage932) {
  const std::u16string host = Fixture("host.txt");
  ASSERT_TRUE(kt53::SetAnsiCodePage(932));
  TJGdata jg;
  ASSERT_TRUE(jg.OpenTempFile(host));
  EXPECT_FALSE(jg.MojiCode);
  EXPECT_EQ(U8(jg.ZumenFile), "C:\\設計\\事務所 平面図.zumen");
  EXPECT_EQ(U8(jg.LGrpName[0]), "一階 平面");
  EXPECT_EQ(U8(jg.LayName[1]), "壁");
  EXPECT_EQ(U8(jg.LayName[2]), "寸法・注記");
  EXPECT_EQ(U8(jg.CurFont), "ＭＳ 明朝");
  ASSERT_EQ(jg.EntTextN, 2);
  EXPECT_EQ(U8(jg.EntText[0].st), "会議室 Ａ");
  // 表 is 95 5C: its trail byte is a backslash, which must not end or split anything.
  EXPECT_EQ(U8(jg.EntText[1].st), "表示：ｶﾅ・全角＆記号①");
  EXPECT_EQ(U8(jg.EntText[1].fo), "ＭＳ 明朝");

  // The answer goes back in the host's code page; what 932 cannot hold becomes "?".
  jg.S_Init();
  jg.S_LGrp(0);
  jg.S_Lay(2);
  jg.S_Col(3, 0);
  jg.S_Font(u"ＭＳ ゴシック");
  jg.S_Text(0, 0, 0, 1, 0, u"変換済み：会議室");
  jg.S_Line(0, 0, 50, 50);
  jg.S_Comment(u"処理しました");
  testing_support::TempDir dir;
  const std::u16string answer = dir.File(u"JWC_TEMP.TXT");
  ASSERT_TRUE(jg.SaveTempFile(answer));
  EXPECT_EQ(testing_support::ReadBytes(answer), testing_support::ReadBytes(Fixture("answer.txt")));

  TJGdata fresh;
  fresh.S_Comment(u"한 \u00E9");
  ASSERT_TRUE(fresh.SaveTempFile(answer));
  EXPECT_EQ(testing_support::ReadBytes(answer), "h#? ?\r\n");
}

TEST_F(CodePage, ACodePage932AnswerChecksCleanOnlyInCodePage932) {
  const std::optional<std::string> answer = testing_support::ReadBytes(Fixture("answer.txt"));
  ASSERT_TRUE(answer);
  ASSERT_TRUE(kt53::SetAnsiCodePage(932));
  EXPECT_TRUE(kt53::CheckAnswer(*answer).empty());
  // Read as UTF-8, its three Japanese lines are broken.
  ASSERT_TRUE(kt53::SetAnsiCodePage(65001));
  const std::vector<kt53::Finding> findings = kt53::CheckAnswer(*answer);
  std::vector<int64_t> lines;
  for (const kt53::Finding& f : findings) lines.push_back(f.line);
  EXPECT_EQ(lines, (std::vector<int64_t>{4, 5, 7}));
}

// A host file read in a code page it is not written in is read so (U+FFFD for what does not
// decode), never in another: the open says how many bytes did not decode, the first line that
// holds one and which code page would read them all, and the hint names the option.
TEST_F(CodePage, AFileReadInAnotherCodePageSaysSoAndWhichOneReadsIt) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    uint32_t in_force;
    std::string bytes;
    uint64_t undecoded;
    int64_t first_line;
    uint32_t reads_as;
    const char* hint;
  } cases[] = {
      {"CP932 read as UTF-8", 65001,
       "lc1\r\n\r\nch 0 0 1 0 \"\x93\xfa\x96{\r\nch 0 0 1 0 \"\x95\\\r\n", 4, 3, 932,
       "host.txt: 4 bytes are not UTF-8 (the first in line 3); they read as code page 932: "
       "--code-page 932"},
      {"UTF-8 read as CP932", 932, "ch 0 0 1 0 \"\xE3\x81\x82\r\n", 1, 1, 65001,
       "host.txt: 1 byte is not valid in code page 932 (in line 1); it reads as UTF-8: "
       "--code-page 65001"},
      {"CP932 read as CP932", 932, "ch 0 0 1 0 \"\x93\xfa\x96{\r\n", 0, 0, 0, ""},
      {"U+FFFD spelt in UTF-8", 65001, "ch 0 0 1 0 \"\xEF\xBF\xBD\r\n", 0, 0, 0, ""},
      {"a file with the UTF-8 mark", 932,
       "\xEF\xBB\xBF"
       "ch 0 0 1 0 \"\xE3\x81\x82\r\n",
       0, 0, 0, ""},
      {"bytes after a NUL are not read", 65001, "lc1\r\n\0\xFF\r\n"s, 0, 0, 0, ""},
      // Which code page reads the file turns on the bytes after each lead byte, an ASCII
      // trail byte included, however far after a long ASCII stretch.
      {"a CP932 character with an ASCII trail byte", 65001,
       "h#" + std::string(3 << 20, 'a') + "\r\nch 0 0 1 0 \"\x93\x61\r\n", 1, 2, 932,
       "host.txt: 1 byte is not UTF-8 (in line 2); it reads as code page 932: --code-page 932"},
      {"a lead byte before the line break", 65001, "ch 0 0 1 0 \"\x93\r\nlc1\r\n", 1, 1, 1252,
       "host.txt: 1 byte is not UTF-8 (in line 1); it reads as code page 1252: --code-page 1252"},
      {"a lead byte that ends the file", 65001, "lc1\r\nch 0 0 1 0 \"a\x93", 1, 2, 1252,
       "host.txt: 1 byte is not UTF-8 (in line 2); it reads as code page 1252: --code-page 1252"},
  };
  testing_support::TempDir dir;
  const std::u16string file = dir.File(u"host.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(kt53::SetAnsiCodePage(c.in_force));
    TJGdata jg;
    const kt53::OpenResult opened = jg.OpenTempBytes(c.bytes);
    EXPECT_TRUE(opened.ok());
    EXPECT_EQ(opened.undecoded.bytes, c.undecoded);
    EXPECT_EQ(opened.undecoded.firstLine, c.first_line);
    EXPECT_EQ(opened.undecoded.readsAs, c.reads_as);
    EXPECT_EQ(opened.undecoded.codePage, c.undecoded > 0 ? c.in_force : 0);
    EXPECT_EQ(kt53::CodePageHint(u"host.txt", opened.undecoded), c.hint);
    // Read from a file, by the reader and by the query without the entities, alike.
    testing_support::WriteBytes(file, c.bytes);
    EXPECT_EQ(kt53::CodePageHint(u"host.txt", TJGdata().OpenTempFileEx(file).undecoded), c.hint);
    EXPECT_EQ(kt53::CodePageHint(u"host.txt", kt53::UndecodedIn(file)), c.hint);
  }
}

}  // namespace
