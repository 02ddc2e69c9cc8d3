// The POSIX backend: files, atomic replacement, code-set conversion, the Escape key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "platform/MyFuncSys.h"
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
  auto sys = platform::MakePosixServices("UTF-8");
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
  auto sys = platform::MakePosixServices("UTF-8");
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
  EXPECT_FALSE(sys->DeleteFile(cut));
  EXPECT_FALSE(sys->ReadFile(cut).has_value());
  EXPECT_FALSE(sys->WriteFile(cut, "x"));
  EXPECT_EQ(ReadBytes(victim), "keep");
}

TEST(PosixFiles, ExistsReadDelete) {
  TempDir dir;
  auto sys = platform::MakePosixServices("UTF-8");
  const std::u16string file = dir.File(u"a.txt");
  WriteBytes(file, std::string("a\0b", 3));
  EXPECT_TRUE(sys->FileExists(file));
  EXPECT_FALSE(sys->FileExists(testing_support::U16(dir.path().string())))
      << "a folder is not a file";
  EXPECT_EQ(sys->ReadFile(file), std::string("a\0b", 3));
  EXPECT_FALSE(sys->ReadFile(dir.File(u"none")).has_value());
  EXPECT_TRUE(sys->DeleteFile(file));
  EXPECT_FALSE(sys->DeleteFile(file)) << "deleting a missing file is a failure";
  EXPECT_FALSE(ExistsFile(u""));
  EXPECT_FALSE(RemoveFile(u""));
}

TEST(PosixCodeset, Cp932AndUtf8) {
  auto cp932 = platform::MakePosixServices("CP932");
  EXPECT_FALSE(cp932->AnsiIsUtf8());
  EXPECT_EQ(cp932->AnsiDecode("\x82\xA0\x83\x41 x"), u"\u3042\u30A2 x");
  EXPECT_EQ(cp932->AnsiEncode(u"\u3042\u30A2 x"), "\x82\xA0\x83\x41 x");
  // Unrepresentable characters become '?', broken bytes U+FFFD; the rest goes on.
  EXPECT_EQ(cp932->AnsiEncode(u"a\uD55Cb"), "a?b");
  EXPECT_EQ(cp932->AnsiDecode("a\x82"), u"a\uFFFD");
  auto utf8 = platform::MakePosixServices("utf8");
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
      return platform::MakePosixServices("UTF-8")->WriteFile(U16(file.string()), "new");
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
  auto sys = platform::MakePosixServices("UTF-8");
  EXPECT_FALSE(sys->EscapeDown());
  EXPECT_FALSE(EscPressed());
  const platform::EscapeSource previous = platform::SetEscapeSource([] { return true; });
  EXPECT_TRUE(sys->EscapeDown());
  EXPECT_TRUE(EscPressed());
  platform::SetEscapeSource(previous);
  EXPECT_FALSE(EscPressed());
}

}  // namespace
