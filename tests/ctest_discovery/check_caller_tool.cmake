# Runs the suite's CTest tests (those of SUITE_TESTS_DIR) twice: with
# VESK_BINARY naming a tool that fails every case, every one of them must
# fail, so none can hide the caller's tool behind the stand-in; with
# VESK_BINARY unset, all must pass against the build's default tool.
cmake_minimum_required(VERSION 3.25)

function(run_suite_tests out_result out_output)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${ARGN}
                          "${CTEST_PROGRAM}" --test-dir "${SUITE_TESTS_DIR}" -R "^golden_live\\."
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

set(problems "")
run_suite_tests(result output "VESK_BINARY=${FAILING_TOOL}" "FAKE_VESK_FAULT=exit_77")
if(result EQUAL 0)
  string(APPEND problems "  with VESK_BINARY naming a failing tool, ctest passed\n")
endif()
string(REGEX MATCHALL "golden_live\\.[a-z_0-9]+ \\.+ *Passed" passed "${output}")
foreach(test IN LISTS passed)
  # Only the listing of the cases runs no tool.
  if(NOT test MATCHES "^golden_live\\.lists_fifteen_cases ")
    string(APPEND problems "  with VESK_BINARY naming a failing tool: ${test}\n")
  endif()
endforeach()
if(NOT output MATCHES "tests failed out of")
  string(APPEND problems "  with VESK_BINARY naming a failing tool, ctest ran nothing:\n${output}\n")
endif()

run_suite_tests(result unset_output --unset=VESK_BINARY --unset=FAKE_VESK_FAULT)
if(NOT result EQUAL 0)
  string(APPEND problems "  with VESK_BINARY unset, ctest failed:\n${unset_output}\n")
endif()

if(problems)
  message(FATAL_ERROR "the CTest tests do not test the caller's tool:\n${problems}")
endif()
