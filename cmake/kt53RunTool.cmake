# Runs a tool on a copy of a host file in a fresh folder, compares its answer with the expected
# file byte for byte and checks it with kt53-check. kt53_add_tool_test (kt53Testing.cmake) adds
# a test that runs this script; it can also be run by hand:
#   cmake -DEXE=tool -DINPUT=host.txt -DEXPECTED=answer.txt -DWORK=folder
#         [-DRUNNER=kt53-run] [-DCHECK=kt53-check] [-DLINEDIFF=kt53-linediff] [-DWINE=wine64]
#         [-DARGS=a;b | -DARGS_FILE=file] [-DEXPECT_RC=n]
#         [-DEXPECTED_STDOUT=file (line breaks compared as LF)] [-DCODE_PAGE=n]
#         [-DFILE=name] [-DPASS_PATH=ON] [-DFILE_OPTION=ON] [-DNO_INPUT=ON]
#         -P kt53RunTool.cmake
# With RUNNER the tool runs through kt53-run, as the host runs it: beside the host file as
# JWC_TEMP.TXT. Without it the tool runs in WORK, which holds the copy under the name FILE
# (default JWC_TEMP.TXT); with PASS_PATH its full path is the first argument, with FILE_OPTION
# it follows --file, otherwise the tool finds it in its current folder; NO_INPUT leaves the
# folder empty. ARGS (a list) follow, then those of ARGS_FILE, a script that sets
# KT53_TOOL_ARGC and KT53_TOOL_ARG_0 ... as kt53_add_tool_test writes it: each argument reaches
# the tool exactly, empty ones included. A program whose name ends in .exe runs under WINE on
# a system that is not Windows (Wine stays quiet unless WINEDEBUG is set).
#
# Everything runs in the C locale, with KT53_CODE_PAGE set to CODE_PAGE or removed when
# CODE_PAGE is not given, so that the verdict never depends on the caller's environment.
# CODE_PAGE names the code page of mark-less files to kt53-run (which passes it to the tool),
# to a tool run straight, and to kt53-check. A differing answer or standard output is shown as
# a line diff by LINEDIFF, decoded in that code page.
foreach(var EXE INPUT EXPECTED WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()
if(NOT DEFINED FILE)
  set(FILE "JWC_TEMP.TXT")
endif()
if(NOT DEFINED EXPECT_RC)
  set(EXPECT_RC 0)
endif()

# kt53_command(<out-var> <program>): the program, under Wine when it is a Windows program
# here.
function(kt53_command out program)
  set(command "${program}")
  if(NOT CMAKE_HOST_WIN32 AND program MATCHES "\\.[eE][xX][eE]$")
    if(NOT WINE)
      message(FATAL_ERROR "${program} is a Windows program and no Wine was given (WINE)")
    endif()
    set(command "${WINE}" "${program}")
  endif()
  set(${out} "${command}" PARENT_SCOPE)
endfunction()

# kt53_fail(<summary> [<text>]): stops the test; text (lines as a program printed them) goes
# out as it is, since an error message of CMake's own is reflowed as prose.
function(kt53_fail summary)
  if(ARGC GREATER 1 AND NOT ARGV1 STREQUAL "")
    message(NOTICE "${ARGV1}")
  endif()
  message(FATAL_ERROR "${summary}")
endfunction()

# kt53_quoted(<out-var> <text>): text as one bracket argument of CMake code, whatever it holds
# (empty, blanks, semicolons, quotes, brackets).
function(kt53_quoted out text)
  set(eq "=")
  while(text MATCHES "]${eq}]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${text}]${eq}]" PARENT_SCOPE)
endfunction()

set(ENV{LC_ALL} C)
if(DEFINED CODE_PAGE)
  set(ENV{KT53_CODE_PAGE} "${CODE_PAGE}")
else()
  unset(ENV{KT53_CODE_PAGE})
endif()
if(NOT DEFINED ENV{WINEDEBUG})
  set(ENV{WINEDEBUG} -all)
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

if(DEFINED RUNNER)
  set(answer "${WORK}/answer.txt")
  kt53_command(run "${RUNNER}")
  set(command ${run} "${EXE}" "${INPUT}" -o "${answer}")
  if(DEFINED CODE_PAGE)
    list(APPEND command --code-page ${CODE_PAGE})
  endif()
  list(APPEND command --)
else()
  set(answer "${WORK}/${FILE}")
  if(NOT NO_INPUT)
    file(COPY_FILE "${INPUT}" "${answer}")
  endif()
  kt53_command(command "${EXE}")
  if(FILE_OPTION)
    list(APPEND command --file "${answer}")
  elseif(PASS_PATH)
    list(APPEND command "${answer}")
  endif()
endif()

# The command as code, each argument quoted on its own: a list would drop empty arguments.
set(call "")
foreach(word IN LISTS command ARGS)
  kt53_quoted(word "${word}")
  string(APPEND call " ${word}")
endforeach()
if(DEFINED ARGS_FILE)
  include("${ARGS_FILE}")
  if(KT53_TOOL_ARGC GREATER 0)
    math(EXPR last "${KT53_TOOL_ARGC} - 1")
    foreach(i RANGE ${last})
      kt53_quoted(word "${KT53_TOOL_ARG_${i}}")
      string(APPEND call " ${word}")
    endforeach()
  endif()
endif()
cmake_language(EVAL CODE "
  execute_process(COMMAND ${call} WORKING_DIRECTORY [==[${WORK}]==] RESULT_VARIABLE rc
                  OUTPUT_FILE [==[${WORK}/stdout.txt]==] ERROR_VARIABLE errors)")

# kt53_show_diff(<what> <expected> <got> [LINE_BREAKS_ALIKE]): stops the test with what
# differs, as a line diff in the test's code page when LINEDIFF can show one.
function(kt53_show_diff what expected got)
  set(shown "")
  if(LINEDIFF)
    kt53_command(diff "${LINEDIFF}")
    if(DEFINED CODE_PAGE)
      list(APPEND diff --code-page ${CODE_PAGE})
    endif()
    if(ARGN STREQUAL "LINE_BREAKS_ALIKE")
      list(APPEND diff --line-breaks-alike)
    endif()
    # Exit 1: the files differ, and the diff says how.
    execute_process(COMMAND ${diff} -- "${expected}" "${got}" RESULT_VARIABLE diff_rc
                    OUTPUT_VARIABLE shown ERROR_VARIABLE diff_errors)
    # A Windows program's standard output ends its lines in CR LF.
    string(REPLACE "\r\n" "\n" shown "${shown}")
    if(NOT diff_rc EQUAL 1)
      set(shown "")
      message(STATUS "no line diff: ${LINEDIFF} ended with ${diff_rc}: ${diff_errors}")
    endif()
  endif()
  if(shown STREQUAL "")
    file(READ "${got}" content)
    string(REPLACE "\r\n" "\n" content "${content}")
    set(shown "${got} holds:\n${content}")
  endif()
  kt53_fail("${what} differs from ${expected} (above)" "${shown}")
endfunction()

if(NOT rc EQUAL EXPECT_RC)
  if(errors STREQUAL "")
    kt53_fail("${EXE} exited with ${rc}, not ${EXPECT_RC}, and wrote nothing on standard error")
  endif()
  kt53_fail("${EXE} exited with ${rc}, not ${EXPECT_RC} (its standard error above)" "${errors}")
endif()
if(DEFINED EXPECTED_STDOUT)
  if(NOT EXISTS "${EXPECTED_STDOUT}")
    message(FATAL_ERROR "the expected standard output ${EXPECTED_STDOUT} does not exist; the "
                        "tool's is in ${WORK}/stdout.txt")
  endif()
  # Line breaks compare as LF: a Windows program's standard output ends its lines in CR LF.
  file(READ "${EXPECTED_STDOUT}" want)
  file(READ "${WORK}/stdout.txt" got)
  string(REPLACE "\r\n" "\n" want "${want}")
  string(REPLACE "\r\n" "\n" got "${got}")
  if(NOT got STREQUAL want)
    kt53_show_diff("standard output" "${EXPECTED_STDOUT}" "${WORK}/stdout.txt"
                   LINE_BREAKS_ALIKE)
  endif()
endif()

if(NOT EXISTS "${EXPECTED}")
  if(EXISTS "${answer}")
    message(FATAL_ERROR "the expected answer ${EXPECTED} does not exist; the tool's answer is "
                        "in ${answer}: read it line by line before keeping it there")
  endif()
  message(FATAL_ERROR "the expected answer ${EXPECTED} does not exist, and the tool left no "
                      "answer")
endif()
if(NOT EXISTS "${answer}")
  message(FATAL_ERROR "no answer: ${answer} is missing")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${EXPECTED}" "${answer}"
                RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  kt53_show_diff("the answer" "${EXPECTED}" "${answer}")
endif()
if(CHECK)
  kt53_command(check "${CHECK}")
  if(DEFINED CODE_PAGE)
    list(APPEND check --code-page ${CODE_PAGE})
  endif()
  execute_process(COMMAND ${check} "${answer}" RESULT_VARIABLE rc OUTPUT_VARIABLE found
                  ERROR_VARIABLE found)
  if(NOT rc EQUAL 0)
    kt53_fail("kt53-check finds the answer faulty (${rc}), as listed above" "${found}")
  endif()
endif()
