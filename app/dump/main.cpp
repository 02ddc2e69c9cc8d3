// kt53-dump: prints what the exchange library reads from an exchange file (the host's, or a
// tool's answer), as text or as JSON.
//
//   kt53-dump [--json | --svg] FILE
//
// Exit codes: 0 printed; 2 wrong arguments; 3 no such file; 4 the file cannot be read or is
// not a regular file (a folder, a FIFO, a device); 5 the file has the UTF-8 mark but is not
// valid UTF-8; 6 out of memory; 1 the output could not be written.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/dump/Dump.h"
#include "app/view/Svg.h"
#include "exchange/ToolSupport.h"

namespace {

constexpr const char* kUsage =
    "usage: kt53-dump [--json] FILE\n"
    "       kt53-dump --svg FILE   (the drawing as SVG, as kt53-view draws it)\n";

int ExitCode(kt53::OpenStatus s) {
  switch (s) {
    case kt53::OpenStatus::Ok:
      return 0;
    case kt53::OpenStatus::Missing:
      return 3;
    case kt53::OpenStatus::Unreadable:
    case kt53::OpenStatus::NotRegular:
      return 4;
    case kt53::OpenStatus::InvalidUtf8:
      return 5;
    case kt53::OpenStatus::OutOfMemory:
      return 6;
  }
  return 4;
}

int Run(const std::vector<std::u16string>& args) {
  bool json = false, svg = false;
  std::vector<std::u16string> files;
  for (const std::u16string& a : args) {
    if (a == u"--json") {
      json = true;
    } else if (a == u"--svg") {
      svg = true;
    } else if (a == u"--help" || a == u"-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a.size() > 1 && a[0] == u'-') {
      std::fprintf(stderr, "kt53-dump: unknown option %s\n%s", kt53::ToUtf8(a).c_str(), kUsage);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::u16string& file = files[0];
  try {
    TJGdata jg;
    const kt53::OpenResult opened = jg.OpenTempFileEx(file);
    if (!opened.ok()) {
      std::fprintf(stderr, "kt53-dump: %s: %s\n", kt53::ToUtf8(file).c_str(),
                   std::string(kt53::OpenStatusText(opened.status)).c_str());
      return ExitCode(opened.status);
    }
    if (svg) {  // kt53-view's drawing alone
      const std::string bare = kt53::view::BareSvg(jg);
      return std::fwrite(bare.data(), 1, bare.size(), stdout) == bare.size() &&
                     std::fflush(stdout) == 0
                 ? 0
                 : 1;
    }
    const kt53::dump::Json doc = kt53::dump::Describe(jg, file, opened);
    const std::string out =
        json ? doc.dump(2, ' ', false, kt53::dump::Json::error_handler_t::replace) + "\n"
             : kt53::dump::ToText(doc);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
      std::fputs("kt53-dump: the output could not be written\n", stderr);
      return 1;
    }
  } catch (const std::bad_alloc&) {
    std::fputs("kt53-dump: out of memory\n", stderr);
    return 6;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kt53-dump: %s\n", e.what());
    return 4;  // the file's content could not be described: as good as unreadable
  }
  return 0;
}

}  // namespace

KT53_TOOL_MAIN
