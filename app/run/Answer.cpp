#include "app/run/Answer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/run/Run.h"
#include "app/run/ToolProcess.h"
#include "exchange/ToolSupport.h"
#include "platform/Process.h"
#include "util/Unicode.h"

namespace kt53::run {

namespace {

namespace fs = std::filesystem;
using kt53::detail::PathOf;
using kt53::detail::TextOf;

// What the tool left under the name JWC_TEMP.TXT, as a phrase for a message; empty for a
// file the answer may be read from (a regular file that is no link).
std::string NotAnAnswer(const fs::path& file) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(file, ec);
  switch (st.type()) {
    case fs::file_type::regular:
      return fs::hard_link_count(file, ec) == 1 ? "" : "a hard link to another file";
    case fs::file_type::not_found:
      return "nothing";
    case fs::file_type::symlink:
      return "a symbolic link";
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::block:
    case fs::file_type::character:
      return "a device";
    default:
      return "something that is not a file";
  }
}

// Streams file to each sink in pieces. A sink that fails gets no more, the others get
// every piece: the answer is printed whole when only its copy fails. ReadFailed when the
// file cannot be read; WriteFailed with the first failed sink's index.
using Sink = std::function<bool(const char*, size_t)>;
enum class Copied { Ok, ReadFailed, WriteFailed };
Copied Stream(const fs::path& file, const std::vector<Sink>& sinks, size_t& failed) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Copied::ReadFailed;
  std::vector<char> piece(1 << 16);
  std::vector<bool> ok(sinks.size(), true);
  const auto result = [&] {
    for (size_t i = 0; i < sinks.size(); ++i) {
      if (!ok[i]) {
        failed = i;
        return Copied::WriteFailed;
      }
    }
    return Copied::Ok;
  };
  for (;;) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto n = static_cast<size_t>(in.gcount());
    for (size_t i = 0; i < sinks.size(); ++i) {
      if (n > 0 && ok[i] && !sinks[i](piece.data(), n)) ok[i] = false;
    }
    if (std::find(ok.begin(), ok.end(), true) == ok.end()) return result();
    if (in.eof()) return result();
    if (!in) return Copied::ReadFailed;
  }
}

// The longest file name that folders take: 255 UTF-16 units on Windows, 255 bytes on POSIX
// file systems, where a Windows kt53-run under Wine writes too; names made here fit both.
constexpr size_t kNameLimit = 255;

// head + tail as one file name, head cut (never inside a character) so that it fits.
std::u16string FitName(std::u16string head, std::u16string_view tail) {
  const auto too_long = [&] {
    const std::u16string name = head + std::u16string(tail);
    return name.size() > kNameLimit || kt53::detail::EncodeUtf8Escaped(name).size() > kNameLimit;
  };
  while (!head.empty() && too_long()) {
    head.pop_back();
    if (!head.empty() && head.back() >= 0xD800 && head.back() <= 0xDBFF) head.pop_back();
  }
  return head + std::u16string(tail);
}

// A new file written in the same folder and renamed over path when complete, so that a
// failed write never leaves part of an answer; it gets the ordinary mode under the umask.
// Its temporary name is its own: created exclusively (never through a link, never a file
// another run is writing) under a random suffix.
class NewFile {
 public:
  explicit NewFile(const fs::path& path) : path_(path) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::u16string name = TextOf(path.filename());
    for (int attempt = 0; attempt < 100 && out_ == nullptr; ++attempt) {
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, ".kt53-run-%08llx.tmp",
                    static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
      temp_ = path.parent_path() / PathOf(FitName(name, kt53::FromUtf8(suffix)));
      out_ = kt53::detail::CreateNewFile(temp_);
      if (out_ == nullptr) error_ = errno;
      if (out_ == nullptr && errno != EEXIST) break;
    }
  }
  ~NewFile() {
    if (out_ != nullptr) std::fclose(out_);
    std::error_code ec;
    if (!done_ && !temp_.empty()) fs::remove(temp_, ec);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  bool Write(const char* data, size_t n) {
    if (out_ == nullptr) return false;
    if (std::fwrite(data, 1, n, out_) == n) return true;
    error_ = errno;
    return false;
  }
  bool Finish() {
    if (out_ == nullptr) return false;
    const bool written = std::fflush(out_) == 0 && std::ferror(out_) == 0;
    if (!written) error_ = errno;
    const bool closed = std::fclose(out_) == 0;
    out_ = nullptr;
    if (!written || !closed) return false;
    std::error_code ec;
    fs::rename(temp_, path_, ec);
    if (ec) error_ = ec.value();
    done_ = !ec;
    return done_;
  }
  // Why the file could not be made or written, for a message.
  std::string Why() const {
    return error_ != 0 ? std::generic_category().message(error_) : "an unknown error";
  }

 private:
  fs::path path_, temp_;
  std::FILE* out_ = nullptr;
  bool done_ = false;
  int error_ = 0;
};

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> pa(1 << 16), pb(1 << 16);
  for (;;) {
    fa.read(pa.data(), static_cast<std::streamsize>(pa.size()));
    fb.read(pb.data(), static_cast<std::streamsize>(pb.size()));
    if (fa.gcount() != fb.gcount() ||
        !std::equal(pa.begin(), pa.begin() + fa.gcount(), pb.begin())) {
      return false;
    }
    if (fa.eof() || fb.eof()) return fa.eof() && fb.eof();
    if (!fa || !fb) return false;
  }
}

}  // namespace

