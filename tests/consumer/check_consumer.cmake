# Builds tests/consumer/project in WORK the way MODE says (subdirectory,
# fetchcontent, package) against the suite in SOURCE, with testing turned on
# the way TESTING says (include_ctest, enable_testing), runs its ctest
# without VESK_BINARY, and fails unless it lists and runs each case of
# GOLDEN_LIVE (the suite built from the same sources) once and the one failure is
# the one its vesk plants: every case passed but golden_unknown_cmd, which
# failed with the planted answer. Only the suite's own targets and the
# consumer's vesk are built.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/../test_support/script_settings.cmake")
required_settings(SOURCE MODE TESTING WORK VESK_STANDIN GOLDEN_LIVE CTEST_PROGRAM)
include("${CMAKE_CURRENT_LIST_DIR}/consumer_tree.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../test_support/listed_cases.cmake")

listed_cases("${GOLDEN_LIVE}" cases)
list(LENGTH cases case_count)
make_consumer_tree("${SOURCE}" "${WORK}")

# Unoptimised: the point is what runs, not how fast.
set(quick -G "Unix Makefiles" -D CMAKE_BUILD_TYPE=Debug -D "CMAKE_CXX_FLAGS_DEBUG=-O0")
set(consumer_options -D "CONSUMER_MODE=${MODE}" -D "CONSUMER_TESTING=${TESTING}"
    -D "VESK_STANDIN=${VESK_STANDIN}")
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

execute_process(COMMAND "${CTEST_PROGRAM}" --test-dir "${WORK}/build" -N
                OUTPUT_VARIABLE listing ERROR_VARIABLE listing)
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env --unset=VESK_BINARY --unset=GOLDEN_LIVE_PROJECT_ROOT
          "${CTEST_PROGRAM}" --test-dir "${WORK}/build" --output-on-failure -j 2
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)

set(problems "")
# Each case once in the listing, and once among the tests that ran.
foreach(name IN LISTS cases)
  string(REGEX MATCHALL "Test +#[0-9]+: golden_live\\.${name}\n" listed "${listing}")
  string(REGEX MATCHALL "Test +#[0-9]+: golden_live\\.${name} [^\n]*(Passed|Failed)" ran "${output}")
  list(LENGTH listed times_listed)
  list(LENGTH ran times_ran)
  if(NOT times_listed EQUAL 1 OR NOT times_ran EQUAL 1)
    string(APPEND problems
      "  golden_live.${name}: listed ${times_listed} times by ctest -N, ran ${times_ran} times\n")
  endif()
endforeach()
if(result EQUAL 0)
  string(APPEND problems "  ctest passed: the consumer's planted failure went unseen\n")
endif()
if(NOT output MATCHES "tests passed, 1 tests failed out of ([0-9]+)")
  string(APPEND problems "  ctest did not report exactly one failed test\n")
elseif(NOT CMAKE_MATCH_1 EQUAL case_count)
  string(APPEND problems "  ctest ran ${CMAKE_MATCH_1} test(s), not one per case (${case_count})\n")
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
  message(FATAL_ERROR "the consumer built with ${MODE} (${TESTING}):\n${problems}\nctest said:\n${output}")
endif()
message(STATUS "the consumer built with ${MODE} (${TESTING}) ran its ${case_count} cases on its own "
               "vesk: one planted failure, as expected")
