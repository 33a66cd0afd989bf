# Included by the CTest file of golden_live_add_tests (GoldenLiveTests.cmake)
# each time ctest reads the tests: asks the program for its cases and adds
# one test per case. The settings are the golden_live_* variables that the
# including file set; everything here is named so as not to meet the
# variables of other included files.

# The sharding variables of an engine running this ctest would make the
# program list one shard only; they are unset for the listing alone.
execute_process(
  COMMAND "${golden_live_cmake_command}" -E env
          --unset=TEST_TOTAL_SHARDS --unset=TEST_SHARD_INDEX --unset=TEST_SHARD_STATUS_FILE
          --unset=GTEST_TOTAL_SHARDS --unset=GTEST_SHARD_INDEX
          ${golden_live_emulator} "${golden_live_executable}" --list-families
          ${golden_live_suite_arguments}
  TIMEOUT ${golden_live_discovery_timeout}
  OUTPUT_VARIABLE golden_live_listing
  ERROR_VARIABLE golden_live_listing_errors
  RESULT_VARIABLE golden_live_listing_result)

string(REPLACE "\r\n" "\n" golden_live_listing "${golden_live_listing}")
string(REGEX REPLACE "\n$" "" golden_live_listing "${golden_live_listing}")
set(golden_live_listing_problem "")
if(NOT golden_live_listing_result EQUAL 0)
  set(golden_live_listing_problem
      "cannot list the cases of ${golden_live_executable} (${golden_live_listing_result}):\n${golden_live_listing}${golden_live_listing_errors}")
elseif(golden_live_listing STREQUAL "")
  set(golden_live_listing_problem "${golden_live_executable} --list-families listed no case")
endif()
string(REPLACE ";" "\\;" golden_live_listing "${golden_live_listing}")
string(REPLACE "\n" ";" golden_live_lines "${golden_live_listing}")
set(golden_live_names "")
set(golden_live_families "")
if(golden_live_listing_problem STREQUAL "")
  foreach(golden_live_line IN LISTS golden_live_lines)
    if(NOT golden_live_line MATCHES "^([^:]+): ([^:]+)$")
      set(golden_live_listing_problem
          "unexpected line from ${golden_live_executable} --list-families: '${golden_live_line}'")
      break()
    endif()
    list(APPEND golden_live_names "${CMAKE_MATCH_1}")
    list(APPEND golden_live_families "${CMAKE_MATCH_2}")
  endforeach()
endif()

if(NOT golden_live_listing_problem STREQUAL "")
  # A test that fails with the reason, where ctest shows it, rather than an
  # error that would hide every other test of the project.
  add_test("${golden_live_test_prefix}cases_not_listed"
           "${golden_live_cmake_command}" -E echo "${golden_live_listing_problem}")
  set_tests_properties("${golden_live_test_prefix}cases_not_listed" PROPERTIES WILL_FAIL TRUE)
  return()
endif()

foreach(golden_live_name golden_live_family IN ZIP_LISTS golden_live_names golden_live_families)
  set(golden_live_test "${golden_live_test_prefix}${golden_live_name}")
  # A case that has gone by the time its test runs selects nothing, and
  # `--no-tests fail` makes that a failure instead of a green test of nothing.
  # Run through a script that passes the test only when the suite wrote
  # its summary too: an exit status of 0 alone may have been forged.
  add_test("${golden_live_test}" "${golden_live_cmake_command}" -P "${golden_live_run_case}"
           ${golden_live_emulator} "${golden_live_executable}"
           --exact "${golden_live_name}" --no-tests fail ${golden_live_suite_arguments})
  set_tests_properties("${golden_live_test}" PROPERTIES LABELS "${golden_live_family}")
  if(NOT golden_live_environment STREQUAL "")
    set_tests_properties("${golden_live_test}" PROPERTIES
                         ENVIRONMENT "${golden_live_environment}")
  endif()
  if(NOT golden_live_properties STREQUAL "")
    set_tests_properties("${golden_live_test}" PROPERTIES ${golden_live_properties})
  endif()
endforeach()
