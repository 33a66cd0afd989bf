# The command of each test of golden_live_add_tests:
#   cmake -P GoldenLiveRunCase.cmake [<emulator>...] <suite> --exact <case> ...
# runs the suite as given, its output passed on as it comes, and passes only
# when the suite exited 0 after writing its summary line (`result: ...`).
# A suite that something else ended with status 0 before its summary (on
# Windows any process its user may open can be ended with any status) has
# not shown that its case passed, so its test fails, saying so.
# CMAKE_ARGV0..2 are cmake, -P and this script.
set(golden_live_command "")
math(EXPR golden_live_last "${CMAKE_ARGC} - 1")
foreach(golden_live_index RANGE 3 ${golden_live_last})
  list(APPEND golden_live_command "${CMAKE_ARGV${golden_live_index}}")
endforeach()
if(golden_live_command STREQUAL "")
  message(FATAL_ERROR "GoldenLiveRunCase.cmake: no command to run")
endif()

execute_process(COMMAND ${golden_live_command}
                OUTPUT_VARIABLE golden_live_output ECHO_OUTPUT_VARIABLE
                ERROR_VARIABLE golden_live_errors ECHO_ERROR_VARIABLE
                RESULT_VARIABLE golden_live_result)
if(NOT golden_live_result STREQUAL "0")
  message(FATAL_ERROR "golden_live ended with ${golden_live_result}")
endif()
if(NOT golden_live_output MATCHES "(^|\n)result: [0-9]+ passed")
  message(FATAL_ERROR "golden_live exited 0 without writing its summary ('result: ...'): "
                      "the run was cut short, and its case is not counted as passed")
endif()
