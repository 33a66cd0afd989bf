# Fails unless the CTest tests of golden_live_add_tests follow the case files
# of a project root as they come and go, with no build in between: a small
# project (no compiler: the suite is an imported program, as installed)
# gives its cases to CTest; a case file is listed once by `ctest -N`,
# running that case alone under that root, labelled with the family `data`;
# after one file is removed and another added, the next ctest lists the new
# case and not the old, and the old case's test, run as ctest listed it,
# fails and says that its case no longer exists; a broken case file is one
# failing test that names it.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/../test_support/script_settings.cmake")
required_settings(CTEST_PROGRAM GOLDEN_LIVE TESTS_MODULE WORK)

file(REMOVE_RECURSE "${WORK}")
set(root "${WORK}/project")
set(cases "${root}/tests/golden/live/cases")
file(WRITE "${cases}/discovered_case.toml" "args = [\"list\"]\nexit = 0\n")
file(WRITE "${WORK}/source/CMakeLists.txt"
"cmake_minimum_required(VERSION 3.25)
project(case_file_discovery NONE)
enable_testing()
include([==[${TESTS_MODULE}]==])
add_executable(suite IMPORTED)
set_target_properties(suite PROPERTIES IMPORTED_LOCATION [==[${GOLDEN_LIVE}]==])
golden_live_add_tests(TARGET suite TEST_PREFIX data_discovery. PROJECT_ROOT [==[${root}]==])
")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${WORK}/source" -B "${WORK}/build"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring the project failed (${result}):\n${output}")
endif()

set(problems "")
macro(problem text)
  string(APPEND problems "  ${text}\n")
endmacro()

# How many times `ctest -N` lists the test of the case `name`.
function(times_listed name out)
  execute_process(COMMAND "${CTEST_PROGRAM}" --test-dir "${WORK}/build" -N
                  OUTPUT_VARIABLE plain ERROR_VARIABLE plain)
  string(REGEX MATCHALL "Test +#[0-9]+: data_discovery\\.${name}\n" found "${plain}")
  list(LENGTH found times)
  set(${out} "${times}" PARENT_SCOPE)
endfunction()

# The command and the labels of the test of the case `name`, as ctest lists it.
function(listed_test name out_command out_labels)
  execute_process(COMMAND "${CTEST_PROGRAM}" --test-dir "${WORK}/build" --show-only=json-v1
                          -R "^data_discovery\\.${name}$"
                  OUTPUT_VARIABLE json)
  string(JSON command ERROR_VARIABLE no_test GET "${json}" tests 0 command)
  string(JSON labels ERROR_VARIABLE no_labels GET "${json}" tests 0 properties 0 value)
  set(arguments "")
  if(NOT no_test)
    string(JSON count LENGTH "${command}")
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON argument GET "${command}" ${i})
      list(APPEND arguments "${argument}")
    endforeach()
  endif()
  string(REGEX REPLACE "[][ \n\"]" "" labels "${labels}")
  set(${out_command} "${arguments}" PARENT_SCOPE)
  set(${out_labels} "${labels}" PARENT_SCOPE)
endfunction()

times_listed(discovered_case times)
if(NOT times EQUAL 1)
  problem("ctest -N lists data_discovery.discovered_case ${times} times")
endif()
listed_test(discovered_case old_command labels)
# The script that also asks for the summary line comes first.
list(LENGTH old_command length)
if(length GREATER 3)
  list(SUBLIST old_command 3 -1 old_command)
endif()
if(NOT old_command STREQUAL
   "${GOLDEN_LIVE};--exact;discovered_case;--no-tests;fail;--project-root;${root}")
  problem("the test runs '${old_command}'")
endif()
if(NOT labels STREQUAL "data")
  problem("the test is labelled '${labels}', not 'data'")
endif()

# The project changes between two runs of ctest; nothing is built.
file(REMOVE "${cases}/discovered_case.toml")
file(WRITE "${cases}/added_case.toml" "args = [\"list\"]\nexit = 0\n")
times_listed(added_case times)
if(NOT times EQUAL 1)
  problem("after the case file was added, ctest -N lists data_discovery.added_case ${times} times")
endif()
times_listed(discovered_case times)
if(NOT times EQUAL 0)
  problem("after its case file was removed, ctest -N still lists data_discovery.discovered_case")
endif()
execute_process(COMMAND "${CTEST_PROGRAM}" --test-dir "${WORK}/build" -R "^data_discovery\\.added_case$"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  problem("the added case's test does not pass:\n${output}")
endif()

# The removed case's test, as an earlier listing ran it: a test of nothing
# must fail, and say why.
if(NOT old_command STREQUAL "")
  execute_process(COMMAND ${old_command} RESULT_VARIABLE result
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    problem("the removed case's test passes, testing nothing:\n${output}")
  endif()
  if(NOT output MATCHES "no case is named discovered_case: it no longer exists")
    problem("the removed case's test does not say its case is gone:\n${output}")
  endif()
endif()

# A case file that does not parse: the listing fails, and ctest shows that
# as one failing test that says why, rather than as no tests at all.
file(WRITE "${cases}/broken_case.toml" "args = [\"list\"\n")
times_listed(cases_not_listed times)
if(NOT times EQUAL 1)
  problem("with a broken case file, ctest -N lists data_discovery.cases_not_listed ${times} times")
endif()
execute_process(COMMAND "${CTEST_PROGRAM}" --test-dir "${WORK}/build" --output-on-failure
                        -R "^data_discovery\\.cases_not_listed$"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0 OR NOT output MATCHES "broken_case\\.toml:[0-9]+:[0-9]+: ")
  problem("the test of a failed listing does not fail naming the broken file:\n${output}")
endif()

if(problems)
  message(FATAL_ERROR "the CTest tests do not follow the case files:\n${problems}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "ctest followed a case file added and one removed, with no build between")
