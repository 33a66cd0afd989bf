# golden_live_add_tests: one CTest test per case of a golden_live executable.
#
#   golden_live_add_tests(TARGET <target>
#                         [TEST_PREFIX <prefix>]          (default: "golden_live.")
#                         [PROJECT_ROOT <dir>]            (default: the build's)
#                         [TOOL <target or path>]         (default: the build's)
#                         [ENVIRONMENT <NAME=value>...]
#                         [WRITABLE <dir>...]
#                         [PROPERTIES <property> <value>...]
#                         [DISCOVERY_TIMEOUT <seconds>])  (default: 60)
#
# <target> is the suite built in this project (golden_live, or its alias
# golden_live::golden_live) or the imported one of find_package(golden_live).
# Each time ctest reads the tests (a run, `ctest -N`), the program is asked
# for its cases (`--list-families`) and each becomes the test <prefix><case
# name>, running `<target> --exact <case name> --no-tests fail`, labelled
# with the case's family (golden, fork, pick_spec, data), through
# GoldenLiveRunCase.cmake, which passes it only when the program wrote its
# summary as well as exiting 0, with ENVIRONMENT
# and PROPERTIES set on it. A new case, a case file added to or removed from
# the project, therefore needs no CMake edit and no build: the next ctest
# lists what the project holds then, and a test whose case has gone since
# fails, saying so. PROJECT_ROOT is where the golden files are read
# (`--project-root`); TOOL is the vesk tested when VESK_BINARY is unset
# (`--default-tool`): set VESK_BINARY when ctest runs and every test runs
# that tool instead. Each WRITABLE folder is writable for real in the sealed
# runs of the tool (`--writable`): where a tool built for coverage writes
# its data, say. The tests reach CTest through a file that the directory's
# TEST_INCLUDE_FILES reads, as gtest_discover_tests(DISCOVERY_MODE
# PRE_TEST) does; before the first build a placeholder test says the
# program is not built yet, and a listing that fails is the test
# <prefix>cases_not_listed, which fails with what the program said.

include_guard(GLOBAL)

function(golden_live_add_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg ""
                        "TARGET;TEST_PREFIX;DISCOVERY_TIMEOUT;PROJECT_ROOT;TOOL"
                        "ENVIRONMENT;PROPERTIES;WRITABLE")
  if(NOT arg_TARGET)
    message(FATAL_ERROR "golden_live_add_tests: TARGET is required")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "golden_live_add_tests: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT DEFINED arg_TEST_PREFIX)
    set(arg_TEST_PREFIX "golden_live.")
  endif()
  # The suite's own arguments, given to every test and to the listing.
  set(suite_arguments "")
  if(DEFINED arg_PROJECT_ROOT)
    list(APPEND suite_arguments --project-root "${arg_PROJECT_ROOT}")
  endif()
  foreach(folder IN LISTS arg_WRITABLE)
    list(APPEND suite_arguments --writable "${folder}")
  endforeach()
  if(DEFINED arg_TOOL)
    if(TARGET "${arg_TOOL}")
      list(APPEND suite_arguments --default-tool "$<TARGET_FILE:${arg_TOOL}>")
    else()
      list(APPEND suite_arguments --default-tool "${arg_TOOL}")
    endif()
  endif()
  # The files are named after the real target, whichever name it is given by.
  get_target_property(aliased ${arg_TARGET} ALIASED_TARGET)
  if(aliased)
    set(arg_TARGET "${aliased}")
  endif()
  string(MAKE_C_IDENTIFIER "${arg_TARGET}" target_id)
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()

  get_property(emulator TARGET ${arg_TARGET} PROPERTY CROSSCOMPILING_EMULATOR)
  if(CMAKE_CROSSCOMPILING AND NOT emulator)
    message(STATUS "golden_live_add_tests: ${arg_TARGET} cannot run on this machine, so its "
                   "cases are not CTest tests; a CROSSCOMPILING_EMULATOR (the target's, or "
                   "CMAKE_CROSSCOMPILING_EMULATOR) makes them")
    return()
  endif()

  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target_id}_cases")
  set(settings_file "${base}_settings.cmake")
  set(include_file "${base}_include.cmake")

  # The settings go through a generated file rather than the command line:
  # generator expressions are expanded there, and lists keep their shape.
  file(GENERATE OUTPUT "${settings_file}" CONTENT
"set(golden_live_executable [==[$<TARGET_FILE:${arg_TARGET}>]==])
set(golden_live_emulator [==[${emulator}]==])
set(golden_live_test_prefix [==[${arg_TEST_PREFIX}]==])
set(golden_live_suite_arguments [==[${suite_arguments}]==])
set(golden_live_environment [==[${arg_ENVIRONMENT}]==])
set(golden_live_properties [==[${arg_PROPERTIES}]==])
set(golden_live_discovery_timeout [==[${arg_DISCOVERY_TIMEOUT}]==])
set(golden_live_cmake_command [==[${CMAKE_COMMAND}]==])
set(golden_live_run_case [==[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GoldenLiveRunCase.cmake]==])
")

  # Read by ctest whenever it reads the tests: the cases are listed then,
  # not after a build, since a case file may come or go at any time.
  file(WRITE "${include_file}"
"include([==[${settings_file}]==])
if(EXISTS \"\${golden_live_executable}\")
  include([==[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GoldenLiveAddTests.cmake]==])
else()
  add_test(${target_id}_NOT_BUILT ${target_id}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
