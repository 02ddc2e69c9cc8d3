# Golden tests of a tool built on the package: the tool runs through kt53-run on a host file,
# as the host runs it, its answer must equal a file checked by hand, byte for byte, and
# kt53-check must find it clean. kt53Config.cmake includes this file; inside the kt53 tree the
# examples include it directly.
#
#   kt53_add_tool_test(<name> TOOL <target or path> HOST_FILE <file> ANSWER <file>
#                      [ARGS <arg>...] [EXIT_CODE <n>] [STDOUT <file>] [CODE_PAGE <n>])
#
# TOOL is the tool's target (or its executable), HOST_FILE the file the host would write
# (KT53_SAMPLE_HOST_FILE is one), ANSWER the expected answer; a file that does not exist stops
# configuring. ARGS go to the tool exactly as given (empty ones too), EXIT_CODE is the status
# it must end with (default 0), STDOUT a file that the tool's own standard output must equal
# (CR LF and LF taken as one line break). CODE_PAGE is the code page of files without a
# byte-order mark (932 for a host on a Japanese system): kt53-run passes it to the tool (as
# KT53_CODE_PAGE, which the library reads), and kt53-check reads the answer in it. Without it
# the test runs with no KT53_CODE_PAGE, in the C locale, whatever the caller's shell holds. A
# differing answer or standard output is shown as a line diff, decoded in that code page.
# The test runs KT53_RUN_EXECUTABLE, KT53_CHECK_EXECUTABLE and KT53_LINEDIFF_EXECUTABLE, the
# package's programs unless set before. In a build for Windows on another system a Windows
# program runs under Wine: CMAKE_CROSSCOMPILING_EMULATOR when set, else KT53_WINE (found as
# /usr/lib/wine/wine64, wine64 or wine); the package's kt53-run.exe then starts the tool's
# .exe inside Wine.
#
# kt53_tool_tests_available(<out-var>): true when kt53_add_tool_test can run here (the
# programs are there, and Wine where it is needed).
#
# kt53_add_gtest(<target> <source>...): a GoogleTest program of the tool's own code, linked
# with kt53::jwwgaibu and GoogleTest's main, its tests listed for ctest. The build machine's
# GoogleTest serves a native build. No GoogleTest library is packaged for a Windows cross
# build, so there it is built from its sources (KT53_GTEST_SOURCE_DIR, Debian's
# /usr/src/googletest), linked statically, and the tests run under Wine, listed when ctest
# starts (no Windows program runs at build time). Without GoogleTest, or Wine where it is
# needed, no target is added and a status line says why.
include_guard(GLOBAL)

set(KT53_TOOL_TEST_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/kt53RunTool.cmake"
    CACHE INTERNAL "the script that runs one tool test")

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_HOST_WIN32 AND CMAKE_SYSTEM_NAME STREQUAL "Windows")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(KT53_WINE "${CMAKE_CROSSCOMPILING_EMULATOR}")
  else()
    find_program(KT53_WINE NAMES wine64 wine PATHS /usr/lib/wine
                 DOC "Wine, to run the Windows tools and programs of the tests"
                 NO_CMAKE_FIND_ROOT_PATH)
  endif()
endif()

function(kt53_tool_tests_available out)
  set(ok TRUE)
  if(NOT KT53_RUN_EXECUTABLE OR NOT KT53_CHECK_EXECUTABLE)
    set(ok FALSE)
  endif()
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_HOST_WIN32 AND CMAKE_SYSTEM_NAME STREQUAL "Windows"
     AND NOT KT53_WINE)
    set(ok FALSE)
  endif()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

