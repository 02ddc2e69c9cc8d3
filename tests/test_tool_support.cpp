// The helpers installed for tools: argument decoding, the exchange file beside the
// executable, the --file option and the failure answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"
#include "support/TestSupport.h"

namespace {

using testing_support::FakeServices;
using testing_support::ReadBytes;
using testing_support::TempDir;

// The result is the executable's path with everything after its last slash replaced by
// JWC_TEMP.TXT. For "/tool" that slash is the root itself and must stay. With no slash the answer
// is empty rather than a bare JWC_TEMP.TXT, which would name a file in whatever directory the tool
// was started from.
TEST(ToolSupport, ExchangeFileBesideTheExecutable) {
  struct Case {
    std::u16string exe;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"/opt/cad tools/move_all", u"/opt/cad tools/JWC_TEMP.TXT"},
      {u"/図面/bin/tool", u"/図面/bin/JWC_TEMP.TXT"},
      {u"/tool", u"/JWC_TEMP.TXT"},
      {u"", u""},      // the executable's path is unknown
      {u"tool", u""},  // no folder at all
  };
  FakeServices fake;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::U8(c.exe));
    // One fake serves all the cases, so ExchangeFilePath has to look the path up on every call; a
    // result kept from the first case would fail the second.
    fake.exe_path = c.exe;
    EXPECT_EQ(kt53::ExchangeFilePath(), c.expected);
  }
}

// A file of nothing but its byte-order mark is empty to the programs; a broken mark or one
// byte more is not.
TEST(ToolSupport, OnlyAMarkIsAnEmptyFile) {
  // The exact bytes decide, not the text they decode to: FF FE 20 has no whole UTF-16 unit after
  // its mark and still counts as content. A file of zero bytes is empty as well.
  struct Case {
    const char* name;
    std::string bytes;
    bool empty;
  };
  const Case cases[] = {
      {"nothing", "", true},
      {"UTF-8 mark", "\xEF\xBB\xBF", true},
      {"UTF-16LE mark", "\xFF\xFE", true},
      {"UTF-16BE mark", "\xFE\xFF", true},
      {"UTF-8 mark and a line break", "\xEF\xBB\xBF\n", false},
      {"UTF-16LE mark and half a unit", "\xFF\xFE\x20", false},
      {"two bytes of the UTF-8 mark", "\xEF\xBB", false},
      {"one blank", " ", false},
      {"a line", "ci 0 0 5\r\n", false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string file = dir.File(u"JWC_TEMP.TXT");
    // The write has to shorten the file too: the two-byte UTF-16LE mark replaces the three-byte
    // UTF-8 one.
    testing_support::WriteBytes(file, c.bytes);
    EXPECT_EQ(kt53::HoldsOnlyAMark(file), c.empty);
  }
}

// One folder rule for the tool and its helpers: in a Windows path the backslash and the
// drive colon end a folder too; elsewhere both are part of a file name.
TEST(ToolSupport, FolderLengthByTheRulesOfEachSystem) {
  // The length runs up to and including the last separator, so it splits a path into folder and
  // file name; 0 means no folder. In "D:/mixed\kt53.exe" the last separator is the slash at 3
  // under the one rule and the backslash at 9 under the other. In "a:b/c" the slash comes after
  // the colon, so both rules give 4.
  struct Case {
    std::u16string_view path;
    size_t posix, windows;
  };
  const Case cases[] = {
      {u"/opt/kt53/kt53", 10, 10},
      {u"C:\\cad\\kt53.exe", 0, 7},
      {u"C:kt53.exe", 0, 2},
      {u"\\\\?\\C:\\a b\\kt53.exe", 0, 11},
      {u"D:/mixed\\kt53.exe", 3, 9},
      {u"a:b/c", 4, 4},
      {u"kt53", 0, 0},
      {u"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::U8(std::u16string(c.path)));
    // The rule is passed in rather than taken from the platform, so both are checked wherever the
    // test runs.
    EXPECT_EQ(kt53::FolderLength(c.path, false), c.posix);
    EXPECT_EQ(kt53::FolderLength(c.path, true), c.windows);
  }
}

TEST(ToolSupport, ArgumentsKeepEveryByteOfAFileName) {
  // Writable arrays, because argv holds char* and a string literal does not convert to that. The
  // array has no closing null pointer as main's has, so Arguments must go by the count.
  char prog[] = "tool";
  char good[] = "\xE5\x9B\xB3 1";  // 図 1
  char bad[] = "a\xFF.txt";        // not UTF-8: kept as U+DCFF
  char* argv[] = {prog, good, bad};
  const std::vector<std::u16string> args = kt53::Arguments(3, argv);
  // The program's own name is dropped: three entries give two arguments.
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0], u"\u56F3 1");
  EXPECT_EQ(args[1], u"a\xDCFF.txt");
  // Text for output goes the lenient way: U+FFFD for what UTF-8 cannot hold.
  EXPECT_EQ(kt53::FromUtf8("a\xFF"), u"a\uFFFD");
  // U+D800 is half a surrogate pair and has no UTF-8 form, so the bytes of U+FFFD, EF BF BD, stand
  // in its place.
  EXPECT_EQ(kt53::ToUtf8(u"\u56F3\xD800"), "\xE5\x9B\xB3\xEF\xBF\xBD");
}

