// A Services object that forwards every call to another one: the base of the fakes that the
// tests, the fuzz targets and the benchmarks install. Not installed: tools replace services
// with their own class derived from kt53::Services.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace kt53::detail {

// Forwards every call to another Services object; tests derive from it and override only
// what they fake. ReadFileInPieces is left to its default, which asks this object's
// ReadFile, so an override of ReadFile is seen by both; OpenForReading likewise reads by name
// through this object's ReadFileInPieces.
class ForwardingServices : public Services {
 public:
  explicit ForwardingServices(Services& base) : base_(base) {}
  std::u16string ExecutablePath() override { return base_.ExecutablePath(); }
  bool FileExists(const std::u16string& p) override { return base_.FileExists(p); }
  bool EraseFile(const std::u16string& p) override { return base_.EraseFile(p); }
  std::optional<std::string> ReadFile(const std::u16string& p) override {
    return base_.ReadFile(p);
  }
  bool WriteFile(const std::u16string& p, std::string_view b) override {
    return base_.WriteFile(p, b);
  }
  bool AnsiIsUtf8() override { return base_.AnsiIsUtf8(); }
  std::u16string AnsiDecode(std::string_view b) override { return base_.AnsiDecode(b); }
  std::string AnsiEncode(std::u16string_view t) override { return base_.AnsiEncode(t); }
  bool EscapeDown() override { return base_.EscapeDown(); }

 protected:
  Services& base_;
};

}  // namespace kt53::detail
