// Life cycle, command buffer and the two file operations of the exchange object.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "exchange/JwwGaibu.h"
#include "support/TestAccess.h"
#include "support/TestSupport.h"

using testing_support::FakeServices;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::U16;
using testing_support::WriteBytes;

namespace {

// The calls that cannot fail say so in their signatures; those that reach the file system
// or allocate the tables do not.
static_assert(noexcept(std::declval<TJGdata&>().SendMem(std::u16string())));
static_assert(noexcept(std::declval<TJGdata&>().S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1)));
static_assert(noexcept(std::declval<TJGdata&>().A_Text(0, 0, 0, 1, 0, std::u16string())));
static_assert(noexcept(std::declval<TJGdata&>().DataFree()));
// An exception leaving a noexcept function ends the program through std::terminate, so these two
// have to stay without it for a caller to be able to catch a failure. The default std::u16string
// constructor is itself noexcept, so the false result below comes from the method and not from its
// argument.
static_assert(!noexcept(std::declval<TJGdata&>().DataInit()));
static_assert(!noexcept(std::declval<TJGdata&>().OpenTempFile(std::u16string())));

// The CP932 bytes in SaveTempFileBytes spell out this same text, so the two have to change
// together.
const std::u16string kNoData = U16("クリップボード内にデータがありません。");

// Every field is moved off its default first, so that a DataInit which skipped one would show.
TEST(ExchangeObject, DefaultsAfterDataInit) {
  TJGdata jg;
  jg.ZumenXsize = 5;
  jg.RGB[3] = 77;
  jg.SendMem(u"x");
  jg.SetEntNo(1, 0);
  jg.DataInit();
  EXPECT_EQ(jg.ZumenXsize, 1189.0);
  EXPECT_EQ(jg.ZumenYsize, 841.0);
  EXPECT_EQ(jg.RGB[3], 77) << "colour values survive DataInit";
  EXPECT_EQ(jg.t_MemN, 0);
  EXPECT_TRUE(jg.t_Mem.empty());
  EXPECT_EQ(jg.EntN, 0);
  EXPECT_TRUE(jg.EntNo.empty());
  for (double s : jg.LGrpScale) EXPECT_EQ(s, 1.0);
  for (int k = 1; k <= 10; ++k) {
    EXPECT_EQ(jg.Mojisyu[static_cast<size_t>(k)].MjsW, 3.0);
    EXPECT_EQ(jg.Mojisyu[static_cast<size_t>(k)].MjsC, 2);
  }
  EXPECT_EQ(jg.IPoints.size(), 100u);
  EXPECT_EQ(jg.LayName.size(), 256u);
  EXPECT_EQ(jg.LGrpStat.size(), 16u);
  EXPECT_EQ(jg.EntSunLine.x2, 1.0);
  EXPECT_EQ(jg.EntSunLine.att.Col, 1);
  EXPECT_EQ(jg.EntSunLine.att.Ltp, 1);
  EXPECT_EQ(TJGdataTestAccess::w_Font(jg), U16("<ＭＳ ゴシック>"));
}

// Storage grows in blocks of 1000, so size() is the capacity while t_MemN and EntN are the counts
// in use. Entry 1001 takes both arrays from 1000 to 2000 slots, and the 999 behind it are blank:
// code that walks the lines must stop at the count.
TEST(ExchangeObject, BlockGrowthOfBufferAndIndex) {
  TJGdata jg;
  for (int i = 0; i < 1000; ++i) {
    jg.SendMem(u"l");
    jg.SetEntNo(1, i);
  }
  EXPECT_EQ(jg.t_Mem.size(), 1000u);
  EXPECT_EQ(jg.EntNo.size(), 1000u);
  jg.SendMem(u"last");
  jg.SetEntNo(2, 0);
  EXPECT_EQ(jg.t_Mem.size(), 2000u);
  EXPECT_EQ(jg.EntNo.size(), 2000u);
  EXPECT_EQ(jg.t_Mem[1000], u"last");
  EXPECT_TRUE(jg.t_Mem[1001].empty());
  EXPECT_EQ(jg.EntNo[1000].yn, 2);
}