// The option counts only as the first argument and with a path after it. Then both are removed;
// otherwise the arguments stay untouched and the file is the one beside the executable, here in
// /bin.
TEST(ToolSupport, FileOptionIsTakenOffTheArguments) {
  FakeServices fake;
  fake.exe_path = u"/bin/tool";
  struct Case {
    std::vector<std::u16string> args;
    std::u16string file;
    std::vector<std::u16string> rest;
  };
  const Case cases[] = {
      {{u"--file", u"a b.txt", u"10", u"5"}, u"a b.txt", {u"10", u"5"}},
      {{u"10", u"5"}, u"/bin/JWC_TEMP.TXT", {u"10", u"5"}},
      {{u"--file"}, u"/bin/JWC_TEMP.TXT", {u"--file"}},  // no path follows: left for the tool
      {{u"10", u"--file", u"x"}, u"/bin/JWC_TEMP.TXT", {u"10", u"--file", u"x"}},
  };
  for (const Case& c : cases) {
    // TakeExchangeFile changes the vector it is given, so it works on a copy of the constant case.
    std::vector<std::u16string> args = c.args;
    EXPECT_EQ(kt53::TakeExchangeFile(args), c.file);
    EXPECT_EQ(args, c.rest);
  }
}

TEST(ToolSupport, FailureAnswerReplacesTheBufferInTheFoundEncoding) {
  TempDir dir;
  const std::u16string file = dir.File(u"JWC_TEMP.TXT");
  testing_support::WriteBytes(file, "\xEF\xBB\xBFhk 0\r\n\xFF\r\n");
  TJGdata jg;
  const kt53::OpenResult r = jg.OpenTempFileEx(file);
  ASSERT_EQ(r.status, kt53::OpenStatus::InvalidUtf8);
  jg.S_Line(0, 0, 1, 0);  // work buffered before the failure is not sent
  const std::u16string why = kt53::OpenFailureMessage(u"tool", r.status);
  EXPECT_EQ(why, u"tool: cannot read the host's file (invalid UTF-8)");
  ASSERT_TRUE(kt53::SaveFailureAnswer(jg, file, why));
  // The UTF-8 mark is there although the opening failed on the byte FF. The old "hk 0" and the
  // buffered line are both gone, leaving the message as a single h# line.
  EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBFh#tool: cannot read the host's file (invalid UTF-8)\r\n");
}

