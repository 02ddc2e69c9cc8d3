# Runs a tool on a copy of a host file in a fresh folder, compares its answer with the expected
# file byte for byte and checks it with kt53-check. kt53_add_tool_test (kt53Testing.cmake) adds
# a test that runs this script; it can also be run by hand:
#   cmake -DEXE=tool -DINPUT=host.txt -DEXPECTED=answer.txt -DWORK=folder
#         [-DRUNNER=kt53-run] [-DCHECK=kt53-check] [-DWINE=wine64] [-DARGS=a;b]
#         [-DEXPECT_RC=n] [-DEXPECTED_STDOUT=file (line breaks compared as LF)] [-DCODE_PAGE=n]
#         [-DFILE=name] [-DPASS_PATH=ON] [-DFILE_OPTION=ON] [-DNO_INPUT=ON]
#         -P kt53RunTool.cmake
# With RUNNER the tool runs through kt53-run, as the host runs it: beside the host file as
# JWC_TEMP.TXT. Without it the tool runs in WORK, which holds the copy under the name FILE
# (default JWC_TEMP.TXT); with PASS_PATH its full path is the first argument, with FILE_OPTION
# it follows --file, otherwise the tool finds it in its current folder; NO_INPUT leaves the
# folder empty. ARGS follow. A program whose name ends in .exe runs under WINE on a system
# that is not Windows (Wine stays quiet unless WINEDEBUG is set). Everything runs in the C
# locale, so that an answer in the code page does not depend on the caller's; CODE_PAGE names
# the code page of mark-less files to kt53-run (which passes it to the tool) and kt53-check.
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

set(env LC_ALL=C)
if(NOT DEFINED ENV{WINEDEBUG})
  list(APPEND env WINEDEBUG=-all)
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

set(args "")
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
list(APPEND command ${ARGS})

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${command}
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_FILE "${WORK}/stdout.txt"
                ERROR_VARIABLE errors)
if(NOT rc EQUAL EXPECT_RC)
  message(FATAL_ERROR "${EXE} exited with ${rc}, not ${EXPECT_RC}:\n${errors}")
endif()
if(DEFINED EXPECTED_STDOUT)
  # Line breaks compare as LF: a Windows program's standard output ends its lines in CR LF.
  file(READ "${EXPECTED_STDOUT}" want)
  file(READ "${WORK}/stdout.txt" got)
  string(REPLACE "\r\n" "\n" want "${want}")
  string(REPLACE "\r\n" "\n" got "${got}")
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "standard output differs from ${EXPECTED_STDOUT}; it holds:\n${got}")
  endif()
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${EXPECTED}" "${answer}"
                RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  if(EXISTS "${answer}")
    file(READ "${answer}" got)
    message(FATAL_ERROR "answer differs from ${EXPECTED}; it holds:\n${got}")
  endif()
  message(FATAL_ERROR "no answer: ${answer} is missing")
endif()
if(CHECK)
  kt53_command(check "${CHECK}")
  if(DEFINED CODE_PAGE)
    list(APPEND check --code-page ${CODE_PAGE})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${check} "${answer}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE found ERROR_VARIABLE found)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kt53-check finds the answer faulty (${rc}):\n${found}")
  endif()
endif()
