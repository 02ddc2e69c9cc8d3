// A tool for the tests of kt53-run that behaves as its arguments say: "answer" answers the
// host's file beside it, "fail" answers with a comment and exits 3, "hang" never ends,
// "crash" dies of a signal (SIGABRT, which the sanitizers leave alone), "vanish" removes the
// host's file and answers nothing. The others misbehave as a tool in the wild might:
// "untouched" leaves the host's file as it is, "cwd" answers in its current folder,
// "fifo" and "folder" leave one in the answer's place, "link F" and "hardlink F" make the
// answer a link to F, "stdin" answers with what it read, "env" with KT53_CODE_PAGE,
// "stty" sets terminal modes on its standard error, "escape F" leaves a process that
// called setsid (its pid in F) running, "bad" answers a line the host cannot take, "add"
// answers as "answer" does and adds a circle, "block F" makes a folder F beside its own
// folder (where kt53-run keeps a copy of a printed answer) and answers as "fail" does.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"

namespace {

bool Answer(const std::string& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

int Run(const std::vector<std::u16string>& args) {
  const std::u16string mode = args.empty() ? u"" : args[0];
  const std::string arg = args.size() > 1 ? kt53::ToUtf8(args[1]) : "";
  const std::u16string file = kt53::ExchangeFilePath();
  const std::string name = kt53::ToUtf8(file);
  TJGdata jg;
  if (mode == u"hang") {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (mode == u"crash") std::abort();
  if (mode == u"vanish") return std::remove(name.c_str()) == 0 ? 0 : 1;
  if (mode == u"untouched") return 0;
  if (mode == u"cwd") return Answer("JWC_TEMP.TXT", "h#answered\r\n") ? 0 : 1;
  if (mode == u"fifo") return unlink(name.c_str()) == 0 && mkfifo(name.c_str(), 0600) == 0 ? 0 : 1;
  if (mode == u"folder") return unlink(name.c_str()) == 0 && mkdir(name.c_str(), 0700) == 0 ? 0 : 1;
  if (mode == u"link")
    return unlink(name.c_str()) == 0 && symlink(arg.c_str(), name.c_str()) == 0 ? 0 : 1;
  if (mode == u"hardlink")
    return unlink(name.c_str()) == 0 && link(arg.c_str(), name.c_str()) == 0 ? 0 : 1;
  if (mode == u"stdin") {
    const std::string in{std::istreambuf_iterator<char>(std::cin), {}};
    return Answer(name, "h#stdin:" + in + "\r\n") ? 0 : 1;
  }
  if (mode == u"env") {
    const char* cp = std::getenv("KT53_CODE_PAGE");
    return Answer(name, std::string("h#") + (cp ? cp : "unset") + "\r\n") ? 0 : 1;
  }
  if (mode == u"stty") {
    termios t{};
    if (tcgetattr(2, &t) != 0) return 5;
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(2, TCSANOW, &t);
    return Answer(name, "h#stty\r\n") ? 0 : 1;
  }
  if (mode == u"escape") {
    if (fork() == 0) {
      setsid();
      if (fork() == 0) {
        Answer(arg + ".part", std::to_string(getpid()));
        std::rename((arg + ".part").c_str(), arg.c_str());
        for (;;) pause();
      }
      _exit(0);
    }
    // The daemon is surely running once the tool ends.
    for (int i = 0; i < 1000 && access(arg.c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Answer(name, "h#answered\r\n") ? 0 : 1;
  }
  if (mode == u"bad") return Answer(name, "\xEF\xBB\xBFh#bad\r\nci 1\r\n") ? 0 : 1;
  if (mode == u"block") {
    const std::string folder = name.substr(0, name.find_last_of('/') + 1) + "../" + arg;
    if (mkdir(folder.c_str(), 0700) != 0) return 1;
  }
  if (!jg.OpenTempFile(file)) return 9;
  jg.S_Init();
  if (mode == u"fail" || mode == u"block")
    return kt53::SaveFailureAnswer(jg, file, u"test_tool: failed") ? 3 : 4;
  jg.S_Comment(u"answered");
  jg.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
  if (!jg.SaveTempFile(file)) return 1;
  if (mode == u"add") {
    std::ofstream out(name, std::ios::binary | std::ios::app);
    out << "ci 0 0 5\r\n";
    return out ? 0 : 1;
  }
  return 0;
}

}  // namespace

KT53_TOOL_MAIN
