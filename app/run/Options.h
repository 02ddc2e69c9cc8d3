// kt53-run's command line, and the checks on its paths before anything runs.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace kt53::run {

constexpr double kDefaultTimeout = 60.0;

struct Options {
  std::u16string tool, host, answer, view;
  std::u16string code_page;       // --code-page as given; empty without the option
  unsigned code_page_number = 0;  // the code page in force, by option or KT53_CODE_PAGE; 0: none
  double timeout = kDefaultTimeout;
  bool strict = false, inherit_stdin = false;
  bool summary = true;  // the line on what the answer changes; --no-summary turns it off
  std::vector<std::u16string> tool_args;
};

// The options, or the exit code after --help, --version or a wrong command line (the
// message and the usage already on standard error).
std::variant<Options, int> ParseOptions(const std::vector<std::u16string>& args);

// 0 when the tool and the host file are there and no output would replace an input (or be
// anything but a file); otherwise the exit code, after the message.
int CheckPaths(const Options& o);

}  // namespace kt53::run
