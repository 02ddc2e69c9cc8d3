// The fault matrix of the tool's run: a save that fails at each stage of the atomic write
// (creating the temporary, writing it, renaming it, or reporting failure after the rename),
// deletions, reads and the clipboard that fail, alone and together. Whatever fails, the run
// ends normally and the folder holds the old file whole, the new file whole, or no file
// where the guarded save removes it; never a half-written file or a stray temporary.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "platform/HeadlessWindow.h"
#include "support/TestSupport.h"

using testing_support::FakeServices;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::U8;
using testing_support::WriteBytes;

namespace {

// Where a simulated atomic write stops.
enum class Stage {
  kNone,         // the write succeeds
  kCreate,       // the temporary file cannot be created
  kWrite,        // the temporary is half written when writing fails
  kRename,       // the temporary is whole but cannot replace the target
  kAfterRename,  // the target was replaced, then the write still reports failure
};

// Native services whose writes to one file go through a simulated atomic write that fails
// at a chosen stage, on the real disk, so that the folder shows what each stage leaves.
class StagedServices : public FakeServices {
 public:
  std::u16string staged_path;
  Stage stage = Stage::kNone;

  bool WriteFile(const std::u16string& p, std::string_view b) override {
    if (stage == Stage::kNone || p != staged_path) return FakeServices::WriteFile(p, b);
    ++writes;
    if (stage == Stage::kCreate) return false;
    const std::filesystem::path target(U8(p));
    const std::filesystem::path temp =
        target.parent_path() / ("." + target.filename().string() + ".part");
    WriteBytes(testing_support::U16(temp.string()), b.substr(0, b.size() / 2));
    std::error_code ec;
    if (stage == Stage::kWrite) {
      std::filesystem::remove(temp, ec);
      return false;
    }
    WriteBytes(testing_support::U16(temp.string()), b);
    if (stage == Stage::kRename) {
      std::filesystem::remove(temp, ec);
      return false;
    }
    std::filesystem::rename(temp, target, ec);
    return false;
  }
};

const std::string kBom = "\xEF\xBB\xBF";
const std::string kHost = kBom + "hk 0\r\n0 0 1 1\r\n";
const std::u16string kClip = u"1 2 3 4\r\n";
const std::string kTransferred = kBom + "1 2 3 4\r\n";
const std::string kCommentUtf8 = kBom + "h#" + U8(kNoDataMessage) + "\r\n";
// The same comment in CP932, the answer's encoding when the host's file could not be read.
const std::string kCommentCp932 =
    "h#\x83N\x83\x8A\x83\x62\x83v\x83{\x81[\x83h\x93\xE0\x82\xC9\x83\x66\x81[\x83^"
    "\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42\r\n";
// An old placement file without a mark, so that it differs from every file the run writes.
const std::string kOldDat = "100\r\n200\r\n400\r\n300\r\n";
const std::string kNewDat = kBom + kOldDat;
const std::string kDefaultDat = kBom + "50\r\n50\r\n320\r\n240\r\n";

enum class Failing { kExchange, kDat };

struct FaultCase {
  const char* name;
  Failing staged_file = Failing::kExchange;
  Stage stage = Stage::kNone;
  bool clipboard_text = false;  // the clipboard holds kClip (else no text)
  bool clipboard_fails = false;
  bool delete_fails = false;
  bool exchange_read_fails = false;
  bool dat_read_fails = false;
  std::optional<std::string> exchange;  // the exchange file afterwards; nullopt: none
  std::optional<std::string> dat;       // the placement file afterwards; nullopt: none
};

constexpr auto kEx = Failing::kExchange;
constexpr auto kDat = Failing::kDat;

const FaultCase kCases[] = {
    // A failed transfer removes the host's file, as the guarded save does: the host must not
    // carry out its own entities again.
    {.name = "transfer, create fails",
     .stage = Stage::kCreate,
     .clipboard_text = true,
     .exchange = std::nullopt,
     .dat = kNewDat},
    {.name = "transfer, write fails",
     .stage = Stage::kWrite,
     .clipboard_text = true,
     .exchange = std::nullopt,
     .dat = kNewDat},
    {.name = "transfer, rename fails",
     .stage = Stage::kRename,
     .clipboard_text = true,
     .exchange = std::nullopt,
     .dat = kNewDat},
    {.name = "transfer, failure after rename",
     .stage = Stage::kAfterRename,
     .clipboard_text = true,
     .exchange = std::nullopt,
     .dat = kNewDat},
    {.name = "transfer, write and delete fail",
     .stage = Stage::kWrite,
     .clipboard_text = true,
     .delete_fails = true,
     .exchange = kHost,
     .dat = kNewDat},
    // The no-data answer goes through the guarded save: a failure removes the file.
    {.name = "comment, create fails",
     .stage = Stage::kCreate,
     .exchange = std::nullopt,
     .dat = kNewDat},
    {.name = "comment, write fails",
     .stage = Stage::kWrite,
     .exchange = std::nullopt,
     .dat = kNewDat},
    {.name = "comment, rename fails",
     .stage = Stage::kRename,
     .exchange = std::nullopt,
     .dat = kNewDat},
    {.name = "comment, failure after rename",
     .stage = Stage::kAfterRename,
     .exchange = std::nullopt,
     .dat = kNewDat},
    {.name = "unreadable clipboard, write fails",
     .stage = Stage::kWrite,
     .clipboard_text = true,
     .clipboard_fails = true,
     .exchange = std::nullopt,
     .dat = kNewDat},
    // When the removal fails too, what the atomic write left stays, whole.
    {.name = "comment, write and delete fail",
     .stage = Stage::kWrite,
     .delete_fails = true,
     .exchange = kHost,
     .dat = kNewDat},
    {.name = "comment, rename and delete fail",
     .stage = Stage::kRename,
     .delete_fails = true,
     .exchange = kHost,
     .dat = kNewDat},
    {.name = "comment, failure after rename, delete fails",
     .stage = Stage::kAfterRename,
     .delete_fails = true,
     .exchange = kCommentUtf8,
     .dat = kNewDat},
    // The placement file: its guarded save removes it on every failure.
    {.name = "placement, create fails",
     .staged_file = kDat,
     .stage = Stage::kCreate,
     .clipboard_text = true,
     .exchange = kTransferred,
     .dat = std::nullopt},
    {.name = "placement, write fails",
     .staged_file = kDat,
     .stage = Stage::kWrite,
     .clipboard_text = true,
     .exchange = kTransferred,
     .dat = std::nullopt},
    {.name = "placement, rename fails",
     .staged_file = kDat,
     .stage = Stage::kRename,
     .clipboard_text = true,
     .exchange = kTransferred,
     .dat = std::nullopt},
    {.name = "placement, failure after rename",
     .staged_file = kDat,
     .stage = Stage::kAfterRename,
     .clipboard_text = true,
     .exchange = kTransferred,
     .dat = std::nullopt},
    {.name = "placement, write and delete fail",
     .staged_file = kDat,
     .stage = Stage::kWrite,
     .clipboard_text = true,
     .delete_fails = true,
     .exchange = kTransferred,
     .dat = kOldDat},
    // Reads that fail: the host's file counts as absent (answer in the ANSI code page), the
    // placement falls back to its defaults.
    {.name = "host file unreadable, no clipboard text",
     .exchange_read_fails = true,
     .exchange = kCommentCp932,
     .dat = kNewDat},
    {.name = "host file unreadable, clipboard text",
     .clipboard_text = true,
     .exchange_read_fails = true,
     .exchange = kTransferred,
     .dat = kNewDat},
    {.name = "placement unreadable",
     .clipboard_text = true,
     .dat_read_fails = true,
     .exchange = kTransferred,
     .dat = kDefaultDat},
    // Everything at once.
    {.name = "every service fails but the placement save",
     .stage = Stage::kCreate,
     .clipboard_text = true,
     .clipboard_fails = true,
     .delete_fails = true,
     .exchange_read_fails = true,
     .dat_read_fails = true,
     .exchange = kHost,
     .dat = kDefaultDat},
    {.name = "every service fails but the exchange save",
     .staged_file = kDat,
     .stage = Stage::kRename,
     .clipboard_fails = true,
     .delete_fails = true,
     .exchange_read_fails = true,
     .dat_read_fails = true,
     .exchange = kCommentCp932,
     .dat = kOldDat},
};

std::set<std::string> FolderNames(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(FaultMatrix, RunEndsNormallyAndLeavesWholeFilesOnly) {
  for (const FaultCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    StagedServices fake;
    fake.UseCodeset("CP932");
    fake.exe_path = dir.File(u"kt53.exe");
    const std::u16string exchange = dir.File(u"JWC_TEMP.TXT");
    const std::u16string dat = dir.File(u"kt53.dat");
    WriteBytes(exchange, kHost);
    WriteBytes(dat, kOldDat);

    fake.staged_path = c.staged_file == kEx ? exchange : dat;
    fake.stage = c.stage;
    if (c.clipboard_text) fake.clipboard = kClip;
    fake.clipboard_fails = c.clipboard_fails;
    if (c.delete_fails) fake.fail_delete = [](const std::u16string&) { return true; };
    fake.fail_read = [&](const std::u16string& p) {
      return (c.exchange_read_fails && p == exchange) || (c.dat_read_fails && p == dat);
    };

    kt53::detail::HeadlessWindow window;
    {
      TForm1 form(window);
      form.FormShow();
      EXPECT_TRUE(form.Closed());
      EXPECT_EQ(form.JG, nullptr);
    }
    EXPECT_EQ(ReadBytes(exchange), c.exchange);
    EXPECT_EQ(ReadBytes(dat), c.dat);
    std::set<std::string> expected_names;
    if (c.exchange) expected_names.insert("JWC_TEMP.TXT");
    if (c.dat) expected_names.insert("kt53.dat");
    EXPECT_EQ(FolderNames(dir.path()), expected_names) << "no temporary may be left";

    const int32_t left = c.dat_read_fails ? 50 : 100;
    EXPECT_EQ(window.Left(), left) << "the placement was restored before anything failed";
  }
}

// The exchange object alone: SaveTempFile after each stage, with and without a removal
// that works, keeps the buffer for another try.
TEST(FaultMatrix, SaveTempFileAfterEachStageKeepsTheBuffer) {
  const Stage stages[] = {Stage::kCreate, Stage::kWrite, Stage::kRename, Stage::kAfterRename};
  for (const Stage stage : stages) {
    for (const bool delete_fails : {false, true}) {
      SCOPED_TRACE(testing::Message() << "stage " << static_cast<int>(stage)
                                      << (delete_fails ? ", delete fails" : ""));
      TempDir dir;
      StagedServices fake;
      const std::u16string file = dir.File(u"JWC_TEMP.TXT");
      WriteBytes(file, kHost);
      fake.staged_path = file;
      fake.stage = stage;
      if (delete_fails) fake.fail_delete = [](const std::u16string&) { return true; };

      TJGdata d;
      d.OpenTempFile(file);
      d.S_Init();
      d.S_Line(0, 0, 1, 1);
      EXPECT_FALSE(d.SaveTempFile(file));
      const std::string answer = kBom + "0 0 1 1\r\n";
      std::optional<std::string> left;
      if (delete_fails) left = stage == Stage::kAfterRename ? answer : kHost;
      EXPECT_EQ(ReadBytes(file), left);

      fake.stage = Stage::kNone;
      EXPECT_TRUE(d.SaveTempFile(file)) << "the buffer is intact for another try";
      EXPECT_EQ(ReadBytes(file), answer);
      EXPECT_EQ(FolderNames(dir.path()), std::set<std::string>{"JWC_TEMP.TXT"});
    }
  }
}

}  // namespace