function(kt53_add_tool_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TOOL;HOST_FILE;ANSWER;EXIT_CODE;STDOUT;CODE_PAGE"
                        "ARGS")
  foreach(required TOOL HOST_FILE ANSWER)
    if(NOT arg_${required})
      message(FATAL_ERROR "kt53_add_tool_test(${name}): ${required} not given")
    endif()
  endforeach()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kt53_add_tool_test(${name}): unknown ${arg_UNPARSED_ARGUMENTS}")
  endif()
  kt53_tool_tests_available(available)
  if(NOT available)
    message(FATAL_ERROR "kt53_add_tool_test(${name}): needs kt53-run and kt53-check "
                        "(KT53_RUN_EXECUTABLE, KT53_CHECK_EXECUTABLE), and Wine for a Windows "
                        "build (KT53_WINE)")
  endif()
  if(TARGET ${arg_TOOL})
    set(tool $<TARGET_FILE:${arg_TOOL}>)
  else()
    set(tool ${arg_TOOL})
  endif()
  # The files are written by hand: one that is missing is named now, not by a failing test.
  foreach(given HOST_FILE ANSWER STDOUT)
    if(arg_${given})
      get_filename_component(file_${given} "${arg_${given}}" ABSOLUTE)
      if(NOT EXISTS "${file_${given}}")
        message(FATAL_ERROR "kt53_add_tool_test(${name}): the ${given} file ${file_${given}} "
                            "does not exist")
      endif()
    endif()
  endforeach()
  set(options -DRUNNER=${KT53_RUN_EXECUTABLE} -DCHECK=${KT53_CHECK_EXECUTABLE})
  if(KT53_LINEDIFF_EXECUTABLE)
    list(APPEND options -DLINEDIFF=${KT53_LINEDIFF_EXECUTABLE})
  endif()
  if(KT53_WINE)
    list(APPEND options -DWINE=${KT53_WINE})
  endif()
  if(DEFINED arg_EXIT_CODE)
    list(APPEND options -DEXPECT_RC=${arg_EXIT_CODE})
  endif()
  if(arg_CODE_PAGE)
    list(APPEND options -DCODE_PAGE=${arg_CODE_PAGE})
  endif()
  if(arg_STDOUT)
    list(APPEND options -DEXPECTED_STDOUT=${file_STDOUT})
  endif()
  # The tool's arguments go over in a script of their own, each a bracket argument, so that
  # the tool gets exactly those given: empty ones, blanks, quotes and semicolons included.
  set(work ${CMAKE_CURRENT_BINARY_DIR}/kt53-tool-tests/${name})
  # Walked from ARGV, not from the parsed list: a list joins an argument with a bracket in it
  # to the next one.
  set(args_code "")
  set(argc 0)
  set(in_args FALSE)
  math(EXPR last_arg "${ARGC} - 1")
  foreach(i RANGE 1 ${last_arg})
    set(arg "${ARGV${i}}")
    if(arg STREQUAL "ARGS")
      set(in_args TRUE)
      continue()
    elseif(arg MATCHES "^(TOOL|HOST_FILE|ANSWER|EXIT_CODE|STDOUT|CODE_PAGE)$")
      set(in_args FALSE)
    endif()
    if(NOT in_args)
      continue()
    endif()
    set(eq "=")
    while(arg MATCHES "]${eq}]")
      string(APPEND eq "=")
    endwhile()
    string(APPEND args_code "set(KT53_TOOL_ARG_${argc} [${eq}[${arg}]${eq}])\n")
    math(EXPR argc "${argc} + 1")
  endforeach()
  file(GENERATE OUTPUT ${work}-args-$<CONFIG>.cmake
       CONTENT "set(KT53_TOOL_ARGC ${argc})\n${args_code}")
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DEXE=${tool} -DINPUT=${file_HOST_FILE}
                   -DEXPECTED=${file_ANSWER} -DWORK=${work} ${options}
                   -DARGS_FILE=${work}-args-$<CONFIG>.cmake -P ${KT53_TOOL_TEST_SCRIPT})
endfunction()

set(KT53_GTEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest's sources, built for the tests of a Windows cross build")

# kt53_gtest_ready(<out-var> <why-var>): makes GTest::gtest_main once, or tells why not.
function(kt53_gtest_ready out why)
  set(${out} FALSE PARENT_SCOPE)
  if(TARGET GTest::gtest_main)
    set(${out} TRUE PARENT_SCOPE)
  elseif(NOT CMAKE_CROSSCOMPILING)
    find_package(GTest QUIET)
    if(TARGET GTest::gtest_main)
      set(${out} TRUE PARENT_SCOPE)
    else()
      set(${why} "no GoogleTest found (Debian: libgtest-dev)" PARENT_SCOPE)
    endif()
  elseif(NOT EXISTS ${KT53_GTEST_SOURCE_DIR}/CMakeLists.txt)
    set(${why} "no GoogleTest sources in ${KT53_GTEST_SOURCE_DIR} (Debian: googletest)"
        PARENT_SCOPE)
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows" AND NOT CMAKE_HOST_WIN32 AND NOT KT53_WINE)
    set(${why} "no Wine to run the Windows tests (Debian: wine64)" PARENT_SCOPE)
  else()
    set(BUILD_GMOCK OFF CACHE BOOL "")
    set(INSTALL_GTEST OFF CACHE BOOL "")
    # Windows threads serve GoogleTest on Windows; no pthread library to look for.
    set(gtest_disable_pthreads ON CACHE BOOL "")
    add_subdirectory(${KT53_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/kt53-googletest
                     EXCLUDE_FROM_ALL SYSTEM)
    # A GoogleTest of its own sources may not name its main GTest::gtest_main.
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

function(kt53_add_gtest target)
  if(ARGC LESS 2)
    message(FATAL_ERROR "kt53_add_gtest(${target}): no source given")
  endif()
  kt53_gtest_ready(ready why)
  if(NOT ready)
    message(STATUS "${target}: not built, ${why}")
    return()
  endif()
  include(GoogleTest)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE kt53::jwwgaibu GTest::gtest_main)
  target_compile_features(${target} PRIVATE cxx_std_20)
  set(options)
  if(CMAKE_CROSSCOMPILING)
    if(KT53_WINE)
      set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${KT53_WINE})
    endif()
    set(options DISCOVERY_MODE PRE_TEST)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${options})
endfunction()
