# Run after each build by golden_live_add_tests (GoldenLiveTests.cmake):
# asks the program for its cases and writes the CTest file that adds one
# test per case. Reads its settings from SETTINGS_FILE.
cmake_minimum_required(VERSION 3.25)

include("${SETTINGS_FILE}")

# A value as a CMake bracket argument, whatever it holds.
function(bracket value out)
  set(equals "=")
  while(value MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${value}]${equals}]" PARENT_SCOPE)
endfunction()

# The sharding variables of an engine running this build would make the
# program list one shard only.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env
          --unset=TEST_TOTAL_SHARDS --unset=TEST_SHARD_INDEX --unset=TEST_SHARD_STATUS_FILE
          --unset=GTEST_TOTAL_SHARDS --unset=GTEST_SHARD_INDEX
          ${emulator} "${executable}" --list-families ${suite_arguments}
  TIMEOUT ${discovery_timeout}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot list the cases of ${executable} (${result}):\n${listing}${errors}")
endif()

string(REPLACE "\r\n" "\n" listing "${listing}")
string(REGEX REPLACE "\n$" "" listing "${listing}")
if(listing STREQUAL "")
  message(FATAL_ERROR "${executable} --list-families listed no case")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

bracket("${executable}" executable_argument)
set(emulator_arguments "")
foreach(word IN LISTS emulator)
  bracket("${word}" quoted)
  string(APPEND emulator_arguments " ${quoted}")
endforeach()
set(suite_argument_list "")
foreach(word IN LISTS suite_arguments)
  bracket("${word}" quoted)
  string(APPEND suite_argument_list " ${quoted}")
endforeach()
bracket("${environment}" environment_argument)
set(property_arguments "")
foreach(word IN LISTS properties)
  bracket("${word}" quoted)
  string(APPEND property_arguments " ${quoted}")
endforeach()

set(script "# Written by GoldenLiveAddTests.cmake after the build; do not edit.\n")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([^:]+): ([^:]+)$")
    message(FATAL_ERROR "unexpected line from ${executable} --list-families: '${line}'")
  endif()
  set(case_name "${CMAKE_MATCH_1}")
  set(family "${CMAKE_MATCH_2}")
  bracket("${test_prefix}${case_name}" test_name)
  bracket("${case_name}" case_argument)
  bracket("${family}" family_argument)
  string(APPEND script
    "add_test(${test_name}${emulator_arguments} ${executable_argument} --exact ${case_argument}${suite_argument_list})\n"
    "set_tests_properties(${test_name} PROPERTIES LABELS ${family_argument}")
  if(NOT environment STREQUAL "")
    string(APPEND script " ENVIRONMENT ${environment_argument}")
  endif()
  string(APPEND script "${property_arguments})\n")
endforeach()

# Written whole and then renamed, so that a CTest reading it meanwhile sees
# the old list or the new one.
file(WRITE "${tests_file}.new" "${script}")
file(RENAME "${tests_file}.new" "${tests_file}")
