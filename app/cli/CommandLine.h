// The command line of kt53's programs, parsed one way for all of them: --help (the usage and
// the program's help on standard output, exit 0), --version, options anywhere among the
// operands, "--" before operands, and one form of message for a wrong command line ("PROG:
// unknown option --x" and the usage on standard error, the program's usage exit).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kt53::cli {

struct Program {
  const char* name;   // "kt53-dump": the start of every message
  const char* usage;  // the synopsis, "usage: NAME ..." lines; printed with every usage error
  // What --help prints after the usage: a description, then "Options:" and "Exit status:"
  // sections (the manual page is made from this text). --help and --version are added.
  const char* help;
  int usage_exit;   // exit code of a wrong command line
  int output_exit;  // exit code when --help or --version could not be written
};

class CommandLine {
 public:
  explicit CommandLine(const Program& program);
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // An option with a value ("-o", "--view"; "--name=VALUE" and "-oVALUE" work too). The value
  // keeps every byte of the argument, so a file name opens the same file. A value that
  // begins with '-' is taken as it is: "-o --help" names a file "--help".
  void Value(const std::string& names, std::u16string& value);
  // The same, telling an option given empty ("--answer=") from one not given.
  void Value(const std::string& names, std::optional<std::u16string>& value);
  // A flag that takes no value.
  void Flag(const std::string& names, bool& value);
  // Every operand in order, options taken out; after "--" everything is an operand.
  void Operands(std::vector<std::u16string>& operands);
  // Instead of marking operands, the first "--" that is no option's value ends the program's
  // own arguments: what follows is passed on, unread, in rest (kt53-run's TOOL-ARGS).
  void PassOn(std::vector<std::u16string>& rest);
  // --code-page N: checked and installed after parsing as kt53::TakeCodePage does (without
  // it, KT53_CODE_PAGE); a value it refuses is a usage error. value receives what was given.
  void CodePage(std::u16string* value = nullptr);

  // Parses args. nullopt: the program goes on. Otherwise the exit code: 0 after --help or
  // --version, the usage exit after the message for a wrong command line.
  std::optional<int> Parse(const std::vector<std::u16string>& args);

  // A command line that parsed but is wrong all the same (too few operands, a bad value):
  // "NAME: message" (when message is not empty) and the usage on standard error.
  int Wrong(const std::string& message) const;

  // The package's version ("1.0.0"), as --version prints it after the program's name.
  static const char* Version();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kt53::cli