TEST(ExchangeObject, CountsThatOutgrewTheirArraysAddNothing) {
  FakeServices fake;
  fake.UseCodeset("CP932");
  TJGdata jg;
  jg.SendMem(u"a");
  jg.SetEntNo(1, 0);
  jg.DataFree();  // counts stay, storage goes
  // The count is still 1 but the array has no slot 1 to write to. The line is dropped and the
  // count stays as it is, instead of the storage being built up again.
  jg.SendMem(u"b");
  jg.SetEntNo(1, 0);
  EXPECT_EQ(jg.t_MemN, 1);
  EXPECT_EQ(jg.EntN, 1);
  EXPECT_TRUE(jg.t_Mem.empty());
  jg.DataInit();
  jg.EntN = INT32_MAX;  // a caller's stray counts: no overflow, no giant allocation
  jg.t_MemN = -4;
  jg.SetEntNo(1, 0);
  jg.SendMem(u"c");
  EXPECT_EQ(jg.EntN, INT32_MAX);
  EXPECT_TRUE(jg.EntNo.empty());
  EXPECT_EQ(jg.t_MemN, -4);
  // The count claims 5000 lines over an empty array. Saving must not index by the count alone, and
  // it writes the same hq line as for an empty buffer.
  jg.t_MemN = 5000;
  TempDir dir;
  EXPECT_TRUE(jg.SaveTempFile(dir.File(u"out.txt")));
  EXPECT_EQ(ReadBytes(dir.File(u"out.txt")), "hq\r\n");
}

// An empty bytes field is a marker, not an expectation of an empty file: the loop then buffers the
// kNoData comment and fills in the expected bytes itself.
struct SaveCase {
  const char* name;
  std::vector<std::u16string> lines;
  bool utf8;
  bool stop_first;
  std::string bytes;
};

TEST(ExchangeObject, SaveTempFileBytes) {
  FakeServices fake;
  fake.UseCodeset("CP932");
  const std::vector<SaveCase> cases = {
      {"nothing buffered writes hq", {}, true, false, "\xEF\xBB\xBFhq\r\n"},
      {"nothing buffered in ansi", {}, false, false, "hq\r\n"},
      {"three lines, first ending in a quote",
       {u"ch 0 0 1 0 \"a\"", u"lc2", u"0 0 1 1"},
       true,
       false,
       "\xEF\xBB\xBF"
       "ch 0 0 1 0 \"a\"\r\nlc2\r\n0 0 1 1\r\n"},
      {"stop discards the buffer", {u"a", u"b"}, true, true, "\xEF\xBB\xBFhq\r\n"},
      {"no-data comment in cp932", {}, false, false, ""},
  };
  TempDir dir;
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata jg;
    jg.MojiCode = c.utf8;
    for (const auto& l : c.lines) jg.SendMem(l);
    // Stopping comes after the lines are sent, so the hq in the output proves that they were
    // discarded.
    if (c.stop_first) jg.StopJwwGaibu();
    std::string expected = c.bytes;
    if (expected.empty()) {
      jg.S_Comment(kNoData);
      // The trail bytes 62, 66 and 42 are written as escapes because b, f and B are hex digits:
      // typed as letters they would be absorbed into the escape before them. Letters such as N, v
      // and h can stand as they are.
      expected =
          "h#\x83N\x83\x8A\x83\x62\x83v\x83{\x81[\x83h\x93\xE0\x82\xC9\x83\x66\x81[\x83^"
          "\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42\r\n";
    }
    const std::u16string file = dir.File(u"JWC_TEMP.TXT");
    ASSERT_TRUE(jg.SaveTempFile(file));
    EXPECT_EQ(ReadBytes(file), expected);
    // The buffer stays: a second save writes the same lines.
    ASSERT_TRUE(jg.SaveTempFile(file));
    EXPECT_EQ(ReadBytes(file), expected);
    EXPECT_EQ(jg.AnswerBytes(), expected);
  }
}