// A failure answer that cannot be saved is no silent exit: stderr names the file and why.
TEST(ToolSupport, FailureAnswerThatCannotBeSavedSaysWhy) {
  struct Case {
    const char16_t* name;
    const char* reason;
  } cases[] = {
      {u"JWC_TEMP.TXT", "a folder is in its place"},
      {u"gone/JWC_TEMP.TXT", "its folder does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    TempDir dir;
    // Made for both cases but it matters to the first, where it occupies the file's own name. The
    // second fails because nothing creates the folder "gone".
    std::filesystem::create_directory(dir.path() / "JWC_TEMP.TXT");
    const std::u16string file = dir.File(c.name);
    TJGdata jg;
    testing::internal::CaptureStderr();
    // EXPECT rather than ASSERT: an early return here would leave stderr captured, as
    // GetCapturedStderr is what ends the capture.
    EXPECT_FALSE(kt53::SaveFailureAnswer(jg, file, u"tool: failed"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(testing_support::U8(file)), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  }
}

TEST(ToolSupport, EveryOpenStatusHasAPhrase) {
  using S = kt53::OpenStatus;
  // The list is written out by hand, so a status added to the enum is checked only once it is
  // added here too.
  for (S s : {S::Ok, S::Missing, S::Unreadable, S::InvalidUtf8, S::OutOfMemory}) {
    EXPECT_FALSE(kt53::OpenStatusText(s).empty());
    EXPECT_NE(kt53::OpenStatusText(s), "unknown");
  }
  EXPECT_EQ(kt53::OpenStatusText(S::Missing), "no such file");
}

// The words depend on how many entries each list has, not on their values: {3} reads as "1
// degenerate". Empty lists are left out, and one or several blocks change both the noun and "it"
// or "them". The Escape flag outranks the lists: its case has a degenerate entry that the text
// does not mention.
TEST(ToolSupport, WhatAnAnswerLeftOutInWords) {
  struct Case {
    const char* what;
    kt53::LeftOut left;
    const char16_t* text;
  } cases[] = {
      {"nothing", {}, u""},
      {"one of each",
       {{3}, {4}, {5}, false},
       u"not sent: 1 degenerate, 1 out of the range of numbers, 1 block placement (the host has "
       u"no command for it)"},
      {"blocks alone",
       {{}, {}, {1, 2}, false},
       u"not sent: 2 block placements (the host has no command for them)"},
      {"Escape", {{3}, {}, {}, true}, u"stopped by Escape: nothing sent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kt53::LeftOutText(c.left), c.text);
  }
}

}  // namespace

// A tool's numbers: what the exchange format's grammar takes, and a reason naming the text for
// everything TextToReal and TextToInt would quietly read as 0 or infinity.
TEST(ToolSupport, ArgumentNumbersAreReadStrictly) {
  struct Case {
    std::u16string text;
    std::optional<double> value;
    const char* reason;
  };
  // A nonzero number that rounds to 0 is refused, a written zero is not. The smallest double is
  // about 4.94e-324, so 4.9e-324 rounds to it, while 2e-324 is less than half of it and would
  // become 0; 0e-999 really is 0. A line feed is shown as \x0a, which keeps the reason on one
  // line.
  const Case reals[] = {
      {u"1.5", 1.5, ""},
      {u"-2.5e3", -2500.0, ""},
      {u"+.5", 0.5, ""},
      {u"5.", 5.0, ""},
      {u"4.9e-324", 4.9406564584124654e-324, ""},
      {u"-2.2250738585072014e-308", -2.2250738585072014e-308, ""},
      {u"0e-999", 0.0, ""},
      {u"1e-400", std::nullopt, "'1e-400' is too small a number: it reads as 0"},
      {u"2e-324", std::nullopt, "'2e-324' is too small a number: it reads as 0"},
      {u" 7", std::nullopt, "' 7' is not a number (it holds a blank)"},
      {u"7 ", std::nullopt, "'7 ' is not a number (it holds a blank)"},
      {u"\t7", std::nullopt, "'\t7' is not a number (it holds a blank)"},
      {u"abc", std::nullopt, "'abc' is not a number"},
      {u"", std::nullopt, "an empty argument is not a number"},
      {u".", std::nullopt, "'.' is not a number"},
      {u"e5", std::nullopt, "'e5' is not a number"},
      {u"-", std::nullopt, "'-' is not a number"},
      {u"0x10", std::nullopt, "'0x10' is not a number"},
      {u"inf", std::nullopt, "'inf' is not a number"},
      {u"1,5", std::nullopt, "'1,5' is not a number (the decimal point is '.')"},
      {u"1e999", std::nullopt, "'1e999' is beyond the range of numbers"},
      {u"a\nb", std::nullopt, "'a\\x0ab' is not a number"},
  };
  for (const Case& c : reals) {
    SCOPED_TRACE(kt53::ToUtf8(c.text));
    // Fresh for each case, since an accepted number must leave the reason empty.
    std::string error;
    // Compared exactly, with no tolerance, so the text must read as the very same double.
    EXPECT_EQ(kt53::RealArgument(c.text, error), c.value);
    EXPECT_EQ(error, c.reason);
  }
  // Hexadecimal is accepted here, as $A or 0x1F, though 0x10 is refused as a real. The whole text
  // must be an integer: 1.5 is not cut to 1. The upper limit is that of int32_t, so 2147483647
  // passes and one more is refused rather than wrapped to a negative number.
  const struct {
    std::u16string text;
    std::optional<int32_t> value;
    const char* reason;
  } ints[] = {
      {u"12", 12, ""},
      {u"-7", -7, ""},
      {u"$A", 10, ""},
      {u"0x1F", 31, ""},
      {u"2147483647", 2147483647, ""},
      {u" 12", std::nullopt, "' 12' is not an integer (it holds a blank)"},
      {u"12 ", std::nullopt, "'12 ' is not an integer (it holds a blank)"},
      {u"\t12", std::nullopt, "'\t12' is not an integer (it holds a blank)"},
      {u"1.5", std::nullopt, "'1.5' is not an integer"},
      {u"", std::nullopt, "an empty argument is not an integer"},
      {u"six", std::nullopt, "'six' is not an integer"},
      {u"2147483648", std::nullopt, "'2147483648' is beyond 32 bits"},
  };
  for (const auto& c : ints) {
    SCOPED_TRACE(kt53::ToUtf8(c.text));
    std::string error;
    EXPECT_EQ(kt53::IntArgument(c.text, error), c.value);
    EXPECT_EQ(error, c.reason);
  }
}
