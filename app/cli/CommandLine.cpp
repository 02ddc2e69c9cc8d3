#include "app/cli/CommandLine.h"

#include <CLI/CLI.hpp>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "exchange/ToolSupport.h"
#include "util/Unicode.h"

namespace kt53::cli {

namespace {

// Arguments reach CLI11 as bytes and come back unchanged: a byte of no valid UTF-8 sequence
// travels as the lone surrogate kt53::Arguments made of it.
std::string Bytes(const std::u16string& text) { return detail::EncodeUtf8Escaped(text); }
std::u16string Text(const std::string& bytes) { return detail::DecodeUtf8Escaped(bytes); }

// Writes text to standard output: 0, or output_exit with a message when it did not all
// arrive (a full disk, a closed pipe).
int Print(const Program& p, const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 &&
      std::ferror(stdout) == 0) {
    return 0;
  }
  std::fprintf(stderr, "%s: the output could not be written\n", p.name);
  return p.output_exit;
}

}  // namespace

struct CommandLine::State {
  Program program;
  CLI::App app;
  std::vector<std::u16string>* operands = nullptr;
  std::vector<std::u16string>* rest = nullptr;
  bool code_page = false;
  std::u16string code_page_value;
  std::u16string* code_page_out = nullptr;
  bool code_page_given = false;

  explicit State(const Program& p) : program(p), app("", p.name) {
    app.set_help_flag("-h,--help");
    app.set_version_flag("--version", std::string(p.name) + " (kt53) " + Version());
    // Unknown options are collected rather than thrown, so that the message names them.
    app.allow_extras();
    // "/tmp/x" is a path on every system, never a Windows-style option.
    app.allow_windows_style_options(false);
  }

  // Where the options end: the first "--" that is no option's value; args.size() without one.
  size_t OwnEnd(const std::vector<std::string>& args) const {
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--") return i;
      const CLI::Option* option =
          args[i].size() > 1 && args[i][0] == '-' ? app.get_option_no_throw(args[i]) : nullptr;
      if (option != nullptr && option->get_expected_min() > 0) ++i;
    }
    return args.size();
  }
};

CommandLine::CommandLine(const Program& program) : state_(std::make_unique<State>(program)) {}
CommandLine::~CommandLine() = default;

const char* CommandLine::Version() { return KT53_VERSION; }

void CommandLine::Value(const std::string& names, std::u16string& value) {
  state_->app
      .add_option_function<std::string>(names,
                                        [&value](const std::string& bytes) { value = Text(bytes); })
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void CommandLine::Value(const std::string& names, std::optional<std::u16string>& value) {
  state_->app
      .add_option_function<std::string>(names,
                                        [&value](const std::string& bytes) { value = Text(bytes); })
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void CommandLine::Flag(const std::string& names, bool& value) {
  state_->app.add_flag(names, value);
}

void CommandLine::Operands(std::vector<std::u16string>& operands) {
  state_->operands = &operands;
  state_->app.add_option_function<std::vector<std::string>>(
      "operands", [&operands](const std::vector<std::string>& all) {
        for (const std::string& a : all) operands.push_back(Text(a));
      });
}

void CommandLine::PassOn(std::vector<std::u16string>& rest) { state_->rest = &rest; }

void CommandLine::CodePage(std::u16string* value) {
  state_->code_page = true;
  state_->code_page_out = value;
  state_->app
      .add_option_function<std::string>("--code-page",
                                        [this](const std::string& bytes) {
                                          state_->code_page_value = Text(bytes);
                                          state_->code_page_given = true;
                                        })
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

int CommandLine::Wrong(const std::string& message) const {
  const Program& p = state_->program;
  if (!message.empty()) std::fprintf(stderr, "%s: %s\n", p.name, message.c_str());
  std::fputs(p.usage, stderr);
  std::fprintf(stderr, "Try '%s --help' for more information.\n", p.name);
  return p.usage_exit;
}

std::optional<int> CommandLine::Parse(const std::vector<std::u16string>& given) {
  State& s = *state_;
  std::vector<std::string> args;
  args.reserve(given.size());
  for (const std::u16string& a : given) args.push_back(Bytes(a));
  // CLI11 leaves "--" and what follows it among the unknown arguments: it is split off here.
  const size_t end = s.OwnEnd(args);
  args.resize(end);
  try {
    // CLI11 takes the arguments last first.
    s.app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::CallForHelp&) {
    return Print(s.program, std::string(s.program.usage) + s.program.help);
  } catch (const CLI::CallForVersion& e) {
    return Print(s.program, std::string(e.what()) + "\n");
  } catch (const CLI::ArgumentMismatch& e) {
    // "-o: 1 required TEXT missing": the option is named first.
    const std::string what = e.what();
    return Wrong(what.substr(0, what.find(':')) + " needs a value");
  } catch (const CLI::ParseError& e) {
    return Wrong(e.what());
  }
  // A code page the program cannot read in is told first, whatever else is wrong.
  if (s.code_page) {
    std::vector<std::u16string> option;
    if (s.code_page_given) option = {u"--code-page", s.code_page_value};
    if (std::string error; !TakeCodePage(option, error)) return Wrong(error);
    if (s.code_page_out != nullptr) *s.code_page_out = s.code_page_value;
  }
  if (end < given.size()) {
    std::vector<std::u16string>* tail = s.rest != nullptr ? s.rest : s.operands;
    if (tail == nullptr && end + 1 < given.size()) {
      return Wrong("unexpected " + Bytes(given[end + 1]));
    }
    if (tail != nullptr) {
      tail->insert(tail->end(), given.begin() + static_cast<std::ptrdiff_t>(end) + 1, given.end());
    }
  }
  if (const std::vector<std::string> extra = s.app.remaining(); !extra.empty()) {
    const std::string& first = extra.front();
    return Wrong((first.size() > 1 && first[0] == '-' ? "unknown option " : "unexpected ") + first);
  }
  return std::nullopt;
}

}  // namespace kt53::cli
