#include "platform/Platform.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/NativeBackend.h"
#include "util/Unicode.h"

namespace kt53 {
namespace {
Services* g_override = nullptr;
EscapeSource g_escape_source = nullptr;

// The Windows ANSI code pages a host runs on, with the names iconv gives them.
struct KnownCodePage {
  uint32_t number;
  const char* name;
};
constexpr KnownCodePage kCodePages[] = {
    {874, "CP874"},   {932, "CP932"},   {936, "CP936"},   {949, "CP949"},   {950, "CP950"},
    {1250, "CP1250"}, {1251, "CP1251"}, {1252, "CP1252"}, {1253, "CP1253"}, {1254, "CP1254"},
    {1255, "CP1255"}, {1256, "CP1256"}, {1257, "CP1257"}, {1258, "CP1258"}, {65001, "UTF-8"},
};

// Not yet decided: the environment is asked on first use.
constexpr uint32_t kUndecided = UINT32_MAX;
std::atomic<uint32_t> g_code_page{kUndecided};

uint32_t CodePageOfEnvironment() {
  const char* text = std::getenv("KT53_CODE_PAGE");
  if (text == nullptr) return 0;
  const std::optional<uint32_t> number = CodePageNumber(text);
  return number && CodePageAvailable(*number) ? *number : 0;
}

// A file read by name on every pass: what services that fake only the calls by name give.
class NamedFile final : public InputFile {
 public:
  NamedFile(Services& services, std::u16string path)
      : services_(services), path_(std::move(path)) {}
  bool ReadInPieces(size_t piece_size, const std::function<bool(std::string_view)>& sink) override {
    return services_.ReadFileInPieces(path_, piece_size, sink);
  }

 private:
  Services& services_;
  std::u16string path_;
};
}  // namespace

std::u16string Services::AnsiDecodeChecked(std::string_view bytes,
                                           std::vector<UndecodedBytes>& undecoded) {
  std::u16string text = AnsiDecode(bytes);
  if (AnsiIsUtf8()) {
    detail::ForEachInvalidUtf8Run(bytes, [&](size_t offset, size_t length) {
      undecoded.push_back({offset, length});
    });
    return text;
  }
  if (text.find(u'\xFFFD') == std::u16string::npos) return text;
  // Each replacement counts one byte, at the start of its line: the line is what the callers
  // report. Line breaks are single bytes in every code page the library knows.
  size_t start = 0;
  const auto line = [&](size_t end) {
    const std::u16string part = AnsiDecode(bytes.substr(start, end - start));
    const auto n = static_cast<size_t>(std::count(part.begin(), part.end(), u'\xFFFD'));
    if (n > 0) undecoded.push_back({start, n});
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n' && bytes[i] != '\r') continue;
    line(i);
    start = i + 1;
  }
  if (start < bytes.size()) line(bytes.size());
  return text;
}

OpenedFile Services::OpenForReading(const std::u16string& path) {
  if (path.empty() || !FileExists(path)) return {nullptr, OpenFailure::kMissing};
  return {std::make_unique<NamedFile>(*this, path), OpenFailure::kNone};
}

bool Services::ReadFileInPieces(const std::u16string& path, size_t piece_size,
                                const std::function<bool(std::string_view)>& sink) {
  const std::optional<std::string> bytes = ReadFile(path);
  if (!bytes) return false;
  std::string_view rest = *bytes;
  const size_t piece = std::max<size_t>(piece_size, 1);
  while (!rest.empty() && sink(rest.substr(0, piece)))
    rest.remove_prefix(std::min(piece, rest.size()));
  return true;
}

bool detail::NativeBackend::ReadFileInPieces(const std::u16string& path, size_t piece_size,
                                             const std::function<bool(std::string_view)>& sink) {
  const OpenedFile opened = OpenForReading(path);
  return opened.file && opened.file->ReadInPieces(piece_size, sink);
}

std::optional<std::string> detail::NativeBackend::ReadWholeFile(InputFile& file, size_t size_hint) {
  std::string bytes;
  if (size_hint > 0) bytes.reserve(size_hint);
  const bool read = file.ReadInPieces(size_t{1} << 16, [&bytes](std::string_view piece) {
    bytes.append(piece);
    return true;
  });
  if (!read) return std::nullopt;
  return bytes;
}

Services& CurrentServices() { return g_override != nullptr ? *g_override : NativeServices(); }

ScopedServices::ScopedServices(Services& s) : previous_(g_override) { g_override = &s; }

ScopedServices::~ScopedServices() { g_override = previous_; }

EscapeSource SetEscapeSource(EscapeSource source) {
  const EscapeSource previous = g_escape_source;
  g_escape_source = source;
  return previous;
}

EscapeSource CurrentEscapeSource() { return g_escape_source; }

const char* detail::CodePageName(uint32_t code_page) {
  for (const KnownCodePage& known : kCodePages) {
    if (known.number == code_page) return known.name;
  }
  return nullptr;
}

bool CodePageAvailable(uint32_t code_page) {
  return detail::CodePageName(code_page) != nullptr && detail::NativeConverts(code_page);
}

std::optional<uint32_t> CodePageNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  return number;
}

bool SetAnsiCodePage(uint32_t code_page) {
  if (code_page != 0 && !CodePageAvailable(code_page)) return false;
  g_code_page = code_page;
  return true;
}

uint32_t AnsiCodePage() {
  const uint32_t code_page = g_code_page.load();
  if (code_page != kUndecided) return code_page;
  // A choice made meanwhile wins over the environment.
  uint32_t expected = kUndecided;
  g_code_page.compare_exchange_strong(expected, CodePageOfEnvironment());
  return g_code_page.load();
}

uint32_t CodePageInForce() {
  if (const uint32_t chosen = AnsiCodePage(); chosen != 0) return chosen;
  Services& services = CurrentServices();
  if (services.AnsiIsUtf8()) return 65001;
  return &services == &NativeServices() ? detail::NativeSystemCodePage() : 0;
}

bool DecodesIn(uint32_t code_page, std::string_view bytes) {
  if (code_page == 65001) return detail::IsValidUtf8(bytes);
  return CodePageAvailable(code_page) && detail::NativeDecodesWhole(code_page, bytes);
}

}  // namespace kt53
