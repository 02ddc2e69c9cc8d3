// What the native backends (POSIX, Win32) share on top of their own OpenForReading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace kt53::detail {

// A backend that opens files itself: reading by name opens the file once, through
// OpenForReading, and reads that one file.
class NativeBackend : public Services {
 public:
  bool ReadFileInPieces(const std::u16string& path, size_t piece_size,
                        const std::function<bool(std::string_view)>& sink) override;

 protected:
  // The whole content of file, with size_hint bytes reserved beforehand (0 when the size is
  // not known); nullopt when reading fails.
  static std::optional<std::string> ReadWholeFile(InputFile& file, size_t size_hint);
};

// The iconv name of a Windows code page the library knows ("CP932", "UTF-8"), nullptr for
// any other number.
const char* CodePageName(uint32_t code_page);
// True when the native backend converts that known code page (each backend answers).
bool NativeConverts(uint32_t code_page);
// True when bytes decode in that known code page without a byte left undecoded.
bool NativeDecodesWhole(uint32_t code_page, std::string_view bytes);
// The number of the system's own code page, 0 when it is none the library knows.
uint32_t NativeSystemCodePage();

}  // namespace kt53::detail
