# Runs an example on a copy of a host file in a fresh folder and compares the answer with
# the expected file byte for byte.
#   cmake -DEXE=... -DINPUT=... -DEXPECTED=... -DWORK=... [-DFILE=name] [-DPASS_PATH=ON]
#         [-DEXTRA_ARGS="a b"] [-DFILE_OPTION=ON] [-DNO_INPUT=ON] [-DEXPECT_RC=n]
#         [-DEXPECTED_STDOUT=...] [-DCHECK=kt53-check] [-DRUNNER=kt53-run] -P run_example.cmake
# FILE is the name the copy gets (default JWC_TEMP.TXT); with PASS_PATH its full path is the
# first argument, with FILE_OPTION it follows --file, otherwise the example finds it in its
# current folder. NO_INPUT leaves the folder empty (the file is missing). The example runs
# in the C locale, so that an answer in the code page does not depend on the caller's. With
# RUNNER the example runs through kt53-run and finds the host file beside itself.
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

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
if(NOT NO_INPUT)
  file(COPY_FILE "${INPUT}" "${WORK}/${FILE}")
endif()

set(args "")
if(FILE_OPTION)
  list(APPEND args --file "${WORK}/${FILE}")
elseif(PASS_PATH)
  list(APPEND args "${WORK}/${FILE}")
endif()
if(DEFINED EXTRA_ARGS)
  separate_arguments(extra UNIX_COMMAND "${EXTRA_ARGS}")
  list(APPEND args ${extra})
endif()

if(DEFINED RUNNER)
  # As the host runs it: kt53-run puts the example beside a copy of the host file.
  file(REMOVE "${WORK}/${FILE}")
  set(args "${INPUT}" -o "${WORK}/${FILE}" -- ${args})
  set(EXE_RUN "${RUNNER}" "${EXE}")
else()
  set(EXE_RUN "${EXE}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${EXE_RUN} ${args}
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_FILE "${WORK}/stdout.txt")
if(NOT rc EQUAL EXPECT_RC)
  message(FATAL_ERROR "${EXE} exited with ${rc}, not ${EXPECT_RC}")
endif()
if(DEFINED EXPECTED_STDOUT)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${EXPECTED_STDOUT}"
                          "${WORK}/stdout.txt" RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    file(READ "${WORK}/stdout.txt" got)
    message(FATAL_ERROR "standard output differs from ${EXPECTED_STDOUT}; it holds:\n${got}")
  endif()
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${EXPECTED}" "${WORK}/${FILE}"
                RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  file(READ "${WORK}/${FILE}" got)
  message(FATAL_ERROR "answer differs from ${EXPECTED}; it holds:\n${got}")
endif()
if(CHECK)
  execute_process(COMMAND "${CHECK}" "${WORK}/${FILE}" RESULT_VARIABLE rc OUTPUT_VARIABLE found)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kt53-check finds the answer faulty (${rc}):\n${found}")
  endif()
endif()
