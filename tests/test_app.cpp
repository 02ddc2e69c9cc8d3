// The tool's run: show, read, close, clipboard transfer or no-data comment, placement file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "app/Unit1.h"
#include "platform/HeadlessWindow.h"
#include "support/TestSupport.h"

using testing_support::FakeServices;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::U16;
using testing_support::WriteBytes;

namespace {

// Runs TForm1 against a headless window and faked services in a fresh folder, then compares the
// exchange file, the placement file and the window with what the case expects. Host file,
// placement file and fake switches have to be arranged before the form is shown, because FormShow
// carries the run through to the close. A case gets its own ToolRun, so no file or switch reaches
// the next one. The later tests drive the form directly where they need it after the run or send
// it clicks out of order, and the last one checks the path functions alone.
const std::string kBom = "\xEF\xBB\xBF";
// The answer when the clipboard gives no text, for a host file that starts with the UTF-8 mark.
// The mark is not part of it, so the cases write kBom + kCommentUtf8.
const std::string kCommentUtf8 =
    "h#"
    "クリップボード内にデータがありません。"
    "\r\n";
// The same answer in the faked ANSI code page, expected without any mark. Second bytes that are
// hexadecimal digit characters stand as \x62, \x66 and \x42, since a hexadecimal escape would
// otherwise take the plain character in as one more digit.
const std::string kCommentCp932 =
    "h#\x83N\x83\x8A\x83\x62\x83v\x83{\x81[\x83h\x93\xE0\x82\xC9\x83\x66\x81[\x83^"
    "\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42\r\n";

// One run of the tool in a fresh folder, as the host starts it.
struct ToolRun {
  // Declared first and so destroyed last: the window goes, the fake puts the previous services
  // back, and only then is the folder removed.
  TempDir dir;
  FakeServices fake;
  kt53::detail::HeadlessWindow window;

  // The fixed code set keeps the ANSI results independent of the machine's locale. The executable
  // is never created; its path only tells the tool its folder and the name of its placement file.
  ToolRun() {
    fake.UseCodeset("CP932");
    fake.exe_path = dir.File(u"kt53.exe");
  }
  std::u16string Exchange() const { return dir.File(u"JWC_TEMP.TXT"); }
  std::u16string Dat() const { return dir.File(u"kt53.dat"); }
  // The form is local and is gone on return, while the window and the folder outlive it, so tests
  // read placement, memo and files afterwards.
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
    // The file is compared as an optional, so a missing file fails here just as wrong bytes do.
    EXPECT_EQ(ReadBytes(run.Exchange()), c.expected);
    EXPECT_EQ(run.window.MemoText(), u"") << "the memo is emptied after the transfer";
    EXPECT_EQ(run.window.LabelText(), u"");
  }
}

TEST(Tool, ClipboardThatCannotBeReadGivesTheComment) {
  ToolRun run;
  WriteBytes(run.Exchange(), kBom + "hq\r\n");
  // The text is there, but the switch makes reading it fail, so the run has to end as it does with
  // an empty clipboard.
  run.fake.clipboard = u"1 2 3 4";
  run.fake.clipboard_fails = true;
  run.Start();
  EXPECT_EQ(ReadBytes(run.Exchange()), kBom + kCommentUtf8);
}

TEST(Tool, FailedTransferRemovesTheHostFile) {
  ToolRun run;
  const std::string host = kBom + "hk 0\r\n0 0 1 1\r\n";
  WriteBytes(run.Exchange(), host);
  run.fake.clipboard = u"1 2 3 4\r\n";
  // Only the exchange file refuses writing. The placement file goes through the same service and
  // must still arrive.
  run.fake.fail_write = [&](const std::u16string& p) { return p == run.Exchange(); };
  run.Start();
  EXPECT_FALSE(ReadBytes(run.Exchange()).has_value())
      << "the host must not find its own entities as the answer";
  EXPECT_TRUE(ReadBytes(run.Dat()).has_value()) << "the placement is still stored";
}

// A signal during the run (here: while the clipboard is read) finds the host's file guarded
// and removes it; one that comes after the answer is written leaves the answer.
TEST(Tool, InterruptionRemovesTheHostFileUntilTheAnswerIsWritten) {
  ToolRun run;
  WriteBytes(run.Exchange(), kBom + "hk 0\r\n0 0 1 1\r\n");
  struct Interrupted : kt53::detail::Clipboard {
    // Removing the file inside the clipboard read puts the interruption at a known point: after
    // the host file is guarded and before the answer is written.
    std::optional<std::u16string> Text() override {
      kt53::detail::RemoveGuardedFile();  // what the signal handler does
      return u"1 2 3 4";
    }
  } interrupted;
  const kt53::detail::ScopedClipboard scope(interrupted);
  // Forwards to the services current at its construction, which are those of run.fake, so it has
  // to be created after run and the fake's settings stay in force.
  struct Watch : kt53::detail::ForwardingServices {
    explicit Watch(const std::u16string& file)
        : ForwardingServices(kt53::CurrentServices()), file_(file) {}
    bool WriteFile(const std::u16string& p, std::string_view b) override {
      if (p == file_) found_before_answer = ReadBytes(p).has_value();
      return base_.WriteFile(p, b);
    }
    std::u16string file_;
    // Starts as true so that the test also fails if the answer is never written and WriteFile
    // never looks.
    bool found_before_answer = true;
  } watch(run.Exchange());
  const kt53::ScopedServices services(watch);
  run.Start();
  EXPECT_FALSE(watch.found_before_answer) << "removed when the interruption came";
  // A second interruption after the run: the guard is lifted by then, so the answer must survive
  // this call.
  kt53::detail::RemoveGuardedFile();
  EXPECT_EQ(ReadBytes(run.Exchange()), kBom + "1 2 3 4");
}

