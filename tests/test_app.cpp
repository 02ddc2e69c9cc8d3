// The tool's run: show, read, close, clipboard transfer or no-data comment, placement file.
#include <gtest/gtest.h>

#include "app/Unit1.h"
#include "platform/HeadlessWindow.h"
#include "support/TestSupport.h"

using testing_support::FakeServices;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::U16;
using testing_support::WriteBytes;

namespace {

const std::string kBom = "\xEF\xBB\xBF";
const std::string kCommentUtf8 =
    "h#"
    "クリップボード内にデータがありません。"
    "\r\n";
const std::string kCommentCp932 =
    "h#\x83N\x83\x8A\x83\x62\x83v\x83{\x81[\x83h\x93\xE0\x82\xC9\x83\x66\x81[\x83^"
    "\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42\r\n";

// One run of the tool in a fresh folder, as the host starts it.
struct ToolRun {
  TempDir dir;
  FakeServices fake;
  platform::HeadlessWindow window;

  ToolRun() {
    fake.UseCodeset("CP932");
    fake.exe_path = dir.File(u"kt53.exe");
  }
  std::u16string Exchange() const { return dir.File(u"JWC_TEMP.TXT"); }
  std::u16string Dat() const { return dir.File(u"kt53.dat"); }
  void Start() {
    TForm1 form(window);
    form.FormShow();
    EXPECT_TRUE(form.Closed());
    EXPECT_EQ(form.JG, nullptr) << "the exchange object is released on close";
  }
};

struct TransferCase {
  const char* name;
  std::optional<std::string> host;     // host file bytes, nullopt: no host file
  std::optional<std::u16string> clip;  // clipboard text, nullopt: none
  std::string expected;
};

TEST(Tool, ClipboardTransfer) {
  const std::vector<TransferCase> cases = {
      {"line with CR LF", kBom + "hq\r\n", u"1 2 3 4\r\n", kBom + "1 2 3 4\r\n"},
      {"no final line break", kBom + "hq\r\n", u"ci 0 0 5", kBom + "ci 0 0 5"},
      {"Japanese and astral text", std::nullopt, U16("ch 0 0 1 0 \"日本 𠀋"),
       kBom + "ch 0 0 1 0 \"日本 𠀋"},
      {"lone LF kept as is", kBom, u"a\nb", kBom + "a\nb"},
      {"empty clipboard, UTF-8 host", kBom + "hq\r\n", std::nullopt, kBom + kCommentUtf8},
      {"blanks only, UTF-8 host", kBom + "hq\r\n", U16(" \t\r\n\u3000 \n"), kBom + kCommentUtf8},
      {"empty clipboard, ANSI host", "hq\r\n", std::nullopt, kCommentCp932},
      {"empty clipboard, UTF-16 host", std::string("\xFF\xFEh\0q\0", 6), std::nullopt,
       kCommentCp932},
      {"empty clipboard, no host file", std::nullopt, std::nullopt, kCommentCp932},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun run;
    if (c.host) WriteBytes(run.Exchange(), *c.host);
    run.fake.clipboard = c.clip;
    run.Start();
    EXPECT_EQ(ReadBytes(run.Exchange()), c.expected);
    EXPECT_EQ(run.window.MemoText(), u"") << "the memo is emptied after the transfer";
    EXPECT_EQ(run.window.LabelText(), u"");
  }
}

TEST(Tool, ClipboardThatCannotBeReadGivesTheComment) {
  ToolRun run;
  WriteBytes(run.Exchange(), kBom + "hq\r\n");
  run.fake.clipboard = u"1 2 3 4";
  run.fake.clipboard_fails = true;
  run.Start();
  EXPECT_EQ(ReadBytes(run.Exchange()), kBom + kCommentUtf8);
}

TEST(Tool, FailedTransferLeavesTheOldFileWhole) {
  ToolRun run;
  const std::string host = kBom + "hk 0\r\n0 0 1 1\r\n";
  WriteBytes(run.Exchange(), host);
  run.fake.clipboard = u"1 2 3 4\r\n";
  run.fake.fail_write = [&](const std::u16string& p) { return p == run.Exchange(); };
  run.Start();
  EXPECT_EQ(ReadBytes(run.Exchange()), host) << "nothing half-written, nothing deleted";
  EXPECT_TRUE(ReadBytes(run.Dat()).has_value()) << "the placement is still stored";
}

struct PlacementCase {
  const char* name;
  std::optional<std::string> dat;
  int32_t left, top, width, height;
};

TEST(Tool, PlacementFile) {
  const std::vector<PlacementCase> cases = {
      {"no file", std::nullopt, 50, 50, 320, 240},
      {"four lines", kBom + "100\r\n200\r\n400\r\n300\r\n", 100, 200, 400, 300},
      {"letters on line 2", kBom + "100\r\nabc\r\n400\r\n300\r\n", 100, 0, 400, 300},
      {"two lines", kBom + "10\r\n20\r\n", 10, 20, 320, 240},
      {"extra lines ignored", kBom + "1\r\n2\r\n3\r\n4\r\n5\r\n", 1, 2, 3, 4},
      {"ansi without mark, negative", "-8\r\n-8\r\n200\r\n100\r\n", -8, -8, 200, 100},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun run;
    if (c.dat) WriteBytes(run.Dat(), *c.dat);
    run.Start();
    EXPECT_EQ(run.window.Left(), c.left);
    EXPECT_EQ(run.window.Top(), c.top);
    EXPECT_EQ(run.window.Width(), c.width);
    EXPECT_EQ(run.window.Height(), c.height);
    const std::string stored = kBom + std::to_string(c.left) + "\r\n" + std::to_string(c.top) +
                               "\r\n" + std::to_string(c.width) + "\r\n" +
                               std::to_string(c.height) + "\r\n";
    EXPECT_EQ(ReadBytes(run.Dat()), stored);
  }
}

TEST(Tool, UnwritablePlacementLeavesNoFile) {
  ToolRun run;
  WriteBytes(run.Dat(), kBom + "100\r\n200\r\n400\r\n300\r\n");
  run.fake.fail_write = [&](const std::u16string& p) { return p == run.Dat(); };
  run.Start();
  EXPECT_FALSE(ReadBytes(run.Dat()).has_value());
  EXPECT_EQ(run.window.Left(), 100) << "the placement was still restored";
}

TEST(Tool, CloseRequestsAfterTheCloseEventAreIgnored) {
  ToolRun run;
  WriteBytes(run.Exchange(), kBom + "hq\r\n");
  run.fake.clipboard = u"1 2 3 4";
  TForm1 form(run.window);
  form.FormShow();
  const int writes = run.fake.writes;
  form.Button1Click();
  form.Button2Click();
  form.Close();
  EXPECT_EQ(run.fake.writes, writes) << "nothing is written twice";
  EXPECT_EQ(ReadBytes(run.Exchange()), kBom + "1 2 3 4");
}

TEST(Tool, CancelBeforeShowSkipsTheTransfer) {
  ToolRun run;
  WriteBytes(run.Exchange(), kBom + "hq\r\n");
  run.fake.clipboard = u"1 2 3 4";
  TForm1 form(run.window);
  form.Button2Click();
  EXPECT_TRUE(form.Closed());
  EXPECT_EQ(ReadBytes(run.Exchange()), kBom + "hq\r\n");
}

TEST(Tool, Paths) {
  const std::pair<std::u16string, std::u16string> folders[] = {
      {u"/opt/kt53/kt53", u"/opt/kt53/"}, {u"kt53", u""}, {u"/kt53", u"/"}};
  for (const auto& [in, out] : folders) EXPECT_EQ(ExtractFolder(in), out);
  const std::pair<std::u16string, std::u16string> dats[] = {{u"/a/kt53.exe", u"/a/kt53.dat"},
                                                            {u"/a/kt53", u"/a/kt53.dat"},
                                                            {u"/a.b/kt53", u"/a.b/kt53.dat"},
                                                            {u"/a/kt53.x.exe", u"/a/kt53.x.dat"}};
  for (const auto& [in, out] : dats) EXPECT_EQ(ChangeExtension(in, u".dat"), out);
}

}  // namespace
