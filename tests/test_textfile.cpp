// Byte rules of loading and saving text files as lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/TextFile.h"
#include "support/TestSupport.h"

using testing_support::FakeServices;
using testing_support::TempDir;
using testing_support::U16;

namespace {

// The three uses of the one UTF-8 decoding step, on the same inputs: strict (all or
// nothing), lenient (U+FFFD per bad byte) and escaped (the bad byte kept as U+DC00 + byte).
TEST(Utf8Codecs, StrictLenientAndEscapedAgreeOnTheDecodingStep) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::u16string lenient;
    std::u16string escaped;
  };
  const std::vector<Case> cases = {
      {"ascii", "abc", true, u"abc", u"abc"},
      {"two, three and four bytes", "\xC3\xA9\xE6\x97\xA5\xF0\xA0\x80\x8B", true,
       u"\u00E9\u65E5\U0002000B", u"\u00E9\u65E5\U0002000B"},
      {"stray continuation", "a\x80z", false, u"a\uFFFDz", u"a\xDC80z"},
      {"overlong", "\xC1\x81", false, u"\uFFFD\uFFFD", u"\xDCC1\xDC81"},
      {"encoded surrogate", "\xED\xA0\x80", false, u"\uFFFD\uFFFD\uFFFD", u"\xDCED\xDCA0\xDC80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, u"\uFFFD\uFFFD\uFFFD\uFFFD",
       u"\xDCF4\xDC90\xDC80\xDC80"},
      {"truncated at the end", "ok\xE6\x97", false, u"ok\uFFFD\uFFFD", u"ok\xDCE6\xDC97"},
      {"latin-1 byte", "caf\xE9", false, u"caf\uFFFD", u"caf\xDCE9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string strict = u"stale";
    EXPECT_EQ(kt53::detail::DecodeUtf8(c.bytes, strict), c.valid);
    EXPECT_EQ(kt53::detail::IsValidUtf8(c.bytes), c.valid);
    EXPECT_EQ(strict, c.valid ? c.lenient : u"");
    EXPECT_EQ(kt53::detail::DecodeUtf8Lenient(c.bytes), c.lenient);
    EXPECT_EQ(kt53::detail::DecodeUtf8Escaped(c.bytes), c.escaped);
    // The escaped form gives back exactly the bytes it came from.
    EXPECT_EQ(kt53::detail::EncodeUtf8Escaped(c.escaped), c.bytes);
  }
  // A lone surrogate outside the escape range is no byte: it goes out as U+FFFD either way.
  std::string plain;
  kt53::detail::AppendUtf8(plain, u"\xDC80\xD800");
  EXPECT_EQ(plain, "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(kt53::detail::EncodeUtf8Escaped(u"\xDC7F\xD800"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

struct LoadCase {
  const char* name;
  std::string bytes;
  kt53::TextEncoding encoding;
  std::vector<std::u16string> lines;
};

TEST(TextFileLoad, MarksLineBreaksAndNul) {
  FakeServices fake;
  fake.UseCodeset("CP932");
  const std::vector<LoadCase> cases = {
      {"utf8 mark",
       "\xEF\xBB\xBF"
       "a\r\nb\r\n",
       kt53::TextEncoding::Utf8,
       {u"a", u"b"}},
      {"utf8 last line without break",
       "\xEF\xBB\xBF"
       "a\r\nb",
       kt53::TextEncoding::Utf8,
       {u"a", u"b"}},
      {"cr cr lf",
       "\xEF\xBB\xBF"
       "a\r\r\nb",
       kt53::TextEncoding::Utf8,
       {u"a", u"", u"b"}},
      {"lone cr and lone lf",
       "\xEF\xBB\xBF"
       "a\rb\nc",
       kt53::TextEncoding::Utf8,
       {u"a", u"b", u"c"}},
      {"empty after mark", "\xEF\xBB\xBF", kt53::TextEncoding::Utf8, {}},
      {"utf16 le",
       std::string("\xFF\xFE"
                   "a\0\r\0\n\0\x42\x30",
                   10),
       kt53::TextEncoding::Utf16LE,
       {u"a", u"\u3042"}},
      {"utf16 be",
       std::string("\xFE\xFF\0a\0\r\0\n\x30\x42", 10),
       kt53::TextEncoding::Utf16BE,
       {u"a", u"\u3042"}},
      {"ansi cp932",
       "\x82\xA0\x20\x93\xFA\r\nx",
       kt53::TextEncoding::Ansi,
       {u"\u3042 \u65E5", u"x"}},
      {"invalid utf8 gives no line",
       "\xEF\xBB\xBF"
       "a\r\n\xC0\xAF\r\n",
       kt53::TextEncoding::Utf8,
       {}},
      {"encoded surrogate is invalid", "\xEF\xBB\xBF\xED\xA0\x80", kt53::TextEncoding::Utf8, {}},
      {"truncated sequence is invalid",
       "\xEF\xBB\xBF"
       "ab\xE3\x81",
       kt53::TextEncoding::Utf8,
       {}},
      {"four-byte sequence",
       "\xEF\xBB\xBF\xF0\xA0\x80\x8B",
       kt53::TextEncoding::Utf8,
       {u"\U0002000B"}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    kt53::detail::DecodedText d = kt53::detail::DecodeText(c.bytes);
    EXPECT_EQ(d.encoding, c.encoding);
    EXPECT_EQ(kt53::detail::SplitLines(d.text), c.lines);
  }
  std::string with_nul(
      "\xEF\xBB\xBF"
      "a\r\n\0b\r\nc",
      11);
  EXPECT_EQ(kt53::detail::SplitLines(kt53::detail::DecodeText(with_nul).text),
            std::vector<std::u16string>{u"a"});
}

std::vector<std::u16string> LinesOneByOne(std::string_view bytes, kt53::detail::FileLines& info) {
  std::vector<std::u16string> lines;
  info = kt53::detail::ForEachLineOfBytes(
      bytes, [&lines](std::u16string_view line) { lines.emplace_back(line); });
  return lines;
}

// A large ANSI text is decoded in pieces of about a megabyte cut after a line break.
constexpr size_t kAnsiPiece = size_t{1} << 20;

std::string Repeat(std::string_view part, size_t times) {
  std::string out;
  out.reserve(part.size() * times);
  for (size_t i = 0; i < times; ++i) out.append(part);
  return out;
}

// Lines of varying length and every kind of break, CP932 characters among them.
std::string MixedAnsi(size_t size) {
  static const char* const kBreaks[] = {"\r\n", "\r", "\n", "\r\r\n", "\n\r"};
  std::string out;
  for (size_t i = 0; out.size() < size; ++i) {
    out.append(i % 53, 'x');
    out.append("\x82\xA0\x93\xFA");
    out.append(kBreaks[i % 5]);
  }
  return out;
}

TEST(TextFileLoad, LineByLineGivesTheLinesOfTheWholeText) {
  struct Case {
    const char* name;
    const char* codeset;
    std::string bytes;
  };
  const std::string mark = "\xEF\xBB\xBF";
  const std::string many_lines = Repeat("ab \xE3\x81\x82\r\n", 5000);
  const std::vector<Case> cases = {
      {"utf8 breaks", "CP932", mark + "a\r\nb\r\r\nc\rd\ne\r\n"},
      {"utf8 no final break", "CP932", mark + "a\r\nb"},
      {"utf8 final lone cr", "CP932", mark + "a\r"},
      {"utf8 mark only", "CP932", mark},
      {"utf8 empty lines", "CP932", mark + "\r\n\r\n\n\r"},
      {"utf8 four bytes and bmp", "CP932", mark + "\xF0\xA0\x80\x8B\r\n\xE6\x97\xA5\xC3\xA9"},
      {"utf8 nul ends the text", "CP932", mark + std::string("a\r\n\0b\r\nc", 8)},
      {"utf8 nul right after cr", "CP932", mark + std::string("a\r\0\nb", 5)},
      {"utf8 invalid after nul", "CP932", mark + std::string("a\r\n\0\xC0\xAF", 6)},
      {"utf8 invalid late", "CP932", mark + many_lines + "\xE0\x80\x80\r\n"},
      {"utf8 truncated at end", "CP932", mark + many_lines + "\xF0\x9F\x98"},
      {"utf8 above U+10FFFF", "CP932", mark + "a\r\n\xF4\x90\x80\x80"},
      {"utf8 surrogate", "CP932", mark + "a\r\n\xED\xB0\x80"},
      {"utf8 overlong", "CP932", mark + "\xC1\x81"},
      {"utf8 stray continuation", "CP932", mark + "abcdefgh\x80"},
      {"utf8 long valid", "CP932", mark + many_lines},
      {"utf16 le", "CP932",
       std::string("\xFF\xFE"
                   "a\0\r\0\n\0\x42\x30\r\0",
                   12)},
      {"utf16 le odd byte", "CP932",
       std::string("\xFF\xFE"
                   "a\0\r\0b",
                   7)},
      {"utf16 le nul", "CP932",
       std::string("\xFF\xFE"
                   "a\0\n\0\0\0b\0",
                   10)},
      {"utf16 le pair and lone cr", "CP932", std::string("\xFF\xFE\x40\xD8\x0B\xDC\r\0x\0", 10)},
      {"utf16 be", "CP932", std::string("\xFE\xFF\0a\0\r\0\n\x30\x42", 10)},
      {"utf16 be odd byte", "CP932", std::string("\xFE\xFF\0a\0\n\0", 7)},
      {"ansi cp932", "CP932", "\x82\xA0\x20\x93\xFA\r\nx\ry"},
      {"ansi nul", "CP932", std::string("a\r\nb\0c\r\n", 8)},
      {"ansi without mark in utf-8", "UTF-8", "\xE3\x81\r\n\xE3\x81\x82\n\xFF"},
      {"ansi empty", "CP932", ""},
      {"ansi large mixed", "CP932", MixedAnsi(3 * kAnsiPiece)},
      // The first break after a megabyte-long line is a CR LF whose halves lie on both sides.
      {"ansi long line", "CP932", std::string(kAnsiPiece - 1, 'x') + "\r\ny\r\nz"},
      // Lines over several pieces: each piece is searched once, its CR LF cut at the last.
      {"ansi lines over several pieces", "CP932",
       std::string(3 * kAnsiPiece - 1, 'x') + "\r\nb\r" + std::string(2 * kAnsiPiece, 'y') +
           "\rz\n" + std::string(kAnsiPiece + 5, 'w')},
      // A CR LF right across the piece boundary stays whole.
      {"ansi cr lf across the piece end", "CP932", "b" + Repeat("ab\r\n", kAnsiPiece / 4 + 10)},
      {"ansi lone cr lines", "CP932", Repeat("abc\r", kAnsiPiece / 2)},
      {"ansi nul in a later piece", "CP932",
       MixedAnsi(kAnsiPiece + 100) + std::string("q\0r\r\n", 5) + MixedAnsi(kAnsiPiece)},
      {"ansi large utf-8", "UTF-8", Repeat("\xE6\x97\xA5\xE3\x81\r\n\xFFz\n", kAnsiPiece / 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServices fake;
    fake.UseCodeset(c.codeset);
    const kt53::detail::DecodedText whole = kt53::detail::DecodeText(c.bytes);
    kt53::detail::FileLines info;
    const std::vector<std::u16string> lines = LinesOneByOne(c.bytes, info);
    EXPECT_EQ(info.encoding, whole.encoding);
    EXPECT_EQ(info.valid, whole.valid);
    EXPECT_EQ(kt53::detail::EncodingOf(c.bytes), whole.encoding);
    const std::vector<std::u16string> expected = kt53::detail::SplitLines(whole.text);
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_TRUE(lines == expected);
  }
}

TEST(TextFileSave, EncodingsAndMarks) {
  const std::u16string lines[] = {u"h#\u3042", u"x\""};
  {
    FakeServices fake;
    fake.UseCodeset("CP932");
    EXPECT_EQ(kt53::detail::EncodeLines(lines, 2, true),
              "\xEF\xBB\xBF"
              "h#\xE3\x81\x82\r\nx\"\r\n");
    // Without a mark in the ANSI code page; what it cannot hold becomes '?'.
    EXPECT_EQ(kt53::detail::EncodeLines(lines, 2, false), "h#\x82\xA0\r\nx\"\r\n");
    const std::u16string korean[] = {u"\uD55C"};
    EXPECT_EQ(kt53::detail::EncodeLines(korean, 1, false), "?\r\n");
    EXPECT_EQ(kt53::detail::EncodeLines(lines, 0, false), "");
  }
  {
    // An ANSI code page that is UTF-8 itself gets the mark too.
    FakeServices fake;
    fake.UseCodeset("UTF-8");
    EXPECT_EQ(kt53::detail::EncodeLines(lines, 1, false),
              "\xEF\xBB\xBF"
              "h#\xE3\x81\x82\r\n");
  }
}

TEST(TextFileSave, RoundTripThroughDiskAndFailure) {
  TempDir dir;
  FakeServices fake;
  const std::u16string name = dir.File(u"\u65E5\u672C.txt");
  const std::u16string lines[] = {u"a", u"", u"\U0002000B b"};
  ASSERT_TRUE(kt53::detail::SaveLines(name, lines, 3, true));
  auto loaded = kt53::detail::LoadLines(name);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, (std::vector<std::u16string>{u"a", u"", u"\U0002000B b"}));
  fake.fail_write = [](const std::u16string&) { return true; };
  EXPECT_FALSE(kt53::detail::SaveLines(name, lines, 1, true));
  EXPECT_EQ(kt53::detail::LoadLines(name)->size(), 3u) << "a failed save keeps the old file whole";
  EXPECT_FALSE(kt53::detail::LoadLines(dir.File(u"missing.txt")).has_value());
}

}  // namespace

namespace {

// The native reading in pieces, counting the bytes it hands over.
class CountingServices : public kt53::detail::ForwardingServices {
 public:
  CountingServices() : kt53::detail::ForwardingServices(kt53::NativeServices()), scope_(*this) {}
  bool ReadFileInPieces(const std::u16string& p, size_t piece_size,
                        const std::function<bool(std::string_view)>& sink) override {
    return base_.ReadFileInPieces(p, piece_size, [&](std::string_view piece) {
      bytes_read += piece.size();
      return sink(piece);
    });
  }
  uint64_t bytes_read = 0;

 private:
  kt53::ScopedServices scope_;
};

// A host file without a mark ends at its first NUL, so the rest of it is never read: a file of
// gigabytes of zero bytes costs one piece. A file with a mark is read whole, as UTF-8 must be
// valid throughout.
TEST(TextFileLoad, FileWithoutMarkIsReadNoFurtherThanItsFirstNul) {
  struct Case {
    const char* name;
    std::string head;    // the file's first bytes; zero bytes follow up to `size`
    uint64_t size;       // sparse on disk
    uint64_t most_read;  // at most this many bytes read
    std::vector<std::u16string> lines;
  };
  const uint64_t gib = uint64_t{1} << 30;
  const std::vector<Case> cases = {
      {"4 GiB of zero bytes", "", 4 * gib, kAnsiPiece, {}},
      {"a line, then 4 GiB of zero bytes", "hq\r\nab", 4 * gib, kAnsiPiece, {u"hq", u"ab"}},
      {"lines over several pieces, then zeros", Repeat("0 0 1 1\r\n", kAnsiPiece / 4),
       8 * kAnsiPiece, 4 * kAnsiPiece, std::vector<std::u16string>(kAnsiPiece / 4, u"0 0 1 1")},
      {"with a mark: read whole",
       "\xEF\xBB\xBFhq\r\n",
       4 * kAnsiPiece,
       4 * kAnsiPiece + 3,
       {u"hq"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::u16string file = dir.File(u"JWC_TEMP.TXT");
    testing_support::WriteBytes(file, c.head);
    ASSERT_EQ(truncate(testing_support::U8(file).c_str(), static_cast<off_t>(c.size)), 0);
    CountingServices counting;
    kt53::detail::FileLines info;
    std::vector<std::u16string> lines;
    ASSERT_TRUE(kt53::detail::ForEachLineAtPath(
        file, info, [&lines](std::u16string_view line) { lines.emplace_back(line); }));
    EXPECT_TRUE(lines == c.lines);
    EXPECT_LE(counting.bytes_read, c.most_read);
  }
  EXPECT_FALSE([] {
    kt53::detail::FileLines info;
    return kt53::detail::ForEachLineAtPath(u"/nonexistent/JWC_TEMP.TXT", info,
                                           [](std::u16string_view) {});
  }());
}

// The native reading handed over in pieces of a few bytes, so that every boundary case of
// the piecewise reading comes up: a UTF-8 sequence, a CR LF or a line's first two bytes cut.
class TinyPieces : public kt53::detail::ForwardingServices {
 public:
  explicit TinyPieces(size_t size)
      : kt53::detail::ForwardingServices(kt53::CurrentServices()), size_(size), scope_(*this) {}
  bool ReadFileInPieces(const std::u16string& p, size_t piece_size,
                        const std::function<bool(std::string_view)>& sink) override {
    return base_.ReadFileInPieces(p, piece_size, [&](std::string_view piece) {
      for (size_t at = 0; at < piece.size(); at += size_) {
        if (!sink(piece.substr(at, size_))) return false;
      }
      return true;
    });
  }

 private:
  size_t size_;
  kt53::ScopedServices scope_;
};

// Marks that show what the first pass hands over for a line: its length and its first bytes.
uint16_t TestMarks(std::string_view head, uint64_t length) {
  auto m = static_cast<uint16_t>(1u << std::min<uint64_t>(length, 12));
  if (!head.empty() && head[0] == 'c') m |= 1u << 13;
  if (head.size() >= 2 && head[1] == 'i') m |= 1u << 14;
  if (head.size() == 3 && head[2] == ' ') m |= 1u << 15;
  return m;
}

// Line starts counted the plain way: the text up to a NUL split at every LF, a CR before it
// no part of the line, a final LF making no empty line.
kt53::detail::LineStarts PlainLineStarts(std::string_view text) {
  kt53::detail::LineStarts starts;
  text = text.substr(0, text.find('\0'));
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    ++starts.lines;
    for (uint32_t m = TestMarks(line.substr(0, 3), line.size()); m != 0; m &= m - 1) {
      ++starts.marked[static_cast<size_t>(std::countr_zero(m))];
    }
  }
  return starts;
}

// Read in pieces of any size, a file gives the lines, the validity and the line starts that
// its whole bytes give.
TEST(TextFileLoad, PiecesOfAnySizeReadAsTheWholeFile) {
  const std::string multi = "\xE5\x9B\xB3\xF0\x9F\x98\x80\xC3\xA9";  // 3, 4 and 2 bytes
  using namespace std::string_literals;
  const std::string mark = "\xEF\xBB\xBF";
  const std::string cases[] = {
      mark + "ci 1 2 3\r\nch 0 0 1 0 \"" + multi + "\r\n" + multi + " 1 2 3\n\n\r\rpt 1 2",
      mark + multi + multi + "\r" + multi + "\r\n\r\n",
      mark +
          "a\r\nb\x80"
          "c\r\n",                       // a stray continuation byte: invalid
      mark + "a\r\nb\xE5\x9B",           // cut short at the end: invalid
      mark + "ab\r\ncd\0ef\r\ngh\xFF"s,  // valid until the NUL is not enough
      mark + "x",
      "ci 1 2 3\r\npt 4 5\rpt 6 7\n\nz1\r\n",  // no mark: ANSI
      "lc1\r\nlc2\0lc3\r\n"s,
      "ci \r\r\nci 1 2 3 4 5 6 7\r\n\nc\r",  // CRs before and inside lines, a lone one last
      "",
      "p",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    TempDir dir;
    const std::u16string file = dir.File(u"JWC_TEMP.TXT");
    testing_support::WriteBytes(file, bytes);
    const bool utf8 = bytes.rfind("\xEF\xBB\xBF", 0) == 0;
    const kt53::detail::DecodedText whole =
        kt53::detail::DecodeText(bytes.substr(0, utf8 ? std::string::npos : bytes.find('\0')));
    const std::vector<std::u16string> want =
        whole.valid ? kt53::detail::SplitLines(whole.text) : std::vector<std::u16string>{};
    const kt53::detail::LineStarts want_starts =
        PlainLineStarts(std::string_view(bytes).substr(utf8 ? 3 : 0));
    for (size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{1} << 20}) {
      SCOPED_TRACE(testing::Message() << "pieces of " << size);
      const TinyPieces pieces(size);
      kt53::detail::FileScan scan;
      ASSERT_TRUE(kt53::detail::ScanFile(file, scan, true, TestMarks));
      EXPECT_EQ(scan.info.valid, whole.valid);
      EXPECT_EQ(scan.info.encoding, whole.encoding);
      EXPECT_EQ(scan.starts.lines, want_starts.lines);
      // The scan of an invalid file stops at its first invalid byte, inside a line that is never
      // read: only a valid file's marks are used.
      if (whole.valid) {
        EXPECT_TRUE(scan.starts.marked == want_starts.marked);
      }
      std::vector<std::u16string> lines;
      kt53::detail::FileLines info;
      ASSERT_TRUE(kt53::detail::ForEachLineAtPath(
          file, info, [&lines](std::u16string_view line) { lines.emplace_back(line); }));
      EXPECT_EQ(info.valid, whole.valid);
      EXPECT_TRUE(lines == want);
    }
  }
}

}  // namespace
