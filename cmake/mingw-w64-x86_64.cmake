# Cross build for 64-bit Windows with mingw-w64 (Debian package g++-mingw-w64-x86-64).
# Usage: cmake --preset windows   (or -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KT53_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Target triple of the mingw-w64 tools")

# Prefer the posix thread flavour when both are installed: it gives std::thread and
# friends; the program links statically either way, so nothing extra ships.
find_program(CMAKE_CXX_COMPILER NAMES ${KT53_MINGW_PREFIX}-g++-posix ${KT53_MINGW_PREFIX}-g++
             REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${KT53_MINGW_PREFIX}-gcc-posix ${KT53_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${KT53_MINGW_PREFIX}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${KT53_MINGW_PREFIX}-ar)
find_program(CMAKE_RANLIB NAMES ${KT53_MINGW_PREFIX}-ranlib)
find_program(KT53_MINGW_OBJDUMP NAMES ${KT53_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${KT53_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No runtime DLL beside the executable: libgcc, libstdc++ and winpthread go in statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# A Release (or MinSizeRel) executable ships without debug sections and symbols, which the
# static runtime would otherwise bring in (about half of every .exe); Debug and
# RelWithDebInfo keep them for the debugger.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL_INIT "-s")
