# Fails unless a test of golden_live_add_tests passes only when the suite
# wrote its summary: a stand-in for the suite lists one case, and its run
# of that case exits 0 having written half a report and no `result:` line,
# as a suite ended early with status 0 would (on Windows any process may end
# another of its user's with any status). Its test must fail, saying why;
# the same stand-in writing the summary passes, and one that exits 1 after
# the summary fails.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/../test_support/script_settings.cmake")
required_settings(CTEST_PROGRAM TESTS_MODULE WORK)

file(REMOVE_RECURSE "${WORK}")
set(problems "")
macro(problem text)
  string(APPEND problems "  ${text}\n")
endmacro()

# The ctest output of a project whose suite is a shell script that lists the
# case `cut_short` and runs it with `run_body`.
function(ctest_of_suite label run_body out_result out_output)
  set(source "${WORK}/${label}/source")
  set(build "${WORK}/${label}/build")
  file(WRITE "${source}/suite.sh" "#!/bin/sh
if [ \"$1\" = --list-families ]; then echo 'cut_short: golden'; exit 0; fi
echo 'running 1 test'
${run_body}
")
  file(CHMOD "${source}/suite.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(WRITE "${source}/CMakeLists.txt"
"cmake_minimum_required(VERSION 3.25)
project(summary_required NONE)
enable_testing()
include([==[${TESTS_MODULE}]==])
add_executable(suite IMPORTED)
set_target_properties(suite PROPERTIES IMPORTED_LOCATION [==[${source}/suite.sh]==])
golden_live_add_tests(TARGET suite TEST_PREFIX summary.)
")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${source}" -B "${build}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring the ${label} project failed (${result}):\n${output}")
  endif()
  execute_process(COMMAND "${CTEST_PROGRAM}" --test-dir "${build}" --output-on-failure
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

ctest_of_suite(cut_short "exit 0" result output)
if(result EQUAL 0)
  problem("a suite that exited 0 without its summary passed its test:\n${output}")
elseif(NOT output MATCHES "exited 0 without writing its summary")
  problem("the failed test does not say the summary was missing:\n${output}")
endif()

ctest_of_suite(complete "echo 'result: 1 passed, 0 failed'; exit 0" result output)
if(NOT result EQUAL 0)
  problem("a suite that wrote its summary and exited 0 failed its test:\n${output}")
endif()

ctest_of_suite(failed "echo 'result: 0 passed, 1 failed'; exit 1" result output)
if(result EQUAL 0)
  problem("a suite that exited 1 passed its test:\n${output}")
endif()

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "golden_live_add_tests:\n${problems}")
endif()