// The answer as bytes is the saved file, byte for byte, in every encoding a tool may ask for,
// whichever the host's file had and whatever the code page: characters it cannot hold too.
TEST(ExchangeObject, AnswerBytesAreTheSavedFile) {
  using kt53::AnswerEncoding;
  TempDir dir;
  const std::u16string file = dir.File(u"JWC_TEMP.TXT");
  for (const char* codeset : {"CP932", "UTF-8"}) {
    FakeServices fake;
    fake.UseCodeset(codeset);
    for (const bool moji : {false, true}) {
      for (const AnswerEncoding enc :
           {AnswerEncoding::Auto, AnswerEncoding::Utf8WithMark, AnswerEncoding::Ansi}) {
        SCOPED_TRACE(testing::Message()
                     << codeset << ", MojiCode " << moji << ", encoding " << static_cast<int>(enc));
        TJGdata jg;
        jg.MojiCode = moji;
        // First round with nothing buffered. A failed save is compared with an empty string, so it
        // passes only if AnswerBytes is empty as well.
        EXPECT_EQ(jg.AnswerBytes(enc), jg.SaveTempFile(file, enc) ? ReadBytes(file) : "");
        jg.S_Comment(kNoData);
        // CP932 has the last of these three characters but neither the accented letter nor the
        // emoji, so the ANSI answer has to replace something, and both outputs must do it alike.
        jg.S_Text(0, 0, 0, 1, 0, U16("\u00E9 \U0001F600 \u3042"));
        const std::string bytes = jg.AnswerBytes(enc);
        ASSERT_TRUE(jg.SaveTempFile(file, enc));
        EXPECT_EQ(bytes, ReadBytes(file));
        // A UTF-8 code page brings the mark even when Ansi is asked for. Under CP932, Auto follows
        // MojiCode and the other two encodings ignore it.
        const bool utf8 = enc == AnswerEncoding::Utf8WithMark ||
                          (enc == AnswerEncoding::Auto && moji) ||
                          std::string_view(codeset) == "UTF-8";
        EXPECT_EQ(bytes.rfind("\xEF\xBB\xBFh#", 0) == 0, utf8) << bytes;
      }
    }
  }
}

TEST(ExchangeObject, CommentCannotAddACommandLine) {
  TJGdata jg;
  // The length is given because the text holds a NUL, where a plain literal would end. CR, LF and
  // NUL each become one space, hence two spaces after the a; with the line break kept, "ci 0 0 5"
  // would stand as a command of its own.
  jg.S_Comment(std::u16string(u"a\r\nci 0 0 5\0z", 13));
  ASSERT_EQ(jg.t_MemN, 1);
  EXPECT_EQ(jg.t_Mem[0], u"h#a  ci 0 0 5 z");
}

TEST(ExchangeObject, FailedSaveRemovesTheFile) {
  TempDir dir;
  FakeServices fake;
  const std::u16string file = dir.File(u"JWC_TEMP.TXT");
  // The file exists beforehand, so its absence afterwards can only come from the failed save
  // deleting it.
  WriteBytes(file, "host input\r\n");
  fake.fail_write = [](const std::u16string&) { return true; };
  TJGdata jg;
  jg.SendMem(u"lc2");
  EXPECT_FALSE(jg.SaveTempFile(file));
  EXPECT_FALSE(ReadBytes(file).has_value()) << "the host must not run its own input again";
  EXPECT_EQ(jg.t_MemN, 1) << "the buffer stays intact";
}

