# Fails unless a case file of a project root becomes a CTest test of its own
# through the suite's discovery (GoldenLiveAddTests.cmake, as
# golden_live_add_tests runs it after a build): listed once by `ctest -N`,
# running that case alone under that root, labelled with the family `data`.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/../test_support/script_settings.cmake")
required_settings(CTEST_PROGRAM GOLDEN_LIVE DISCOVERY_SCRIPT WORK)

file(REMOVE_RECURSE "${WORK}")
set(root "${WORK}/project")
file(WRITE "${root}/tests/golden/live/cases/discovered_case.toml"
  "args = [\"list\"]\nexit = 0\n")
set(tests_file "${WORK}/tests/discovered_tests.cmake")
file(MAKE_DIRECTORY "${WORK}/tests")
file(WRITE "${WORK}/settings.cmake"
"set(executable [==[${GOLDEN_LIVE}]==])
set(emulator [==[]==])
set(test_prefix [==[data_discovery.]==])
set(suite_arguments [==[--project-root;${root}]==])
set(environment [==[]==])
set(properties [==[]==])
set(discovery_timeout [==[60]==])
set(tests_file [==[${tests_file}]==])
")
execute_process(COMMAND "${CMAKE_COMMAND}" -D "SETTINGS_FILE=${WORK}/settings.cmake"
                        -P "${DISCOVERY_SCRIPT}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the discovery failed (${result}):\n${output}")
endif()
file(WRITE "${WORK}/tests/CTestTestfile.cmake" "include([==[${tests_file}]==])\n")

execute_process(COMMAND "${CTEST_PROGRAM}" --test-dir "${WORK}/tests" -N
                OUTPUT_VARIABLE plain RESULT_VARIABLE result)
set(problems "")
string(REGEX MATCHALL "Test +#[0-9]+: data_discovery\\.discovered_case\n" found "${plain}")
list(LENGTH found times)
if(NOT times EQUAL 1)
  string(APPEND problems "  ctest -N lists data_discovery.discovered_case ${times} times\n")
endif()
execute_process(COMMAND "${CTEST_PROGRAM}" --test-dir "${WORK}/tests" --show-only=json-v1
                        -R "^data_discovery\\.discovered_case$"
                OUTPUT_VARIABLE json RESULT_VARIABLE result)
string(JSON command ERROR_VARIABLE no_test GET "${json}" tests 0 command)
string(JSON labels ERROR_VARIABLE no_labels GET "${json}" tests 0 properties 0 value)
if(no_test)
  string(APPEND problems "  the JSON listing has no test data_discovery.discovered_case\n")
else()
  string(JSON arguments_count LENGTH "${command}")
  set(arguments "")
  math(EXPR last "${arguments_count} - 1")
  foreach(i RANGE ${last})
    string(JSON argument GET "${command}" ${i})
    list(APPEND arguments "${argument}")
  endforeach()
  if(NOT arguments STREQUAL "${GOLDEN_LIVE};--exact;discovered_case;--project-root;${root}")
    string(APPEND problems "  the test runs '${arguments}'\n")
  endif()
  string(REGEX REPLACE "[][ \n\"]" "" labels "${labels}")
  if(NOT labels STREQUAL "data")
    string(APPEND problems "  the test is labelled '${labels}', not 'data'\n")
  endif()
endif()
if(problems)
  message(FATAL_ERROR "a case file is not discovered as it should be:\n${problems}\n${plain}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "the case file is the CTest test data_discovery.discovered_case, labelled data")
