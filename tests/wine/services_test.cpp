// Checks the Win32 backend of the platform services under Wine: files (wide paths, long
// paths, sharing, atomic replacement without leftovers), the ANSI code page (932 in the
// test run), the clipboard and the Escape key. Run by run-e2e.sh in a fresh folder that
// holds "target.txt", "dir\", and the links "link-file", "link-dir", "link-dangling":
//   kt53_services_test.exe <report file>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Program.h"
#include "platform/win32/Win32Path.h"
#include "tests/wine/WineCheck.h"

namespace {

using kt53::detail::ToU16;
using kt53::detail::ToWide;
using winecheck::Check;

// The result ends in exactly one added or existing backslash, so callers append names to it
// directly. A drive root such as "C:\" already ends in one and gets no second; an empty result
// stays empty.
std::wstring CurrentFolder() {
  wchar_t buf[MAX_PATH * 4] = {};
  ::GetCurrentDirectoryW(MAX_PATH * 4, buf);
  std::wstring f = buf;
  if (!f.empty() && f.back() != L'\\') f += L'\\';
  return f;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (char ch : bytes) {
    // Plain char may be signed, and a byte such as 0x82 would then give a negative index. As
    // unsigned it splits into 8 and 2 and prints as "82".
    const auto c = static_cast<unsigned char>(ch);
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The names in a folder, without "." and "..".
std::vector<std::wstring> List(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileW((folder + L"*").c_str(), &fd);
  // No search was opened, so there is no handle to close. The caller gets an empty list, the same
  // as for a folder without entries.
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring n = fd.cFileName;
    if (n != L"." && n != L"..") names.push_back(n);
  } while (::FindNextFileW(h, &fd));
  ::FindClose(h);
  return names;
}

// Passes when the folder holds exactly the wanted names, in whatever order, subfolders counted as
// well as files. Equal counts plus every wanted name found rule out an extra entry, as long as the
// names in want are distinct. The listing goes into the report on failure, so a leftover can be
// seen by name.
void CheckOnly(const std::wstring& folder, const std::vector<std::wstring>& want,
               const std::string& what) {
  const std::vector<std::wstring> got = List(folder);
  std::string listing;
  for (const auto& n : got) listing += winecheck::Utf8(n) + " ";
  bool same = got.size() == want.size();
  for (const auto& n : want) {
    bool found = false;
    // Compared without regard to case, as Windows file names are.
    for (const auto& g : got) found = found || ::lstrcmpiW(g.c_str(), n.c_str()) == 0;
    same = same && found;
  }
  Check(same, what, "folder holds: " + listing);
}

void CheckFiles(kt53::Services& s, const std::wstring& base) {
  // A folder whose name needs the wide APIs.
  const std::wstring folder = base + L"\u5EA7\u6A19 \u30C6\u30B9\u30C8\\";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::u16string file = ToU16(folder + L"\u51FA\u529B.txt");
  // The literal is split after \xBF because "a" is a hex digit and would be taken into the escape.
  // The length is given explicitly since the content has a NUL after "a", where a string built
  // from the pointer alone would end. The byte order mark, the NUL and the 0xFF show whether the
  // content passes through untouched by text handling.
  const std::string bytes(
      "\xEF\xBB\xBF"
      "a\0b\xFF\r\n",
      8);

  Check(s.WriteFile(file, bytes), "write a new file in a Japanese folder");
  const auto read = s.ReadFile(file);
  // The detail is built even when the check passes, so a failed read must not be dereferenced
  // here.
  Check(read && *read == bytes, "read it back byte for byte",
        read ? Hex(*read) : std::string("no content"));
  Check(s.FileExists(file), "the file exists");
  // Going from 8 bytes to 2 would show a tail of the old content if the file were overwritten
  // without being cut.
  Check(s.WriteFile(file, "xy"), "replace it with a shorter content");
  Check(s.ReadFile(file) == std::optional<std::string>("xy"), "the replacement is whole");
  Check(s.WriteFile(file, ""), "replace it with nothing");
  Check(s.ReadFile(file) == std::optional<std::string>(""), "an empty file reads as empty");
  CheckOnly(folder, {L"\u51FA\u529B.txt"}, "no temporary file is left after writes");

  const std::u16string missing_dir = ToU16(folder + L"missing\\x.txt");
  Check(!s.WriteFile(missing_dir, "x"), "writing into a missing folder fails");
  const std::wstring sub = folder + L"sub";
  ::CreateDirectoryW(sub.c_str(), nullptr);
  Check(!s.WriteFile(ToU16(sub), "x"), "writing over a folder fails");
  Check((::GetFileAttributesW(sub.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0,
        "the folder is left as it was");
  CheckOnly(folder, {L"\u51FA\u529B.txt", L"sub"}, "no temporary file is left after failures");

  // Reading shuts other writers out; other readers may look on.
  s.WriteFile(file, "shared");
  // This handle shares both reading and writing, so its own share mode does not stop the read
  // below. The refusal has to come from ReadFile not tolerating a writer.
  HANDLE writer =
      ::CreateFileW(ToWide(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  Check(writer != INVALID_HANDLE_VALUE && !s.ReadFile(file),
        "no read while another program has the file open for writing");
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
  // This handle shares reading alone, so ReadFile succeeds if it asks for no write access and
  // itself lets other readers in.
  HANDLE reader = ::CreateFileW(ToWide(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  Check(reader != INVALID_HANDLE_VALUE && s.ReadFile(file) == std::optional<std::string>("shared"),
        "read while another program only reads");
  if (reader != INVALID_HANDLE_VALUE) ::CloseHandle(reader);

  Check(!s.ReadFile(ToU16(folder + L"none.txt")), "reading a missing file fails");
  Check(!s.ReadFile(ToU16(sub)), "reading a folder fails");
  Check(!s.ReadFile(u""), "reading an empty name fails");
  Check(!s.WriteFile(u"", "x"), "writing an empty name fails");

  // Opened once and checked: a folder or a device is not read, both passes read one file.
  Check(s.OpenForReading(ToU16(sub)).failure == kt53::OpenFailure::kNotRegular,
        "opening a folder for reading says it is not a file");
  Check(s.OpenForReading(ToU16(folder + L"none.txt")).failure == kt53::OpenFailure::kMissing,
        "opening a missing file says it is missing");
  Check(s.OpenForReading(u"NUL").failure == kt53::OpenFailure::kNotRegular,
        "the NUL device is not read");
  Check(!s.WriteFile(u"NUL", "x"), "the NUL device is not replaced");
  {
    s.WriteFile(file, "first");
    // Opened once for both passes. It goes out of scope at the end of this block, before the file
    // is deleted further down.
    const kt53::OpenedFile opened = s.OpenForReading(file);
    std::string passes;
    const auto pass = [&] {
      return opened.file && opened.file->ReadInPieces(2, [&passes](std::string_view piece) {
        passes.append(piece);
        return true;
      });
    };
    // The passes run as separate statements so that a failed first one does not skip the second.
    // Both append to the same string: "firstfirst" shows that the second began at the start again,
    // while one that went on from the end would leave just "first".
    const bool first = pass();
    const bool second = pass();
    Check(first && second && passes == "firstfirst", "two passes read the same bytes", passes);
  }

  Check(!s.FileExists(ToU16(sub)), "a folder is not a file");
  Check(!s.FileExists(ToU16(folder + L"none.txt")), "a missing file does not exist");
  Check(!s.FileExists(u""), "an empty name does not exist");
  Check(s.FileExists(ToU16(base + L"link-file")), "a link to a file is a file");
  Check(!s.FileExists(ToU16(base + L"link-dir")), "a link to a folder is not a file");
  Check(!s.FileExists(ToU16(base + L"link-dangling")), "a dangling link is not a file");

  Check(s.EraseFile(file) && !s.FileExists(file), "delete a file");
  Check(!s.EraseFile(file), "deleting a missing file fails");
  Check(!s.EraseFile(ToU16(sub)), "deleting a folder fails");
  Check(!s.EraseFile(u""), "deleting an empty name fails");

  // Paths beyond MAX_PATH.
  std::wstring deep = L"\\\\?\\" + folder;
  std::wstring plain = folder;
  // Each part is 6 + 50 + 1 = 57 characters, so six add 342 and pass MAX_PATH (260) whatever the
  // length of base. The levels are made one at a time because CreateDirectoryW creates just the
  // last folder of a path.
  for (int i = 0; i < 6; ++i) {
    const std::wstring part = L"level" + std::to_wstring(i) + std::wstring(50, L'x') + L"\\";
    deep += part;
    plain += part;
    ::CreateDirectoryW(deep.c_str(), nullptr);
  }
  const std::u16string long_file = ToU16(plain + L"\u9577\u3044.txt");
  Check(long_file.size() > MAX_PATH, "long path is longer than MAX_PATH",
        std::to_string(long_file.size()));
  Check(s.WriteFile(long_file, "long") && s.FileExists(long_file) &&
            s.ReadFile(long_file) == std::optional<std::string>("long"),
        "write, find and read a file under a long path");
  CheckOnly(deep, {L"\u9577\u3044.txt"}, "no temporary file is left under a long path");
  Check(s.EraseFile(long_file) && !s.FileExists(long_file), "delete under a long path");
}

// Creates a file with the given age in minutes; its handle is returned when keep_open (a save
// still writing it), else closed.
HANDLE MakeAged(const std::wstring& path, int minutes, bool keep_open) {
  // Share mode 0: while the handle stays open, nobody else can open or delete the file, as with a
  // save in progress.
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  // The content goes in before the time is set, since a later write would move the last write time
  // back to now.
  DWORD wrote = 0;
  ::WriteFile(h, "part", 4, &wrote, nullptr);
  FILETIME ft;
  ::GetSystemTimeAsFileTime(&ft);
  // FILETIME is two 32-bit halves; they are joined here so that the subtraction borrows across
  // them.
  ULARGE_INTEGER t{};
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  // FILETIME counts units of 100 ns, 10,000,000 to the second. 120 minutes are 120 * 60 *
  // 10,000,000 = 72,000,000,000 units.
  t.QuadPart -= static_cast<ULONGLONG>(minutes) * 60ULL * 10000000ULL;
  ft.dwLowDateTime = t.LowPart;
  ft.dwHighDateTime = t.HighPart;
  ::SetFileTime(h, nullptr, nullptr, &ft);
  if (keep_open) return h;
  ::CloseHandle(h);
  return INVALID_HANDLE_VALUE;
}

// Temporaries that killed saves left are removed by the next save in that folder; one that a
// save still writes stays, and so does a name that is not a temporary of ours.
void CheckStaleTemporaries(kt53::Services& s, const std::wstring& base) {
  const std::wstring folder = base + L"stale\\";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  // The four files have the same age, so age alone cannot explain which stay: the third is held
  // open, and the last shares the prefix but not the ".tmp" ending.
  MakeAged(folder + L"~kt53.1.2.3.tmp", 120, false);
  MakeAged(folder + L"~kt53.4.5.6.tmp", 120, false);
  HANDLE writing = MakeAged(folder + L"~kt53.7.8.9.tmp", 120, true);
  MakeAged(folder + L"~kt53.notes.txt", 120, false);
  const std::u16string file = ToU16(folder + L"JWC_TEMP.TXT");
  Check(s.WriteFile(file, "new") && s.ReadFile(file) == std::optional<std::string>("new"),
        "a save beside stale temporaries");
  CheckOnly(folder, {L"JWC_TEMP.TXT", L"~kt53.7.8.9.tmp", L"~kt53.notes.txt"},
            "stale temporaries are removed, one still written stays");
  // Held until the folder has been listed, so that the file is in use throughout the save.
  if (writing != INVALID_HANDLE_VALUE) ::CloseHandle(writing);
}

void CheckExecutablePath(kt53::Services& s) {
  const std::wstring p = ToWide(s.ExecutablePath());
  const std::wstring tail = L"\\kt53_services_test.exe";
  // The size is compared first because the start of substr would wrap around for a path shorter
  // than the tail. Both forms of a full path are accepted: one starting with two backslashes, and
  // a drive such as "C:\".
  Check(p.size() > tail.size() &&
            ::lstrcmpiW(p.substr(p.size() - tail.size()).c_str(), tail.c_str()) == 0 &&
            (p.rfind(L"\\\\", 0) == 0 || (p.size() > 2 && p[1] == L':' && p[2] == L'\\')),
        "executable path is the full path of the program", winecheck::Utf8(p));
  Check(s.FileExists(ToU16(p)), "the executable path exists");
}

void CheckAnsi(kt53::Services& s) {
  // Holds when the program runs with a Japanese system locale; the byte values below depend on it.
  Check(::GetACP() == 932 && !s.AnsiIsUtf8(), "ANSI code page 932 is not UTF-8",
        std::to_string(::GetACP()));
  // "あ座ｱ" in CP932.
  const std::string sjis = "\x82\xA0\x8D\xC0\xB1";
  Check(s.AnsiDecode(sjis) == u"\u3042\u5EA7\uFF71", "decode CP932");
  Check(s.AnsiEncode(u"\u3042\u5EA7\uFF71") == sjis, "encode CP932");
  Check(s.AnsiDecode("").empty() && s.AnsiEncode(u"").empty(), "empty texts stay empty");
  // A character CP932 lacks becomes the system's replacement, never nothing.
  const std::string replaced = s.AnsiEncode(u"a\U0001F600b");
  Check(replaced.size() >= 3 && replaced.front() == 'a' && replaced.back() == 'b',
        "a character outside CP932 is replaced", Hex(replaced));
  Check(!s.AnsiDecode("a\x82").empty(), "a cut double-byte character still decodes");
  // The decoder tells the bytes it could not decode: a lead byte before a line break and one
  // at the end; the others decode, double-byte characters included.
  std::vector<kt53::UndecodedBytes> undecoded;
  // Offsets count bytes: the five of sjis are 0 to 4, the line break 5 and 6, so 93 is at 7; a
  // second line break and "ab" fill 8 to 11, and 82 is at 12. Length 1 means that the line break
  // after 93 is not swallowed as its second byte.
  s.AnsiDecodeChecked(sjis + "\r\n\x93\r\nab\x82", undecoded);
  Check(undecoded.size() == 2 && undecoded[0].offset == 7 && undecoded[0].length == 1 &&
            undecoded[1].offset == 12 && undecoded[1].length == 1,
        "the undecodable bytes of CP932 are told", std::to_string(undecoded.size()));
  undecoded.clear();
  s.AnsiDecodeChecked(sjis, undecoded);
  Check(undecoded.empty(), "CP932 that decodes has no undecodable byte");
  Check(kt53::CodePageInForce() == 932, "the system's own code page is 932");
  // EF BF BD is valid UTF-8 for U+FFFD, the character decoders put in place of bad bytes, so
  // finding it in a result does not prove a failure. sjis starts with 82, which cannot begin a
  // UTF-8 character.
  Check(kt53::DecodesIn(932, sjis) && !kt53::DecodesIn(932, "\x82\r\n") &&
            kt53::DecodesIn(65001, "\xEF\xBF\xBD") && !kt53::DecodesIn(65001, sjis),
        "whether bytes decode in a code page other than the one in force");
}

// Each host code page chosen in turn: what it holds converts both ways, a character it lacks
// becomes "?", and 0 gives the system's 932 back.
void CheckChosenCodePages(kt53::Services& s) {
  // held and bytes are the same text in both forms. lacking is a character the page has no code
  // for, and is empty for 65001, as UTF-8 can encode them all. The 932 text ends in a character
  // whose second byte is 5C, the code of a backslash.
  const struct {
    uint32_t code_page;
    std::u16string held;
    std::string bytes;
    std::u16string lacking;
  } cases[] = {
      {874, u"\u0E01\u0E02", "\xA1\xA2", u"\u3042"},
      {932, u"\u65E5\u672C\uFF71\u8868", "\x93\xFA\x96\x7B\xB1\x95\x5C", u"\uD55C"},
      {936, u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4", u"\uD55C"},
      {949, u"\uD55C\uAD6D", "\xC7\xD1\xB1\xB9", u"\u0E01"},
      {950, u"\u4E2D\u6587", "\xA4\xA4\xA4\xE5", u"\u0E01"},
      {1250, u"\u0142\u0155", "\xB3\xE0", u"\u3042"},
      {1251, u"\u0416\u044F", "\xC6\xFF", u"\u3042"},
      {1252, u"\u00E9\u20AC", "\xE9\x80", u"\u3042"},
      {1253, u"\u03A9\u03B1", "\xD9\xE1", u"\u3042"},
      {1254, u"\u011F\u015F", "\xF0\xFE", u"\u3042"},
      {1255, u"\u05D0\u05D1", "\xE0\xE1", u"\u3042"},
      {1256, u"\u0628\u062A", "\xC8\xCA", u"\u3042"},
      {1257, u"\u0105\u010D", "\xE0\xE8", u"\u3042"},
      {1258, u"\u0111\u0110", "\xF0\xD0", u"\u3042"},
      {65001, u"\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC", u""},
  };
  for (const auto& c : cases) {
    const std::string cp = "code page " + std::to_string(c.code_page);
    // The chosen page stays in force until the next call. After a refusal the previous one would
    // still apply, so the rest of this case is skipped.
    if (!kt53::SetAnsiCodePage(c.code_page)) {
      Check(false, cp + " is taken");
      continue;
    }
    Check(s.AnsiIsUtf8() == (c.code_page == 65001), cp + ": UTF-8 only for 65001");
    const std::string encoded = s.AnsiEncode(c.held);
    Check(encoded == c.bytes, cp + ": encodes what it holds", Hex(encoded));
    Check(s.AnsiDecode(c.bytes) == c.held, cp + ": decodes it back");
    std::vector<kt53::UndecodedBytes> undecoded;
    s.AnsiDecodeChecked(c.bytes, undecoded);
    Check(undecoded.empty(), cp + ": no byte of it is undecodable");
    if (!c.lacking.empty()) {
      const std::string replaced = s.AnsiEncode(u"a" + c.lacking + u"b");
      Check(replaced == "a?b", cp + ": a character it lacks becomes ?", Hex(replaced));
    }
  }
  // Relies on 65001 being the last row of the table: it must still be in force after the refusal.
  Check(!kt53::SetAnsiCodePage(437) && kt53::AnsiCodePage() == 65001,
        "an unknown code page is refused and changes nothing");
  // Also puts the system's page back for the checks that run after this function.
  Check(kt53::SetAnsiCodePage(0) && kt53::AnsiCodePage() == 0 &&
            s.AnsiEncode(u"\u3042") == "\x82\xA0",
        "code page 0 is the system's own (932) again");
}

// Replaces the clipboard's content with size bytes of data; null data just empties it, and format
// is then unused. For text, size must include the terminating NUL.
bool PutClipboard(UINT format, const void* data, size_t size) {
  if (!::OpenClipboard(nullptr)) return false;
  ::EmptyClipboard();
  bool ok = true;
  if (data != nullptr) {
    HGLOBAL g = ::GlobalAlloc(GMEM_MOVEABLE, size);
    ok = g != nullptr;
    if (ok) {
      std::memcpy(::GlobalLock(g), data, size);
      ::GlobalUnlock(g);
      // On success the system owns the memory and it must not be freed here; on failure it is
      // still ours.
      ok = ::SetClipboardData(format, g) != nullptr;
      if (!ok) ::GlobalFree(g);
    }
  }
  ::CloseClipboard();
  return ok;
}

// Runs on a second thread that stands in for another program. It keeps the clipboard open until
// the event is set, or for 3 seconds at most, so a stuck test cannot block it for good.
DWORD WINAPI HoldClipboard(void* param) {
  HANDLE done = param;
  if (::OpenClipboard(nullptr)) {
    ::WaitForSingleObject(done, 3000);
    ::CloseClipboard();
  }
  return 0;
}

void CheckClipboard(kt53::detail::Clipboard& s) {
  const std::wstring text = L"1 2 3 4\r\n\u5EA7\u6A19\t\U0001F600";
  PutClipboard(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  Check(s.Text() == ToU16(text), "Unicode clipboard text");

  const wchar_t with_nul[] = L"ab\0cd";
  // sizeof takes in all six units, "cd" included, so the part after the NUL does reach the
  // clipboard.
  PutClipboard(CF_UNICODETEXT, with_nul, sizeof with_nul);
  Check(s.Text() == u"ab", "the text ends at its first NUL");

  const char sjis[] = "\x8D\xC0\x95\x57 1\r\n";  // "座標 1"
  PutClipboard(CF_TEXT, sjis, sizeof sjis);
  Check(s.Text() == u"\u5EA7\u6A19 1\r\n", "8-bit text is handed out converted");

  PutClipboard(0, nullptr, 0);
  Check(!s.Text(), "an emptied clipboard holds no text");

  const UINT private_format = ::RegisterClipboardFormatW(L"kt53 test picture");
  PutClipboard(private_format, "\x89PNG", 4);
  Check(!s.Text(), "a clipboard without a text format holds no text");

  // Another program keeps the clipboard open: no text, and no long wait.
  HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE holder = ::CreateThread(nullptr, 0, &HoldClipboard, done, 0, nullptr);
  ::Sleep(200);
  // Timed before the event is set, so the clipboard is still held. The holder started about 200 ms
  // earlier and lets go after 3000 ms; a read that waited for it would take about 2800 ms and miss
  // the 2000 ms limit below.
  const ULONGLONG start = ::GetTickCount64();
  const bool none = !s.Text();
  const ULONGLONG took = ::GetTickCount64() - start;
  ::SetEvent(done);
  ::WaitForSingleObject(holder, 5000);
  ::CloseHandle(holder);
  ::CloseHandle(done);
  Check(none && took < 2000, "a clipboard held open elsewhere gives no text",
        std::to_string(took) + " ms");
}

void CheckEscape(kt53::Services& s) {
  Check(!s.EscapeDown(), "Escape is up");
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = VK_ESCAPE;
  ::SendInput(1, &in, sizeof in);
  ::Sleep(50);
  // Kept in a variable so that the key is released before the result is reported, whatever it is;
  // otherwise Escape would stay down for the session.
  const bool down = s.EscapeDown();
  in.ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(1, &in, sizeof in);
  ::Sleep(50);
  Check(down, "Escape held down is seen");
  Check(!s.EscapeDown(), "Escape released is seen");
}

}  // namespace

// Exit code 2 means that no check ran: no report file was named or it could not be opened. The
// report must be open before the first check, since each one writes to it. CheckAnsi expects the
// system's code page and so comes before CheckChosenCodePages, which switches pages and then
// restores it.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2 || !winecheck::Open(argv[1])) return 2;
  kt53::Services& s = kt53::NativeServices();
  CheckExecutablePath(s);
  CheckFiles(s, CurrentFolder());
  CheckStaleTemporaries(s, CurrentFolder());
  CheckAnsi(s);
  CheckChosenCodePages(s);
  CheckClipboard(kt53::detail::NativeClipboard());
  CheckEscape(s);
  ::LocalFree(argv);
  return winecheck::Finish();
}
