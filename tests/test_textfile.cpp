// Byte rules of loading and saving text files as lines.
#include <gtest/gtest.h>

#include "exchange/TextFile.h"
#include "support/TestSupport.h"

using testing_support::FakeServices;
using testing_support::TempDir;
using testing_support::U16;

namespace {

struct LoadCase {
  const char* name;
  std::string bytes;
  textfile::Encoding encoding;
  std::vector<std::u16string> lines;
};

TEST(TextFileLoad, MarksLineBreaksAndNul) {
  FakeServices fake;
  fake.UseCodeset("CP932");
  const std::vector<LoadCase> cases = {
      {"utf8 mark",
       "\xEF\xBB\xBF"
       "a\r\nb\r\n",
       textfile::Encoding::kUtf8,
       {u"a", u"b"}},
      {"utf8 last line without break",
       "\xEF\xBB\xBF"
       "a\r\nb",
       textfile::Encoding::kUtf8,
       {u"a", u"b"}},
      {"cr cr lf",
       "\xEF\xBB\xBF"
       "a\r\r\nb",
       textfile::Encoding::kUtf8,
       {u"a", u"", u"b"}},
      {"lone cr and lone lf",
       "\xEF\xBB\xBF"
       "a\rb\nc",
       textfile::Encoding::kUtf8,
       {u"a", u"b", u"c"}},
      {"empty after mark", "\xEF\xBB\xBF", textfile::Encoding::kUtf8, {}},
      {"utf16 le",
       std::string("\xFF\xFE"
                   "a\0\r\0\n\0\x42\x30",
                   10),
       textfile::Encoding::kUtf16LE,
       {u"a", u"\u3042"}},
      {"utf16 be",
       std::string("\xFE\xFF\0a\0\r\0\n\x30\x42", 10),
       textfile::Encoding::kUtf16BE,
       {u"a", u"\u3042"}},
      {"ansi cp932",
       "\x82\xA0\x20\x93\xFA\r\nx",
       textfile::Encoding::kAnsi,
       {u"\u3042 \u65E5", u"x"}},
      {"invalid utf8 gives no line",
       "\xEF\xBB\xBF"
       "a\r\n\xC0\xAF\r\n",
       textfile::Encoding::kUtf8,
       {}},
      {"encoded surrogate is invalid", "\xEF\xBB\xBF\xED\xA0\x80", textfile::Encoding::kUtf8, {}},
      {"truncated sequence is invalid",
       "\xEF\xBB\xBF"
       "ab\xE3\x81",
       textfile::Encoding::kUtf8,
       {}},
      {"four-byte sequence",
       "\xEF\xBB\xBF\xF0\xA0\x80\x8B",
       textfile::Encoding::kUtf8,
       {u"\U0002000B"}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    textfile::DecodedText d = textfile::Decode(c.bytes);
    EXPECT_EQ(d.encoding, c.encoding);
    EXPECT_EQ(textfile::SplitLines(d.text), c.lines);
  }
  std::string with_nul(
      "\xEF\xBB\xBF"
      "a\r\n\0b\r\nc",
      11);
  EXPECT_EQ(textfile::SplitLines(textfile::Decode(with_nul).text),
            std::vector<std::u16string>{u"a"});
}

TEST(TextFileSave, EncodingsAndMarks) {
  const std::u16string lines[] = {u"h#\u3042", u"x\""};
  {
    FakeServices fake;
    fake.UseCodeset("CP932");
    EXPECT_EQ(textfile::EncodeLines(lines, 2, true),
              "\xEF\xBB\xBF"
              "h#\xE3\x81\x82\r\nx\"\r\n");
    // Without a mark in the ANSI code page; what it cannot hold becomes '?'.
    EXPECT_EQ(textfile::EncodeLines(lines, 2, false), "h#\x82\xA0\r\nx\"\r\n");
    const std::u16string korean[] = {u"\uD55C"};
    EXPECT_EQ(textfile::EncodeLines(korean, 1, false), "?\r\n");
    EXPECT_EQ(textfile::EncodeLines(lines, 0, false), "");
  }
  {
    // An ANSI code page that is UTF-8 itself gets the mark too.
    FakeServices fake;
    fake.UseCodeset("UTF-8");
    EXPECT_EQ(textfile::EncodeLines(lines, 1, false),
              "\xEF\xBB\xBF"
              "h#\xE3\x81\x82\r\n");
  }
}

TEST(TextFileSave, RoundTripThroughDiskAndFailure) {
  TempDir dir;
  FakeServices fake;
  const std::u16string name = dir.File(u"\u65E5\u672C.txt");
  const std::u16string lines[] = {u"a", u"", u"\U0002000B b"};
  ASSERT_TRUE(textfile::SaveLines(name, lines, 3, true));
  auto loaded = textfile::LoadLines(name);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, (std::vector<std::u16string>{u"a", u"", u"\U0002000B b"}));
  fake.fail_write = [](const std::u16string&) { return true; };
  EXPECT_FALSE(textfile::SaveLines(name, lines, 1, true));
  EXPECT_EQ(textfile::LoadLines(name)->size(), 3u) << "a failed save keeps the old file whole";
  EXPECT_FALSE(textfile::LoadLines(dir.File(u"missing.txt")).has_value());
}

}  // namespace
