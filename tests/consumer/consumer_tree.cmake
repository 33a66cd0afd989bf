# What the consumer checks share: running a step that must succeed, and the
# consumer's tree in WORK/project, made from the suite in SOURCE.

# Runs the command after `what`; stops the script with its output if it fails.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
endfunction()

# The consumer's tree: its sources and, as a vesk project keeps them, its
# own golden files (here the suite's). Made anew, with WORK emptied first.
function(make_consumer_tree source work)
  file(REMOVE_RECURSE "${work}")
  file(COPY "${source}/tests/consumer/project/" DESTINATION "${work}/project")
  file(COPY "${source}/tests/golden/live" DESTINATION "${work}/project/tests/golden")
endfunction()
