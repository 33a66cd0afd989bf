# Runs the fifteen cases against TOOL (built with --coverage) with
# GCOV_PREFIX set, as the README's recipe does, and checks that the data
# the sealed runs wrote is kept and that gcovr counts the lines the cases
# reach in the stand-in's SOURCES.
cmake_minimum_required(VERSION 3.25)
foreach(required SUITE TOOL OBJECTS SOURCES GCOVR WORK)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_gcov_coverage.cmake needs -D ${required}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/gcda")
file(GLOB_RECURSE stale "${OBJECTS}/*.gcda")
if(stale)
  file(REMOVE ${stale})
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "VESK_BINARY=${TOOL}" "GCOV_PREFIX=${WORK}/gcda"
          "${SUITE}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "result: 15 passed, 0 failed")
  message(FATAL_ERROR "the suite did not pass against the instrumented tool (${result}):\n${output}")
endif()
if(NOT output MATCHES "sealing: not available" AND
   NOT output MATCHES "writable in sealed runs: [^\n]*/gcda\n")
  message(FATAL_ERROR "a sealed run does not name the GCOV_PREFIX folder as writable:\n${output}")
endif()

# gcov writes each object's data at GCOV_PREFIX/<the object's own path>;
# gcovr reads it beside the notes the compiler left with the objects.
file(GLOB_RECURSE data "${WORK}/gcda/*.gcda")
if(NOT data)
  message(FATAL_ERROR "the sealed runs left no coverage data in ${WORK}/gcda:\n${output}")
endif()
file(GLOB_RECURSE notes RELATIVE "${OBJECTS}" "${OBJECTS}/*.gcno")
foreach(note IN LISTS notes)
  get_filename_component(folder "${WORK}/gcda/${OBJECTS}/${note}" DIRECTORY)
  file(COPY "${OBJECTS}/${note}" DESTINATION "${folder}")
endforeach()

execute_process(
  COMMAND "${GCOVR}" --root "${SOURCES}" "${WORK}/gcda${OBJECTS}"
  RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gcovr failed (${result}):\n${errors}")
endif()
# pick_spec.cc answers five of the cases: a good share of its lines ran.
if(NOT report MATCHES "pick_spec\\.cc +([0-9]+) +([0-9]+) +([0-9]+)%")
  message(FATAL_ERROR "gcovr names no coverage of pick_spec.cc:\n${report}")
endif()
if(CMAKE_MATCH_2 EQUAL 0 OR CMAKE_MATCH_3 LESS 50)
  message(FATAL_ERROR "pick_spec.cc is barely covered (${CMAKE_MATCH_3}%):\n${report}")
endif()
message(STATUS "coverage of the stand-in through sealed runs:\n${report}")
