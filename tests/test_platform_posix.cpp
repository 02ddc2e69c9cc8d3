// The POSIX backend: files, atomic replacement, code-set conversion, the Escape key, and the
// answer file's guard against signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/MyFuncSys.h"
#include "platform/Program.h"
#include "platform/posix/PosixServices.h"
#include "support/TestSupport.h"

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::U16;
using testing_support::WriteBytes;

namespace {

size_t EntriesIn(const std::filesystem::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(PosixFiles, AtomicReplaceKeepsModeAndLeavesNoTemporary) {
  TempDir dir;
  auto sys = kt53::detail::MakePosixServices("UTF-8");
  const std::u16string file = dir.File(U16("日本語 フォルダ.txt"));
  WriteBytes(file, "old");
  chmod(testing_support::U8(file).c_str(), 0640);
  ASSERT_TRUE(sys->WriteFile(file, "new contents"));
  EXPECT_EQ(ReadBytes(file), "new contents");
  struct stat st;
  ASSERT_EQ(stat(testing_support::U8(file).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
  // A folder that does not exist: nothing written, nothing left.
  EXPECT_FALSE(sys->WriteFile(dir.File(u"missing/x.txt"), "x"));
  EXPECT_FALSE(sys->WriteFile(u"", "x"));
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(PosixFiles, NamesAtTheLengthLimitAndNulInAPath) {
  TempDir dir;
  auto sys = kt53::detail::MakePosixServices("UTF-8");
  // 255 bytes is the longest name; the temporary must not need a longer one.
  const std::u16string longest = dir.File(std::u16string(255, u'n'));
  WriteBytes(longest, "old");
  ASSERT_TRUE(sys->WriteFile(longest, "new"));
  EXPECT_EQ(ReadBytes(longest), "new");
  // A NUL would cut the path short and name the file before it: such a path names none.
  const std::u16string victim = dir.File(u"victim.txt");
  WriteBytes(victim, "keep");
  const std::u16string cut = victim + std::u16string(1, u'\0') + u"other";
  EXPECT_FALSE(sys->FileExists(cut));
  EXPECT_FALSE(sys->EraseFile(cut));
  EXPECT_FALSE(sys->ReadFile(cut).has_value());
  EXPECT_FALSE(sys->WriteFile(cut, "x"));
  EXPECT_EQ(ReadBytes(victim), "keep");
}

TEST(PosixFiles, ExistsReadDelete) {
  TempDir dir;
  auto sys = kt53::detail::MakePosixServices("UTF-8");
  const std::u16string file = dir.File(u"a.txt");
  WriteBytes(file, std::string("a\0b", 3));
  EXPECT_TRUE(sys->FileExists(file));
  EXPECT_FALSE(sys->FileExists(testing_support::U16(dir.path().string())))
      << "a folder is not a file";
  EXPECT_EQ(sys->ReadFile(file), std::string("a\0b", 3));
  EXPECT_FALSE(sys->ReadFile(dir.File(u"none")).has_value());
  EXPECT_TRUE(sys->EraseFile(file));
  EXPECT_FALSE(sys->EraseFile(file)) << "deleting a missing file is a failure";
  EXPECT_FALSE(ExistsFile(u""));
  EXPECT_FALSE(RemoveFile(u""));
}

// The decoder tells where the bytes it could not decode lie and how many there are; a
// U+FFFD spelt in UTF-8 is none of them. Services that fake only AnsiDecode get the lines.
TEST(PosixCodeset, UndecodableBytesAreToldWithTheirPlaces) {
  using Runs = std::vector<std::pair<size_t, size_t>>;
  const auto runs = [](kt53::Services& s, std::string_view bytes, std::u16string* text = nullptr) {
    std::vector<kt53::UndecodedBytes> undecoded;
    const std::u16string decoded = s.AnsiDecodeChecked(bytes, undecoded);
    if (text != nullptr) *text = decoded;
    EXPECT_EQ(decoded, s.AnsiDecode(bytes));
    Runs out;
    for (const kt53::UndecodedBytes& u : undecoded) out.emplace_back(u.offset, u.length);
    return out;
  };
  auto cp932 = kt53::detail::MakePosixServices("CP932");
  EXPECT_EQ(runs(*cp932, "\x82\xA0 \x82\r\n\xFD\xFE ok\x93"), (Runs{{3, 1}, {6, 2}, {11, 1}}));
  EXPECT_EQ(runs(*cp932, "\x93\xFA\x96\x7B"), Runs{});
  auto utf8 = kt53::detail::MakePosixServices("UTF-8");
  std::u16string text;
  EXPECT_EQ(runs(*utf8, "\xEF\xBF\xBD ok", &text), Runs{});
  EXPECT_EQ(text, u"\uFFFD ok");
  EXPECT_EQ(runs(*utf8, "a\xE3\x81 \xFF\xFE\xE3\x81\x82"), (Runs{{1, 2}, {4, 2}}));

  // A fake of AnsiDecode alone: each U+FFFD counts one byte at the start of its line.
  struct Only932 final : kt53::detail::ForwardingServices {
    explicit Only932(kt53::Services& cp) : ForwardingServices(cp) {}
  } only(*cp932);
  EXPECT_EQ(runs(only, "ok\r\n\x82\r\n\x82\x20\x82"), (Runs{{4, 1}, {7, 2}}));
}

TEST(PosixCodeset, Cp932AndUtf8) {
  auto cp932 = kt53::detail::MakePosixServices("CP932");
  EXPECT_FALSE(cp932->AnsiIsUtf8());
  EXPECT_EQ(cp932->AnsiDecode("\x82\xA0\x83\x41 x"), u"\u3042\u30A2 x");
  EXPECT_EQ(cp932->AnsiEncode(u"\u3042\u30A2 x"), "\x82\xA0\x83\x41 x");
  // Unrepresentable characters become '?', broken bytes U+FFFD; the rest goes on.
  EXPECT_EQ(cp932->AnsiEncode(u"a\uD55Cb"), "a?b");
  EXPECT_EQ(cp932->AnsiDecode("a\x82"), u"a\uFFFD");
  auto utf8 = kt53::detail::MakePosixServices("utf8");
  // Only the broken byte is replaced; the valid text around it stays.
  EXPECT_EQ(utf8->AnsiDecode("\xE3\x81\x82 ok \xFF"), u"\u3042 ok \uFFFD");
  EXPECT_TRUE(utf8->AnsiIsUtf8());
  EXPECT_EQ(utf8->AnsiEncode(u"\u3042"), "\xE3\x81\x82");
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// Runs fn in a child process, as an ordinary user when the tests run as root (root may write
// anywhere, which would hide what a read-only folder does). The child's exit status is fn's.
bool RunAsUser(const std::function<bool()>& fn) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    _exit(fn() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::set<std::string> NamesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The file belongs to whoever RunAsUser runs as.
void GiveToUser(const fs::path& p) {
  if (geteuid() == 0) {
    ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
  }
}

// Saving in hostile folders: set-ID bits, a folder that takes no new file, temporaries that
// killed saves left behind. Every save ends with the new file whole, or the old one.
TEST(PosixFiles, SavingInHostileFolders) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& file)> arrange;
    bool as_user;  // save as an ordinary user (see RunAsUser)
    bool saved;
    mode_t mode;  // of the file afterwards
    std::set<std::string> names;
  };
  std::vector<int> held;  // descriptors that keep a temporary locked, as a running save does
  const auto make = [](const fs::path& p, mode_t mode) {
    WriteBytes(U16(p.string()), "old");
    ASSERT_EQ(chmod(p.c_str(), mode), 0);
  };
  const std::vector<Case> cases = {
      {"set-user-ID, set-group-ID and sticky bits are dropped",
       [&](const fs::path&, const fs::path& file) { make(file, 07755); },
       false,
       true,
       0755,
       {"JWC_TEMP.TXT"}},
      {"read-only folder, writable file: written in place",
       [&](const fs::path& folder, const fs::path& file) {
         make(file, 0666);
         ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
       },
       true,
       true,
       0666,
       {"JWC_TEMP.TXT"}},
      {"read-only folder, the writer's set-ID file: in place, without the bits",
       [&](const fs::path& folder, const fs::path& file) {
         make(file, 06766);
         GiveToUser(file);
         ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
       },
       true,
       true,
       0766,
       {"JWC_TEMP.TXT"}},
      {"read-only folder, read-only file: nothing written",
       [&](const fs::path& folder, const fs::path& file) {
         make(file, 0444);
         ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
       },
       true,
       false,
       0444,
       {"JWC_TEMP.TXT"}},
      {"temporaries of killed saves go, one still written stays",
       [&](const fs::path& folder, const fs::path& file) {
         make(file, 0644);
         for (const char* name : {".kt53-AAAAAA", ".kt53-BBBBBB", ".kt53-CCCCCCC", "kt53-DDDDDD"}) {
           WriteBytes(U16((folder / name).string()), "part");
         }
         const int fd = open((folder / ".kt53-BBBBBB").c_str(), O_RDONLY);
         ASSERT_EQ(flock(fd, LOCK_EX), 0);
         held.push_back(fd);
       },
       false,
       true,
       0644,
       {"JWC_TEMP.TXT", ".kt53-BBBBBB", ".kt53-CCCCCCC", "kt53-DDDDDD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const fs::path folder = dir.path() / "host";
    fs::create_directory(folder);
    const fs::path file = folder / "JWC_TEMP.TXT";
    c.arrange(folder, file);
    const auto save = [&file] {
      return kt53::detail::MakePosixServices("UTF-8")->WriteFile(U16(file.string()), "new");
    };
    EXPECT_EQ(c.as_user ? RunAsUser(save) : save(), c.saved);
    EXPECT_EQ(ReadBytes(U16(file.string())), c.saved ? "new" : "old");
    EXPECT_EQ(ModeOf(file), c.mode);
    EXPECT_EQ(NamesIn(folder), c.names);
    chmod(folder.c_str(), 0755);
    for (const int fd : held) close(fd);
    held.clear();
  }
}

TEST(PosixKeyboard, EscapeIsUpUnlessAToolInstallsASource) {
  auto sys = kt53::detail::MakePosixServices("UTF-8");
  EXPECT_FALSE(sys->EscapeDown());
  EXPECT_FALSE(EscPressed());
  const kt53::EscapeSource previous = kt53::SetEscapeSource([] { return true; });
  EXPECT_TRUE(sys->EscapeDown());
  EXPECT_TRUE(EscPressed());
  kt53::SetEscapeSource(previous);
  EXPECT_FALSE(EscPressed());
}

}  // namespace

namespace {

namespace fs = std::filesystem;

mode_t OrdinaryMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Reading and saving names that lead to something other than a regular file. Nothing is
// waited for and nothing that is not a regular file is read or replaced; a link is never
// written through: where the folder takes a new file the link itself is replaced, by a file of
// the ordinary mode.
TEST(PosixFiles, SpecialFilesAreNeitherReadNorReplaced) {
  TempDir dir;
  const fs::path outside = dir.path() / "outside.txt";
  const fs::path folder = dir.path() / "host";
  fs::create_directory(folder);
  struct Case {
    const char* name;
    std::function<void(const fs::path& at)> make;  // puts the special file at `at`
    kt53::OpenFailure read;                        // kNone: read as the outside file
    bool saved;                                    // the save replaced the name by a file
  };
  const auto link_to = [](const fs::path& target) {
    return [target](const fs::path& at) { fs::create_symlink(target, at); };
  };
  const std::vector<Case> cases = {
      {"FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); },
       kt53::OpenFailure::kNotRegular, false},
      {"folder", [](const fs::path& at) { fs::create_directory(at); },
       kt53::OpenFailure::kNotRegular, false},
      {"link to a device", link_to("/dev/zero"), kt53::OpenFailure::kNotRegular, false},
      {"link to a folder", link_to(folder), kt53::OpenFailure::kNotRegular, false},
      {"dangling link", link_to(dir.path() / "nothing"), kt53::OpenFailure::kMissing, true},
      {"link to a file outside", link_to(outside), kt53::OpenFailure::kNone, true},
  };
  auto sys = kt53::detail::MakePosixServices("UTF-8");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(U16(outside.string()), "outside");
    ASSERT_EQ(chmod(outside.c_str(), 0600), 0);
    const fs::path at = folder / "JWC_TEMP.TXT";
    c.make(at);
    const std::u16string name = U16(at.string());
    const kt53::OpenedFile opened = sys->OpenForReading(name);
    EXPECT_EQ(opened.failure, c.read);
    EXPECT_EQ(opened.file != nullptr, c.read == kt53::OpenFailure::kNone);
    if (opened.file) {
      std::string bytes;
      EXPECT_TRUE(opened.file->ReadInPieces(3, [&bytes](std::string_view piece) {
        bytes.append(piece);
        return true;
      }));
      EXPECT_EQ(bytes, "outside");
    }
    EXPECT_EQ(sys->ReadFile(name).has_value(), c.read == kt53::OpenFailure::kNone);
    EXPECT_EQ(sys->WriteFile(name, "answer"), c.saved);
    struct stat st;
    ASSERT_EQ(lstat(at.c_str(), &st), 0);
    if (c.saved) {
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, OrdinaryMode()) << "not the mode of the link's target";
      EXPECT_EQ(ReadBytes(name), "answer");
    } else {
      EXPECT_FALSE(S_ISREG(st.st_mode)) << "left as it was";
    }
    EXPECT_EQ(ReadBytes(U16(outside.string())), "outside");
    EXPECT_EQ(ModeOf(outside), 0600u);
    EXPECT_EQ(NamesIn(folder), std::set<std::string>{"JWC_TEMP.TXT"});
    fs::remove_all(at);
  }
  // A device node itself (where one can be made) and a device by its own name.
  const fs::path device = folder / "JWC_TEMP.TXT";
  for (const std::string& name : {device.string(), std::string("/dev/null")}) {
    SCOPED_TRACE(name);
    if (name == device.string() && mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
      continue;
    }
    EXPECT_EQ(sys->OpenForReading(U16(name)).failure, kt53::OpenFailure::kNotRegular);
    EXPECT_FALSE(sys->WriteFile(U16(name), "answer"));
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is still a device";
  }
}

// The folder takes no new file and the disk is full: the write in place fails and leaves an
// empty file, never the first part of the answer. Needs a small file system of its own.
TEST(PosixFiles, FailedWriteInPlaceLeavesAnEmptyFile) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const fs::path mount = dir.path() / "small";
  fs::create_directory(mount);
  if (geteuid() != 0 || ::system(("mount -t tmpfs -o size=64k,mode=0755 kt53-test '" +
                                  mount.string() + "' 2>/dev/null")
                                     .c_str()) != 0) {
    GTEST_SKIP() << "a small file system cannot be mounted here (needs root)";
  }
  const fs::path file = mount / "JWC_TEMP.TXT";
  WriteBytes(U16(file.string()), "old");
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  GiveToUser(file);
  ASSERT_EQ(chmod(mount.c_str(), 0555), 0);
  const std::string answer(256 * 1024, 'x');  // four times the file system
  EXPECT_FALSE(RunAsUser([&file, &answer] {
    return kt53::detail::MakePosixServices("UTF-8")->WriteFile(U16(file.string()), answer);
  }));
  EXPECT_EQ(ReadBytes(U16(file.string())), "");
  EXPECT_EQ(NamesIn(mount), std::set<std::string>{"JWC_TEMP.TXT"});
  // A link is never written through in place: the file outside keeps its content.
  const fs::path outside = dir.path() / "outside.txt";
  WriteBytes(U16(outside.string()), "outside");
  ASSERT_EQ(chmod(outside.c_str(), 0666), 0);
  ASSERT_EQ(chmod(mount.c_str(), 0755), 0);
  fs::remove(file);
  fs::create_symlink(outside, file);
  ASSERT_EQ(chmod(mount.c_str(), 0555), 0);
  EXPECT_FALSE(RunAsUser([&file] {
    return kt53::detail::MakePosixServices("UTF-8")->WriteFile(U16(file.string()), "answer");
  }));
  EXPECT_EQ(ReadBytes(U16(outside.string())), "outside");
  ASSERT_EQ(::system(("umount '" + mount.string() + "'").c_str()), 0);
}

// The running program's path once its file was replaced or deleted: the name it was started
// by, without the mark the system adds, while a file really named so keeps its name.
TEST(PosixFiles, ExecutablePathOfAReplacedOrDeletedProgram) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const fs::path& exe)> after_start;
  };
  const std::vector<Case> cases = {
      {"as it is", "kt53", [](const fs::path&) {}},
      {"replaced", "kt53",
       [](const fs::path& exe) {
         fs::copy_file(exe, exe.string() + ".new");
         fs::rename(exe.string() + ".new", exe);
       }},
      {"deleted", "kt53", [](const fs::path& exe) { fs::remove(exe); }},
      {"named with the mark", "kt53 (deleted)", [](const fs::path&) {}},
      {"named with the mark, then deleted", "kt53 (deleted)",
       [](const fs::path& exe) { fs::remove(exe); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path exe = dir.path() / c.file;
    fs::copy_file("/bin/sleep", exe);
    const pid_t pid = fork();
    if (pid == 0) {
      execl(exe.c_str(), exe.c_str(), "30", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Started once its exe link names the copy, not this test program.
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    for (int i = 0; i < 500 && fs::read_symlink(link).filename() != c.file; ++i) usleep(1000);
    c.after_start(exe);
    EXPECT_EQ(kt53::detail::ExecutablePathOf(link.c_str()), U16(exe.string()));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// A signal in the middle of a run: the guarded file is removed, or emptied where the folder
// takes no removal, and the program still ends by that signal. A settled answer stays.
TEST(PosixInterrupt, SignalsRemoveTheGuardedFile) {
  struct Case {
    const char* name;
    int sig;
    bool read_only_folder;  // run as an ordinary user in a folder that takes no removal
    bool released;          // the answer was settled before the signal
    std::optional<std::string> left;
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, false, false, std::nullopt},
      {"SIGINT", SIGINT, false, false, std::nullopt},
      {"SIGHUP, folder that takes no removal", SIGHUP, true, false, ""},
      {"SIGTERM after the answer", SIGTERM, false, true, "host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const fs::path folder = dir.path() / "host";
    fs::create_directory(folder);
    const fs::path file = folder / "JWC_TEMP.TXT";
    WriteBytes(U16(file.string()), "host");
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    if (c.read_only_folder) {
      ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    }
    const pid_t pid = fork();
    if (pid == 0) {
      if (c.read_only_folder && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        _exit(2);
      }
      kt53::detail::InstallInterruptHandlers();
      kt53::detail::GuardAnswerFile(U16(file.string()));
      if (c.released) kt53::detail::ReleaseAnswerFile();
      raise(c.sig);
      _exit(0);  // not reached: the signal ends the program
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    EXPECT_EQ(ReadBytes(U16(file.string())), c.left);
    chmod(folder.c_str(), 0755);
  }
}

}  // namespace
