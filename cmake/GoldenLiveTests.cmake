# golden_live_add_tests: one CTest test per case of a golden_live executable.
#
#   golden_live_add_tests(TARGET <target>
#                         [TEST_PREFIX <prefix>]          (default: "<target>.")
#                         [ENVIRONMENT <NAME=value>...]
#                         [PROPERTIES <property> <value>...]
#                         [DISCOVERY_TIMEOUT <seconds>])  (default: 60)
#
# After each build of <target>, the program is asked for its cases
# (`--list-families`) and each becomes the test <prefix><case name>, running
# `<target> --exact <case name>`, labelled with the case's family (golden,
# fork, pick_spec), with ENVIRONMENT and PROPERTIES set on it. A new case
# therefore needs no CMake edit. The tests reach CTest through a file the
# build writes and the directory's TEST_INCLUDE_FILES reads, as
# gtest_discover_tests does; before the first build a placeholder test says
# the program is not built yet.

set(_GOLDEN_LIVE_ADD_TESTS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/GoldenLiveAddTests.cmake")

function(golden_live_add_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;TEST_PREFIX;DISCOVERY_TIMEOUT"
                        "ENVIRONMENT;PROPERTIES")
  if(NOT arg_TARGET)
    message(FATAL_ERROR "golden_live_add_tests: TARGET is required")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "golden_live_add_tests: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT DEFINED arg_TEST_PREFIX)
    set(arg_TEST_PREFIX "${arg_TARGET}.")
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()

  get_property(emulator TARGET ${arg_TARGET} PROPERTY CROSSCOMPILING_EMULATOR)
  if(CMAKE_CROSSCOMPILING AND NOT emulator)
    message(STATUS "golden_live_add_tests: ${arg_TARGET} cannot run on this machine; "
                   "its cases are not listed as tests")
    return()
  endif()

  set(base "${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}_cases")
  set(settings_file "${base}_settings.cmake")
  set(tests_file "${base}_tests.cmake")
  set(include_file "${base}_include.cmake")

  # The settings go through a generated file rather than the command line:
  # generator expressions are expanded there, and lists keep their shape.
  file(GENERATE OUTPUT "${settings_file}" CONTENT
"set(executable [==[$<TARGET_FILE:${arg_TARGET}>]==])
set(emulator [==[${emulator}]==])
set(test_prefix [==[${arg_TEST_PREFIX}]==])
set(environment [==[${arg_ENVIRONMENT}]==])
set(properties [==[${arg_PROPERTIES}]==])
set(discovery_timeout [==[${arg_DISCOVERY_TIMEOUT}]==])
set(tests_file [==[${tests_file}]==])
")

  add_custom_command(TARGET ${arg_TARGET} POST_BUILD
    BYPRODUCTS "${tests_file}"
    COMMAND "${CMAKE_COMMAND}" -D "SETTINGS_FILE=${settings_file}"
            -P "${_GOLDEN_LIVE_ADD_TESTS_SCRIPT}"
    COMMENT "Listing the cases of ${arg_TARGET} as CTest tests"
    VERBATIM)

  file(WRITE "${include_file}"
"if(EXISTS [==[${tests_file}]==])
  include([==[${tests_file}]==])
else()
  add_test(${arg_TARGET}_NOT_BUILT ${arg_TARGET}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
