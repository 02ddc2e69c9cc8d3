// Platform services whose files live in memory: a fuzz input becomes the exchange file
// without a trip to the disk, and what the object saves can be read back at once. The ANSI
// code page is CP932, the one the host's files come in when they carry no mark.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ForwardingServices.h"
#include "platform/Platform.h"
#include "platform/posix/PosixServices.h"

namespace fuzzing {

class MemoryServices : public kt53::detail::ForwardingServices {
 public:
  MemoryServices() : kt53::detail::ForwardingServices(Cp932()), scope_(*this) {}

  std::map<std::u16string, std::string> files;

  bool FileExists(const std::u16string& p) override { return files.count(p) != 0; }
  bool EraseFile(const std::u16string& p) override { return files.erase(p) != 0; }
  std::optional<std::string> ReadFile(const std::u16string& p) override {
    auto it = files.find(p);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  bool WriteFile(const std::u16string& p, std::string_view b) override {
    files[p] = std::string(b);
    return true;
  }
  bool EscapeDown() override { return false; }

 private:
  // One converter for the whole run: opening iconv for every input would dominate.
  static kt53::Services& Cp932() {
    static const std::unique_ptr<kt53::Services> services =
        kt53::detail::MakePosixServices("CP932");
    return *services;
  }

  kt53::ScopedServices scope_;
};

}  // namespace fuzzing