// Hostile or unlucky surroundings of one run, through the platform seam: whatever happens,
// the run ends, and the files hold a whole answer or none.
struct HostileCase {
  const char* name;
  // Called after the clipboard has been set to "1 2", so a case can replace that text as well as
  // prepare files and switches.
  std::function<void(ToolRun&)> arrange;
  std::optional<std::string> exchange;  // the exchange file afterwards; nullopt: none
  std::optional<std::string> dat;       // the placement file afterwards; nullopt: none
  // 50 is the left position used when no placement could be read, so a case with another value
  // proves that its file was taken.
  int32_t left = 50;                    // the placement restored
};

// The placement file as the tool stores it, with only the left position variable; the other three
// lines are the defaults 50, 320 and 240.
std::string PlacementText(int32_t left) {
  return kBom + std::to_string(left) + "\r\n50\r\n320\r\n240\r\n";
}

TEST(Tool, HostileSurroundings) {
  const std::string host = kBom + "hq\r\n";
  const std::string transferred = kBom + "1 2";
  // Extends a short file to the given size with zero bytes that need not occupy the disk. The
  // first line, 100, differs from the default 50, so the restored position shows whether the file
  // was read.
  const auto sparse = [](const std::u16string& path, off_t size) {
    WriteBytes(path, "100\r\n");
    ASSERT_EQ(truncate(testing_support::U8(path).c_str(), size), 0);
  };
  // The limit itself is still accepted: kMaxDatFileBytes restores 100, while one byte more gives
  // 50 and the file is then replaced by a normal one. Exceptions while reading cost only the file
  // concerned; the transfer and the new placement file still come.
  const std::vector<HostileCase> cases = {
      {.name = "placement file of 100 GB (sparse)",
       .arrange = [&](ToolRun& r) { sparse(r.Dat(), off_t{100} << 30); },
       .exchange = transferred,
       .dat = PlacementText(50)},
      {.name = "placement file one byte over its limit",
       .arrange = [&](ToolRun& r) { sparse(r.Dat(), kMaxDatFileBytes + 1); },
       .exchange = transferred,
       .dat = PlacementText(50)},
      {.name = "placement file at its limit",
       .arrange = [&](ToolRun& r) { sparse(r.Dat(), kMaxDatFileBytes); },
       .exchange = transferred,
       .dat = PlacementText(100),
       .left = 100},
      {.name = "reading the placement file throws",
       .arrange =
           [](ToolRun& r) {
             WriteBytes(r.Dat(), PlacementText(100));
             r.fake.throw_read = [&r](const std::u16string& p) { return p == r.Dat(); };
           },
       .exchange = transferred,
       .dat = PlacementText(50)},
      {.name = "reading the host file throws",
       .arrange =
           [](ToolRun& r) {
             r.fake.throw_read = [&r](const std::u16string& p) { return p == r.Exchange(); };
           },
       .exchange = transferred,
       .dat = PlacementText(50)},
      {.name = "clipboard text ends at its first NUL",
       .arrange = [](ToolRun& r) { r.fake.clipboard = std::u16string(u"1 2\0 3 4", 7); },
       .exchange = transferred,
       .dat = PlacementText(50)},
      {.name = "clipboard text that is only a NUL and more",
       .arrange =
           [host](ToolRun& r) {
             // The explicit length keeps the NUL inside the string. Cut at it, the text is empty,
             // so the answer is the comment and not "1 2".
             r.fake.clipboard = std::u16string(u"\0 1 2", 5);
             WriteBytes(r.Exchange(), host);
           },
       .exchange = kBom + kCommentUtf8,
       .dat = PlacementText(50)},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun run;
    run.fake.clipboard = u"1 2";
    c.arrange(run);
    run.Start();
    EXPECT_EQ(ReadBytes(run.Exchange()), c.exchange);
    EXPECT_EQ(ReadBytes(run.Dat()), c.dat);
    EXPECT_EQ(run.window.Left(), c.left);
  }
}

