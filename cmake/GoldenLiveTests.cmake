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
# After each build, the program is asked for its cases (`--list-families`)
# and each becomes the test <prefix><case name>, running `<target> --exact
# <case name>`, labelled with the case's family (golden, fork, pick_spec),
# with ENVIRONMENT and PROPERTIES set on it. A new case therefore needs no
# CMake edit. PROJECT_ROOT is where the golden files are read
# (`--project-root`); TOOL is the vesk tested when VESK_BINARY is unset
# (`--default-tool`): set VESK_BINARY when ctest runs and every test runs
# that tool instead. Each WRITABLE folder is writable for real in the sealed
# runs of the tool (`--writable`): where a tool built for coverage writes
# its data, say. The tests reach CTest through a file the build writes
# and the directory's TEST_INCLUDE_FILES reads, as gtest_discover_tests does;
# before the first build a placeholder test says the program is not built
# yet.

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
  # A custom command attaches to the real target, not to an alias.
  get_target_property(aliased ${arg_TARGET} ALIASED_TARGET)
  if(aliased)
    set(arg_TARGET "${aliased}")
  endif()
  get_target_property(imported ${arg_TARGET} IMPORTED)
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
  set(tests_file "${base}_tests.cmake")
  set(include_file "${base}_include.cmake")

  # The settings go through a generated file rather than the command line:
  # generator expressions are expanded there, and lists keep their shape.
  file(GENERATE OUTPUT "${settings_file}" CONTENT
"set(executable [==[$<TARGET_FILE:${arg_TARGET}>]==])
set(emulator [==[${emulator}]==])
set(test_prefix [==[${arg_TEST_PREFIX}]==])
set(suite_arguments [==[${suite_arguments}]==])
set(environment [==[${arg_ENVIRONMENT}]==])
set(properties [==[${arg_PROPERTIES}]==])
set(discovery_timeout [==[${arg_DISCOVERY_TIMEOUT}]==])
set(tests_file [==[${tests_file}]==])
")

  set(list_cases
    COMMAND "${CMAKE_COMMAND}" -D "SETTINGS_FILE=${settings_file}"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GoldenLiveAddTests.cmake"
    COMMENT "Listing the cases of ${arg_TARGET} as CTest tests"
    VERBATIM)
  if(imported)
    # Nothing here builds an installed suite: its cases are listed at every
    # build, which takes one run of `--list-families`.
    add_custom_target(${target_id}_cases ALL BYPRODUCTS "${tests_file}" ${list_cases})
  else()
    add_custom_command(TARGET ${arg_TARGET} POST_BUILD BYPRODUCTS "${tests_file}" ${list_cases})
  endif()

  file(WRITE "${include_file}"
"if(EXISTS [==[${tests_file}]==])
  include([==[${tests_file}]==])
else()
  add_test(${target_id}_NOT_BUILT ${target_id}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