TEST(ExchangeObject, OpenTempFileEncodingAndResult) {
  TempDir dir;
  FakeServices fake;
  fake.UseCodeset("CP932");
  struct Case {
    const char* name;
    std::optional<std::string> bytes;
    bool result;
    bool moji_code;
  };
  // Result and MojiCode are independent: a mark followed by invalid UTF-8 fails but still sets
  // MojiCode. The UTF-16 bytes need their length of 6 because they contain NULs.
  const Case cases[] = {
      {"utf8 with mark", std::string("\xEF\xBB\xBFhk 1\r\n"), true, true},
      {"ansi", std::string("hk 1\r\n"), true, false},
      {"utf16 is answered in ansi", std::string("\xFF\xFEh\0k\0", 6), true, false},
      {"invalid utf8: no line, yet MojiCode", std::string("\xEF\xBB\xBF\xFF\r\n"), false, true},
      {"missing file", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string file = dir.File(u"in.txt");
    if (c.bytes) {
      WriteBytes(file, *c.bytes);
    } else {
      // The file of the previous case is still there under the same name.
      std::filesystem::remove(dir.path() / "in.txt");
    }
    TJGdata jg;
    // Starting from the opposite value shows that OpenTempFile assigns MojiCode in every case, the
    // missing file included.
    jg.MojiCode = !c.moji_code;
    EXPECT_EQ(jg.OpenTempFile(file), c.result);
    EXPECT_EQ(jg.MojiCode, c.moji_code);
  }
  TJGdata jg;
  fake.fail_read = [](const std::u16string&) { return true; };
  // The content starts with a mark, so MojiCode would turn true if any of it were read.
  WriteBytes(dir.File(u"in.txt"), "\xEF\xBB\xBFhk 1\r\n");
  EXPECT_FALSE(jg.OpenTempFile(dir.File(u"in.txt")));
  EXPECT_FALSE(jg.MojiCode) << "a read failure reads nothing";
  EXPECT_FALSE(jg.OpenTempFile(u""));
}

TEST(ExchangeObject, SInitResetsOutputStateOnly) {
  TJGdata jg;
  // None of these values is what S_Init would set, so a kept field and a reset one can be told
  // apart.
  TJGdataTestAccess::w_Attr(jg) = 3;
  TJGdataTestAccess::w_IPNo(jg) = 7;
  TJGdataTestAccess::w_Col(jg) = 5;
  TJGdataTestAccess::w_FlgCol(jg) = false;
  jg.SendMem(u"x");
  jg.S_Init();
  EXPECT_EQ(TJGdataTestAccess::w_Attr(jg), 3);
  EXPECT_EQ(TJGdataTestAccess::w_IPNo(jg), 7);
  EXPECT_EQ(TJGdataTestAccess::w_Col(jg), 1);
  EXPECT_TRUE(TJGdataTestAccess::w_FlgCol(jg));
  EXPECT_EQ(jg.t_MemN, 1);
}

TEST(DrawingState, Conversions) {
  TJGdata jg;
  jg.CurCol = 6;
  jg.CurLtp = 4;
  // Zero and below select CurCol, 1 and 9 pass unchanged, and from 10 on 91 is added: 10 gives
  // 101, 265 gives 356.
  const std::pair<int32_t, int32_t> col[] = {{0, 6}, {-5, 6},   {1, 1},
                                             {9, 9}, {10, 101}, {265, 356}};
  for (auto [in, out] : col) EXPECT_EQ(TJGdataTestAccess::GetColNo(jg, in), out) << in;
  // Zero selects CurLtp and 9 passes unchanged. 10 and 18 move up by 1, to 11 and 19, while 19
  // moves up by 12, to 31.
  const std::pair<int32_t, int32_t> ltp[] = {{0, 4}, {9, 9}, {10, 11}, {18, 19}, {19, 31}};
  for (auto [in, out] : ltp) EXPECT_EQ(TJGdataTestAccess::GetLtpNo(jg, in), out) << in;
  // In hex the nonzero results are C0C000, FF, FF0000 and 808080. Numbers without a colour give 0,
  // whether they are negative, in the gap (10 and 100) or past the end (117).
  const std::pair<int32_t, int32_t> disp[] = {{1, 12632064},  {102, 255}, {104, 16711680},
                                              {116, 8421504}, {10, 0},    {100, 0},
                                              {117, 0},       {0, 0},     {-1, 0}};
  for (auto [in, out] : disp) EXPECT_EQ(jg.GetColorDisp(in), out) << in;
  // Seven different values, so a field copied into the wrong place would differ. The destination
  // is the first argument.
  TJwwEntAttr a{1, 2, 3, 4, 5, 6, 7}, b;
  jg.CopyEntAttr(b, a);
  EXPECT_EQ(b.IPNo, 1);
  EXPECT_EQ(b.Attr, 7);
}

}  // namespace
