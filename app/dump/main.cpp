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
#include <optional>
#include <string>
#include <vector>

#include "app/cli/CommandLine.h"
#include "app/dump/Dump.h"
#include "app/svg/Svg.h"
#include "exchange/Diff.h"
#include "exchange/ToolSupport.h"

namespace {

constexpr const char* kUsage =
    "usage: kt53-dump [--json] FILE\n"
    "       kt53-dump --svg FILE\n"
    "       kt53-dump [--json] --diff HOST ANSWER\n";

constexpr const char* kHelp =
    "Prints what the exchange library reads from an exchange file (the host's, or a tool's\n"
    "answer): as text, as one JSON document, or as the drawing in SVG; with --diff, what the\n"
    "answer changes in the host's drawing.\n"
    "\n"
    "Options:\n"
    "  --json          one JSON document instead of text\n"
    "  --svg           the drawing as SVG, as kt53-view draws it\n"
    "  --diff          what ANSWER changes in HOST's drawing: unchanged, added and removed\n"
    "                  entities, and the answer's comments\n"
    "  --code-page N   a file without a byte-order mark is in Windows code page N (932,\n"
    "                  1252, 65001, ...); without it KT53_CODE_PAGE, else the system's own\n"
    "  -h, --help      print this help and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0   printed\n"
    "  1   the output could not be written\n"
    "  2   wrong arguments\n"
    "  3   no such file\n"
    "  4   the file cannot be read, or is not a regular file\n"
    "  5   the file has the UTF-8 mark but is not valid UTF-8\n"
    "  6   out of memory\n";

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

int Run(const std::vector<std::u16string>& args) {
  bool json = false, svg = false, diff = false;
  std::vector<std::u16string> files;
  kt53::cli::CommandLine cli({"kt53-dump", kUsage, kHelp, 2, 1});
  cli.Flag("--json", json);
  cli.Flag("--svg", svg);
  cli.Flag("--diff", diff);
  cli.CodePage();
  cli.Operands(files);
  if (const std::optional<int> rc = cli.Parse(args)) return *rc;
  if (diff && svg) return cli.Wrong("--diff and --svg do not go together");
  if (const size_t wanted = diff ? 2 : 1; files.size() != wanted) {
    if (files.size() > wanted) return cli.Wrong("unexpected " + kt53::ToUtf8(files[wanted]));
    return cli.Wrong(diff ? "--diff needs HOST and ANSWER" : "no FILE given");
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
