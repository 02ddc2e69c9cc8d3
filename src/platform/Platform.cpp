#include "platform/Platform.h"

#include <algorithm>

#include "platform/NativeBackend.h"

namespace kt53 {
namespace {
Services* g_override = nullptr;
EscapeSource g_escape_source = nullptr;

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

}  // namespace kt53
