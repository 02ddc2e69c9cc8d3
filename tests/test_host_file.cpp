// The host's file is opened once: whatever is swapped in under its name, between the test for
// the file and its opening or between the reader's two passes, is never read, and a FIFO never
// holds the reading up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "exchange/JwwGaibu.h"
#include "platform/ForwardingServices.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

using testing_support::TempDir;
using testing_support::U8;
using testing_support::WriteBytes;

namespace {

// A file whose every pass is counted, with a hook after the first.
class WatchedFile final : public kt53::InputFile {
 public:
  WatchedFile(std::unique_ptr<kt53::InputFile> inner, std::function<void()> after_first)
      : inner_(std::move(inner)), after_first_(std::move(after_first)) {}
  bool ReadInPieces(size_t piece_size, const std::function<bool(std::string_view)>& sink) override {
    const bool read = inner_->ReadInPieces(piece_size, sink);
    if (++passes_ == 1 && after_first_) after_first_();
    return read;
  }

 private:
  std::unique_ptr<kt53::InputFile> inner_;
  std::function<void()> after_first_;
  int passes_ = 0;
};

// The native file services, with the name swapped at a chosen moment.
class SwappingServices : public kt53::detail::ForwardingServices {
 public:
  SwappingServices() : kt53::detail::ForwardingServices(kt53::NativeServices()), scope_(*this) {}
  std::function<void()> before_open;
  std::function<void()> after_first_pass;

  kt53::OpenedFile OpenForReading(const std::u16string& p) override {
    if (before_open) before_open();
    kt53::OpenedFile opened = base_.OpenForReading(p);
    if (opened.file) {
      opened.file = std::make_unique<WatchedFile>(std::move(opened.file), after_first_pass);
    }
    return opened;
  }

 private:
  kt53::ScopedServices scope_;
};

std::string Repeat(const std::string& line, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += line;
  return s;
}

TEST(HostFile, NameSwappedWhileReadingIsNeverRead) {
  // More than one piece of the reading, so that the second pass reads the file again.
  const std::string lines = Repeat("0 0 1 1\r\n", 150000);
  const std::string utf16 = std::string("\xFF\xFE", 2) + std::string(
                                                             "0\0 \0"
                                                             "0\0 \0"
                                                             "1\0 \0"
                                                             "1\0\r\0\n\0",
                                                             18);
  enum class Swap { kBeforeOpen, kAfterFirstPass };
  struct Case {
    const char* name;
    std::string host;
    Swap when;
    bool fifo;  // a FIFO swapped in, else a file holding one circle
    kt53::OpenStatus status;
  };
  const Case cases[] = {
      {"a FIFO before the open", lines, Swap::kBeforeOpen, true, kt53::OpenStatus::NotRegular},
      {"a FIFO after the first pass", lines, Swap::kAfterFirstPass, true, kt53::OpenStatus::Ok},
      {"another file after the first pass", lines, Swap::kAfterFirstPass, false,
       kt53::OpenStatus::Ok},
      {"UTF-16: another file after the first pass", utf16, Swap::kAfterFirstPass, false,
       kt53::OpenStatus::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::u16string file = dir.File(u"JWC_TEMP.TXT");
    WriteBytes(file, c.host);
    TJGdata plain;
    ASSERT_TRUE(plain.OpenTempFile(file));
    ASSERT_GT(plain.EntLineN, 0);
    const auto swap = [&] {
      const std::filesystem::path other = dir.path() / "other";
      if (c.fifo) {
        ASSERT_EQ(mkfifo(other.c_str(), 0644), 0);
      } else {
        WriteBytes(dir.File(u"other"), "ci 0 0 5\r\n");
      }
      std::filesystem::rename(other, U8(file));
    };
    SwappingServices services;
    (c.when == Swap::kBeforeOpen ? services.before_open : services.after_first_pass) = swap;
    TJGdata d;
    EXPECT_EQ(d.OpenTempFileEx(file).status, c.status);
    const bool read = c.status == kt53::OpenStatus::Ok;
    EXPECT_EQ(d.EntLineN, read ? plain.EntLineN : 0);
    EXPECT_EQ(d.EntCircN, 0) << "nothing of the file swapped in";
  }
}

}  // namespace
