// The POSIX backend, exposed so tests can run it with a chosen code set.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace kt53::detail {

// Services whose "ANSI code page" is the iconv code set `codeset` ("UTF-8", "CP932", ...).
std::unique_ptr<Services> MakePosixServices(const std::string& codeset);

// The code set of the environment's locale (LC_ALL / LC_CTYPE / LANG). The plain ASCII code
// set of the C locale counts as UTF-8: it cannot hold the tool's own Japanese texts.
std::string LocaleCodeset();

// The running program's path read from link (/proc/self/exe, or another process's exe link),
// without the mark the system adds to the name of a file deleted or replaced since it started.
std::u16string ExecutablePathOf(const char* link);

// Writes all of bytes to fd, going on after signals; false on any failure.
bool WriteAllBytes(int fd, std::string_view bytes);

// The bytes the file system takes for a UTF-16 path; empty (no file) when it holds a NUL.
// A lone U+DC80..U+DCFF stands for the byte it escapes, so a name the system gave that was
// not UTF-8 leads back to the same file.
std::string PathBytes(const std::u16string& path);

}  // namespace kt53::detail
