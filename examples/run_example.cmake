# Runs an example on a copy of a host file in a fresh folder and compares the answer with
# the expected file byte for byte.
#   cmake -DEXE=... -DINPUT=... -DEXPECTED=... -DWORK=... [-DFILE=name] [-DPASS_PATH=ON]
#         [-DEXTRA_ARGS="a b"] -P run_example.cmake
# FILE is the name the copy gets (default JWC_TEMP.TXT); with PASS_PATH its full path is the
# first argument, otherwise the example finds it in its current folder.
foreach(var EXE INPUT EXPECTED WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()
if(NOT DEFINED FILE)
  set(FILE "JWC_TEMP.TXT")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY_FILE "${INPUT}" "${WORK}/${FILE}")

set(args "")
if(PASS_PATH)
  list(APPEND args "${WORK}/${FILE}")
endif()
if(DEFINED EXTRA_ARGS)
  separate_arguments(extra UNIX_COMMAND "${EXTRA_ARGS}")
  list(APPEND args ${extra})
endif()

execute_process(COMMAND "${EXE}" ${args} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} exited with ${rc}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${EXPECTED}" "${WORK}/${FILE}"
                RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  file(READ "${WORK}/${FILE}" got)
  message(FATAL_ERROR "answer differs from ${EXPECTED}; it holds:\n${got}")
endif()