int TakeAnswer(const Options& o, const Scratch& scratch, bool windows_tool, int status,
               Answer& answer) {
  std::error_code ec;
  const fs::path answer_file = scratch.answer_file();
  if (fs::exists(fs::symlink_status(scratch.current() / "JWC_TEMP.TXT", ec))) {
    Say("the tool wrote JWC_TEMP.TXT in its current folder, not beside its executable: the "
        "host reads only the one beside the executable");
  }
  if (const std::string left = NotAnAnswer(answer_file); !left.empty()) {
    Say((left == "nothing" ? std::string("the tool removed JWC_TEMP.TXT and left no answer")
                           : "the tool left " + left +
                                 " as JWC_TEMP.TXT, not a file, so there "
                                 "is no answer") +
        "; its exit status was " + std::to_string(status));
    return kNoAnswer;
  }
  const fs::path host = PathOf(o.host);
  answer.untouched = fs::last_write_time(answer_file, ec) == scratch.host_written() && !ec &&
                     SameBytes(answer_file, host);
  if (answer.untouched && windows_tool && WineCouldNotStart(status)) {
    Say("cannot run the tool: Wine could not start it (status " + std::to_string(status) +
        "; a DLL it needs is missing?)");
    return kCannotRun;
  }
  if (answer.untouched) {
    Say("the tool left JWC_TEMP.TXT as the host wrote it (exit status " + std::to_string(status) +
        "): the host would carry out its own lines again");
  }

  // The answer goes out in pieces, never whole in memory. Without -o a copy under a plain
  // name stays in the scratch folder for the checker and the page to name.
  const std::u16string kept_name = FitName(u"answer of " + TextOf(PathOf(o.tool).filename()), u"");
  const fs::path kept = scratch.dir() / PathOf(kept_name);
  std::optional<NewFile> out;
  std::vector<Sink> sinks;
  if (o.answer.empty()) {
    kt53::detail::BinaryStdout();
    out.emplace(kept);
    sinks.push_back([](const char* d, size_t n) { return std::fwrite(d, 1, n, stdout) == n; });
  } else {
    out.emplace(PathOf(o.answer));
  }
  sinks.push_back([&out](const char* d, size_t n) { return out->Write(d, n); });
  size_t failed = 0;
  const Copied copied = Stream(answer_file, sinks, failed);
  if (copied == Copied::ReadFailed) {
    Say("cannot read the answer the tool left");
    return kNoAnswer;
  }
  if (!o.answer.empty()) {
    if (copied != Copied::Ok || !out->Finish()) {
      Say("the answer was not written to " + kt53::ToUtf8(o.answer) + ": " + out->Why());
      return kNotWritten;
    }
    answer.name = AsArgument(o.answer);
    answer.file = PathOf(o.answer);
    return 0;
  }
  const bool printed = (copied == Copied::Ok || failed != 0) && std::fflush(stdout) == 0;
  if (!printed) {
    Say("the answer was not written to standard output");
    return kNotWritten;
  }
  // The answer is out whole; only what is done with it afterwards needs the copy.
  if (copied != Copied::Ok || !out->Finish()) {
    Say("the answer was printed, but its copy in the scratch folder could not be written (" +
        out->Why() + "), so it is not checked, shown or summed up");
    return 0;
  }
  answer.name = kept_name;
  answer.file = kept;
  return 0;
}

}  // namespace kt53::run