// Without the executable's path the tool cannot know its folder: it touches no file, not
// even in the current folder, and reports the failure.
TEST(Tool, UnknownExecutablePathTouchesNoFile) {
  ToolRun run;
  WriteBytes(run.Exchange(), kBom + "hq\r\n");
  run.fake.exe_path = u"";
  run.fake.clipboard = u"1 2 3 4";
  TempDir cwd;
  const std::filesystem::path previous = std::filesystem::current_path();
  // A tool that fell back to relative paths would write here, where the empty folder check would
  // catch it.
  std::filesystem::current_path(cwd.path());
  TForm1 form(run.window);
  form.FormShow();
  // Restored before the checks, so that the temporary folder is no longer the current one when it
  // is removed.
  std::filesystem::current_path(previous);
  EXPECT_FALSE(form.FolderFound());
  EXPECT_TRUE(form.Closed());
  EXPECT_EQ(form.JG, nullptr);
  EXPECT_EQ(run.fake.writes, 0);
  EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
  EXPECT_EQ(ReadBytes(run.Exchange()), kBom + "hq\r\n");
  EXPECT_FALSE(ReadBytes(run.Dat()).has_value());
}

// A folder whose name is not UTF-8: the path the system gave leads back to that folder, not
// to one named after a decoding of it.
TEST(Tool, FolderNameThatIsNotUtf8IsKeptExactly) {
  ToolRun run;
  // 0xFF and 0xFE occur nowhere in UTF-8, and 0xE6 0x97 is a three-byte sequence without its last
  // byte.
  const std::string raw_name = "\xFF\xFE-\xE6\x97";
  std::filesystem::create_directory(run.dir.path() / raw_name);
  const std::filesystem::path folder = run.dir.path() / raw_name;
  // Each byte that does not decode stands as the code unit 0xDC00 plus its value: 0xFF becomes
  // 0xDCFF and 0x97 becomes 0xDC97. The tool must turn them back into the same bytes.
  run.fake.exe_path = run.dir.File(u"\xDCFF\xDCFE-\xDCE6\xDC97/kt53");
  run.fake.clipboard = u"1 2";
  run.Start();
  // Opened by its native path, so the check does not depend on the UTF-16 conversion being tested.
  std::ifstream answer(folder / "JWC_TEMP.TXT", std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(answer)), {});
  EXPECT_EQ(got, kBom + "1 2");
  EXPECT_TRUE(std::filesystem::exists(folder / "kt53.dat"));
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(run.dir.path())) {
    names.insert(e.path().filename().string());
  }
  EXPECT_EQ(names, std::set<std::string>{raw_name}) << "nothing written beside the folder";
}

struct PlacementCase {
  const char* name;
  std::optional<std::string> dat;
  int32_t left, top, width, height;
};

TEST(Tool, PlacementFile) {
  // A line that is no number gives 0, while a missing line keeps its default: two lines, 10 and
  // 20, leave width 320 and height 240.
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
    // The file is stored in one form whatever was read: with the mark, four lines, extra lines
    // dropped.
    const std::string stored = kBom + std::to_string(c.left) + "\r\n" + std::to_string(c.top) +
                               "\r\n" + std::to_string(c.width) + "\r\n" +
                               std::to_string(c.height) + "\r\n";
    EXPECT_EQ(ReadBytes(run.Dat()), stored);
  }
}

TEST(Tool, UnwritablePlacementLeavesNoFile) {
  ToolRun run;
  WriteBytes(run.Dat(), kBom + "100\r\n200\r\n400\r\n300\r\n");
  // The old file can be read but not replaced; it must be gone afterwards instead of staying with
  // outdated values.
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
  // Taken after FormShow has already closed the form; the two clicks and the Close that follow
  // must not raise it.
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
  // Comes before FormShow, so the form closes without a transfer and the host file keeps its
  // bytes.
  form.Button2Click();
  EXPECT_TRUE(form.Closed());
  EXPECT_EQ(ReadBytes(run.Exchange()), kBom + "hq\r\n");
}

TEST(Tool, Paths) {
  // The folder keeps its final slash, and a bare name gives an empty folder.
  const std::pair<std::u16string, std::u16string> folders[] = {
      {u"/opt/kt53/kt53", u"/opt/kt53/"}, {u"kt53", u""}, {u"/kt53", u"/"}};
  for (const auto& [in, out] : folders) EXPECT_EQ(ExtractFolder(in), out);
  // Only a dot in the last path component starts an extension, so "/a.b/kt53" gains ".dat" with
  // its folder intact, and only the last such dot counts: "kt53.x.exe" keeps ".x".
  const std::pair<std::u16string, std::u16string> dats[] = {{u"/a/kt53.exe", u"/a/kt53.dat"},
                                                            {u"/a/kt53", u"/a/kt53.dat"},
                                                            {u"/a.b/kt53", u"/a.b/kt53.dat"},
                                                            {u"/a/kt53.x.exe", u"/a/kt53.x.dat"}};
  for (const auto& [in, out] : dats) EXPECT_EQ(ChangeExtension(in, u".dat"), out);
}

}  // namespace
