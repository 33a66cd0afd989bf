# Configures tests/consumer/project (embedding the suite in SOURCE with
# add_subdirectory) in WORK once for each way of leaving the cases out of
# CTest, and fails unless each configure says once why they are not tests
# and how to make them, and CTest then finds none; and, as a control, that
# enable_testing() alone makes them (the placeholder that stands for them
# until the first build). Nothing is built.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/../test_support/script_settings.cmake")
required_settings(SOURCE WORK VESK_STANDIN CTEST_PROGRAM)
include("${CMAKE_CURRENT_LIST_DIR}/consumer_tree.cmake")
make_consumer_tree("${SOURCE}" "${WORK}")

set(notice "golden_live: the cases are not CTest tests: ")
set(problems "")
set(row_number 0)

# Configures the consumer with testing turned on as `testing` says and the
# cache `setting` (or -): `expected` is what it must say after the notice,
# once; empty, it must say nothing and make the cases tests.
function(check_row testing setting expected)
  math(EXPR row_number "${row_number} + 1")
  set(row_number ${row_number} PARENT_SCOPE)
  set(options -D "CONSUMER_MODE=subdirectory" -D "CONSUMER_TESTING=${testing}"
      -D "GOLDEN_LIVE_SOURCE=${SOURCE}" -D "VESK_STANDIN=${VESK_STANDIN}")
  if(NOT setting STREQUAL "-")
    list(APPEND options -D "${setting}")
  endif()
  set(build "${WORK}/build-${row_number}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${WORK}/project" -B "${build}" ${options}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(scenario "${testing}, ${setting}")
  set(found "")
  if(NOT result EQUAL 0)
    string(APPEND found "  ${scenario}: configuring failed (${result}):\n${output}\n")
  else()
    string(REGEX MATCHALL "${notice}" notices "${output}")
    list(LENGTH notices times)
    execute_process(COMMAND "${CTEST_PROGRAM}" --test-dir "${build}" -N
                    OUTPUT_VARIABLE listing ERROR_VARIABLE listing)
    string(FIND "${output}" "${notice}${expected}" at)
    if(expected STREQUAL "")
      if(NOT times EQUAL 0)
        string(APPEND found "  ${scenario}: says the cases are not tests:\n${output}\n")
      endif()
      if(NOT listing MATCHES "golden_live_NOT_BUILT")
        string(APPEND found "  ${scenario}: ctest -N shows no test of the suite:\n${listing}\n")
      endif()
    elseif(NOT times EQUAL 1 OR at EQUAL -1)
      string(APPEND found
        "  ${scenario}: expected once '${notice}${expected}', got ${times} notices:\n${output}\n")
    elseif(NOT listing MATCHES "Total Tests: 0")
      string(APPEND found "  ${scenario}: ctest -N finds tests:\n${listing}\n")
    endif()
  endif()
  set(problems "${problems}${found}" PARENT_SCOPE)
endfunction()

check_row(none - "testing is not enabled where golden_live is added; call enable_testing() or include(CTest) before add_subdirectory()")
check_row(enable_testing_late - "testing is not enabled where golden_live is added; call enable_testing()")
check_row(enable_testing BUILD_TESTING=OFF "BUILD_TESTING is OFF; -D BUILD_TESTING=ON makes them")
check_row(include_ctest BUILD_TESTING=OFF "BUILD_TESTING is OFF; -D BUILD_TESTING=ON makes them")
check_row(include_ctest GOLDEN_LIVE_CASE_TESTS=OFF
          "GOLDEN_LIVE_CASE_TESTS is OFF; -D GOLDEN_LIVE_CASE_TESTS=ON makes them")
check_row(enable_testing - "")

if(problems)
  message(FATAL_ERROR "the cases left out of CTest:\n${problems}")
endif()
message(STATUS "each way of leaving the cases out of CTest says why, once")
