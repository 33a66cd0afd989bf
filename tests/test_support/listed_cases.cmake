# The cases a golden_live program holds, for the scripts that check what
# CTest makes of them: listed_cases(<program> <variable>) sets <variable> to
# the names `<program> --list` prints, in its order, and stops the script
# when the program fails or lists none. The sharding variables of an engine
# running the script are unset first, or the program would list one shard.
function(listed_cases program out)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=TEST_TOTAL_SHARDS --unset=TEST_SHARD_INDEX
            --unset=GTEST_TOTAL_SHARDS --unset=GTEST_SHARD_INDEX "${program}" --list
    OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${program} --list failed (${result}):\n${listing}")
  endif()
  string(REGEX MATCHALL "[^\n]+: test\n" lines "${listing}")
  set(cases "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ": test\n$" "" name "${line}")
    list(APPEND cases "${name}")
  endforeach()
  if(cases STREQUAL "")
    message(FATAL_ERROR "${program} --list listed no case:\n${listing}")
  endif()
  set(${out} "${cases}" PARENT_SCOPE)
endfunction()
