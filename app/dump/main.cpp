// kt53-dump: prints what the exchange library reads from an exchange file (the host's, or a
// tool's answer), as text or as JSON.
//
//   kt53-dump [--json | --svg] [--code-page N] FILE
//   kt53-dump [--json] [--code-page N] --diff HOST ANSWER
//
// Exit codes: 0 printed; 2 wrong arguments; 3 no such file; 4 the file cannot be read or is
// not a regular file (a folder, a FIFO, a device); 5 the file has the UTF-8 mark but is not
// valid UTF-8; 6 out of memory; 1 the output could not be written.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/dump/Dump.h"
#include "app/svg/Svg.h"
#include "exchange/Diff.h"
#include "exchange/ToolSupport.h"

namespace {

constexpr const char* kUsage =
    "usage: kt53-dump [--json] FILE\n"
    "       kt53-dump --svg FILE   (the drawing as SVG, as kt53-view draws it)\n"
    "       kt53-dump [--json] --diff HOST ANSWER   (what the answer changes in the host's\n"
    "       drawing: unchanged, added and removed entities, and the answer's comments)\n"
    "  --code-page N   a file without a byte-order mark is in Windows code page N (932,\n"
    "                  1252, 65001, ...); without it KT53_CODE_PAGE, else the system's\n";

// Memory kept back for the moment an allocation fails: handing it back lets the run stop at
// the next entity and say so, where an exception could end in a destructor that needs memory
// itself, and the program would abort.
constexpr size_t kReserveBytes = 4 << 20;
std::atomic<void*> g_reserve{nullptr};
std::atomic<bool> g_memory_ran_out{false};

void GiveBackReserve() {
  g_memory_ran_out = true;
  if (void* p = g_reserve.exchange(nullptr)) {
    std::free(p);
  } else {
    throw std::bad_alloc();
  }
}

bool MemoryRanOut() { return g_memory_ran_out; }

int WriteFailed() {
  std::fputs("kt53-dump: the output could not be written\n", stderr);
  return 1;
}

// 0, or 1 with a message when what went to standard output did not all arrive.
int Flushed() { return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : WriteFailed(); }

int OutOfMemory() {
  std::fputs("kt53-dump: out of memory\n", stderr);
  return 6;
}

int Run(const std::vector<std::u16string>& given) {
  std::vector<std::u16string> args = given;
  if (std::string error; !kt53::TakeCodePage(args, error)) {
    std::fprintf(stderr, "kt53-dump: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  bool json = false, svg = false, diff = false;
  std::vector<std::u16string> files;
  for (const std::u16string& a : args) {
    if (a == u"--json") {
      json = true;
    } else if (a == u"--svg") {
      svg = true;
    } else if (a == u"--diff") {
      diff = true;
    } else if (a == u"--help" || a == u"-h") {
      std::fputs(kUsage, stdout);
      return Flushed();
    } else if (a.size() > 1 && a[0] == u'-') {
      std::fprintf(stderr, "kt53-dump: unknown option %s\n%s", kt53::ToUtf8(a).c_str(), kUsage);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != (diff ? 2u : 1u) || (diff && svg)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::u16string& file = files[0];
  g_reserve = std::malloc(kReserveBytes);
  std::set_new_handler(GiveBackReserve);
  const auto open = [](TJGdata& jg, const std::u16string& name) {
    const kt53::OpenResult opened = jg.OpenTempFileEx(name);
    kt53::PrintCodePageHint("kt53-dump", name, opened.undecoded);
    if (!opened.ok()) {
      std::fprintf(stderr, "kt53-dump: %s: %s\n", kt53::ToUtf8(name).c_str(),
                   std::string(kt53::OpenStatusText(opened.status)).c_str());
    }
    return opened;
  };
  using kt53::dump::WriteStatus;
  const auto finish = [](WriteStatus status, const std::u16string& name) {
    switch (status) {
      case WriteStatus::kWritten:
        break;
      case WriteStatus::kWriteFailed:
        return WriteFailed();
      case WriteStatus::kUnreadable:
        std::fprintf(stderr, "kt53-dump: %s: %s\n", kt53::ToUtf8(name).c_str(),
                     std::string(kt53::OpenStatusText(kt53::OpenStatus::Unreadable)).c_str());
        return 4;
      case WriteStatus::kStopped:
        return OutOfMemory();
    }
    return MemoryRanOut() ? OutOfMemory() : Flushed();
  };
  const auto format = json ? kt53::dump::Format::kJson : kt53::dump::Format::kText;
  try {
    if (svg) {  // kt53-view's drawing alone, streamed: neither drawing nor document held whole
      bool written = true;
      const kt53::OpenResult opened =
          kt53::svg::WriteBareSvgFile(file, [&written](std::string_view s) {
            written = written && std::fwrite(s.data(), 1, s.size(), stdout) == s.size();
          });
      kt53::PrintCodePageHint("kt53-dump", file, opened.undecoded);
      if (!opened.ok()) {
        std::fprintf(stderr, "kt53-dump: %s: %s\n", kt53::ToUtf8(file).c_str(),
                     std::string(kt53::OpenStatusText(opened.status)).c_str());
        return kt53::ExitCodeOf(opened.status);
      }
      if (MemoryRanOut()) return OutOfMemory();
      if (!written) return WriteFailed();
      return Flushed();
    }
    TJGdata jg;
    const kt53::OpenResult opened = open(jg, file);
    if (!opened.ok()) return kt53::ExitCodeOf(opened.status);
    if (MemoryRanOut()) return OutOfMemory();
    if (diff) {  // the answer as the host will hold it, against the host's file
      TJGdata answer;
      kt53::TakeHostTables(answer, jg);
      const kt53::OpenResult read = open(answer, files[1]);
      if (!read.ok()) return kt53::ExitCodeOf(read.status);
      if (MemoryRanOut()) return OutOfMemory();
      return finish(kt53::dump::WriteDiff(stdout, format, jg, file, answer, files[1], MemoryRanOut),
                    files[1]);
    }
    return finish(kt53::dump::Write(stdout, format, jg, file, opened, MemoryRanOut), file);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kt53-dump: %s\n", e.what());
    return 4;  // the file's content could not be described: as good as unreadable
  }
  return Flushed();
}

}  // namespace

KT53_TOOL_MAIN
