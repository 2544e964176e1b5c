# Runs the constant-time probe under Valgrind memcheck and checks its verdict.
# Arguments: -DVALGRIND= -DPROBE= -DMODE=portable|reference -DEXPECT=clean|flagged
execute_process(
  COMMAND ${VALGRIND} --tool=memcheck --error-exitcode=99 --track-origins=yes ${PROBE} ${MODE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(report "${out}${err}")
string(FIND "${report}" "uninitialised value" found)
if(EXPECT STREQUAL "clean")
  if(NOT rc EQUAL 0 OR NOT found EQUAL -1)
    message(FATAL_ERROR "the ${MODE} path depends on secret bytes (exit ${rc}):\n${report}")
  endif()
  message(STATUS "${MODE}: no use of secret bytes reported")
else()
  if(NOT rc EQUAL 99 OR found EQUAL -1)
    message(FATAL_ERROR "memcheck did not flag the table-indexed ${MODE} path (exit ${rc}): the check is not working\n${report}")
  endif()
  message(STATUS "${MODE}: secret-indexed lookups flagged, as they must be")
endif()
