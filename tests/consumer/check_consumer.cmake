# Builds tests/consumer/project in WORK the way MODE says (subdirectory,
# fetchcontent, package) against the suite in SOURCE, runs its ctest without
# VESK_BINARY, and fails unless the one failure is the one its vesk plants:
# every case passed but golden_unknown_cmd, which failed with the planted
# answer. Only the suite's own targets and the consumer's vesk are built.
cmake_minimum_required(VERSION 3.25)

foreach(required SOURCE MODE WORK VESK_STANDIN CTEST_PROGRAM)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_consumer.cmake needs -D ${required}=...")
  endif()
endforeach()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
endfunction()

# The consumer's tree: its sources and, as a vesk project keeps them, its
# own golden files (here the suite's).
file(REMOVE_RECURSE "${WORK}")
file(COPY "${SOURCE}/tests/consumer/project/" DESTINATION "${WORK}/project")
file(COPY "${SOURCE}/tests/golden/live" DESTINATION "${WORK}/project/tests/golden")

# Unoptimised: the point is what runs, not how fast.
set(quick -G "Unix Makefiles" -D CMAKE_BUILD_TYPE=Debug -D "CMAKE_CXX_FLAGS_DEBUG=-O0")
set(consumer_options -D "CONSUMER_MODE=${MODE}" -D "VESK_STANDIN=${VESK_STANDIN}")
if(MODE STREQUAL "package")
  run("configuring the suite on its own" "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/suite"
      ${quick} -D GOLDEN_LIVE_STANDIN=OFF -D GOLDEN_LIVE_BUILD_TESTS=OFF -D BUILD_TESTING=OFF
      -D "CMAKE_INSTALL_PREFIX=${WORK}/prefix")
  run("building the suite" "${CMAKE_COMMAND}" --build "${WORK}/suite" --target golden_live -j 2)
  run("installing the suite" "${CMAKE_COMMAND}" --install "${WORK}/suite")
  list(APPEND consumer_options -D "CMAKE_PREFIX_PATH=${WORK}/prefix")
else()
  list(APPEND consumer_options -D "GOLDEN_LIVE_SOURCE=${SOURCE}")
endif()
run("configuring the consumer (${MODE})" "${CMAKE_COMMAND}" -S "${WORK}/project"
    -B "${WORK}/build" ${quick} ${consumer_options})
run("building the consumer (${MODE})" "${CMAKE_COMMAND}" --build "${WORK}/build" -j 2)

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env --unset=VESK_BINARY --unset=GOLDEN_LIVE_PROJECT_ROOT
          "${CTEST_PROGRAM}" --test-dir "${WORK}/build" --output-on-failure -j 2
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)

set(problems "")
if(result EQUAL 0)
  string(APPEND problems "  ctest passed: the consumer's planted failure went unseen\n")
endif()
if(NOT output MATCHES "tests passed, 1 tests failed out of ([0-9]+)")
  string(APPEND problems "  ctest did not report exactly one failed test\n")
elseif(CMAKE_MATCH_1 LESS 2)
  string(APPEND problems "  ctest ran ${CMAKE_MATCH_1} test(s), not one per case\n")
endif()
if(NOT output MATCHES "The following tests FAILED:\n[^\n]*golden_live\\.golden_unknown_cmd \\(Failed\\)")
  string(APPEND problems "  golden_live.golden_unknown_cmd is not the failed test\n")
endif()
if(NOT output MATCHES "planted by the consumer's own vesk")
  string(APPEND problems "  the report does not quote the consumer's vesk\n")
endif()
if(NOT output MATCHES "tool under test: [^\n]*/build/vesk ")
  string(APPEND problems "  the report does not name the consumer's vesk as the tool\n")
endif()
if(NOT output MATCHES "project root: [^\n]*/project ")
  string(APPEND problems "  the report does not name the consumer's project as the root\n")
endif()
if(MODE STREQUAL "package" AND
   NOT output MATCHES "writable in sealed runs: [^\n]*/build\n" AND
   NOT output MATCHES "sealing: not available")
  string(APPEND problems "  the WRITABLE folder of golden_live_add_tests is not named writable\n")
endif()
if(problems)
  message(FATAL_ERROR "the consumer built with ${MODE}:\n${problems}\nctest said:\n${output}")
endif()
message(STATUS "the consumer built with ${MODE} ran its own vesk: one planted failure, as expected")
