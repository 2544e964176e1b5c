# Runs one constant-time probe under Valgrind memcheck and checks its verdict.
#   -DVALGRIND= -DPROBE= -DCASE=<path the probe runs> -DNAME=<test name> -DLOG=<memcheck's report>
#   -DEXPECT=clean             memcheck must report nothing;
#   -DEXPECT=flagged -DWHERE=<function names, ";"-separated> -DSUPP=<file to write>
#                              memcheck must report a use of secret bytes inside each named
#                              function (or what it calls), and nowhere else.
# A probe that cannot run its path here prints "ct-skipped: ..." and exits 77; the test
# then counts as skipped (SKIP_REGULAR_EXPRESSION).
set(options --tool=memcheck --error-exitcode=99 --track-origins=yes --show-error-list=yes --log-file=${LOG})
if(EXPECT STREQUAL "flagged")
  # Each expected place becomes a suppression for every kind of use memcheck reports, so
  # that a report anywhere else still fails the run and the list of suppressions used
  # shows whether each expected one was hit. Frames are matched by name, mangled for a
  # function and plain for an inlined one, hence the name between wildcards.
  set(text "")
  set(index 0)
  foreach(where IN LISTS WHERE)
    foreach(kind IN ITEMS Cond Value1 Value2 Value4 Value8 Value16 Value32)
      string(APPEND text "{\n   expected-${index}-${kind}\n   Memcheck:${kind}\n   ...\n   fun:*${where}*\n}\n")
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()
  file(WRITE ${SUPP} "${text}")
  list(APPEND options --suppressions=${SUPP})
elseif(NOT EXPECT STREQUAL "clean")
  message(FATAL_ERROR "EXPECT must be clean or flagged, not '${EXPECT}'")
endif()

execute_process(COMMAND ${VALGRIND} ${options} ${PROBE} ${CASE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${LOG} report)
if(rc EQUAL 77)
  message(STATUS "${out}")
  return()
endif()
if(rc EQUAL 99)
  if(EXPECT STREQUAL "clean")
    message(FATAL_ERROR "${NAME}: branches or addresses depend on secret bytes:\n${report}")
  endif()
  message(FATAL_ERROR "${NAME}: secret bytes used outside the expected places (${WHERE}):\n${report}")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME}: the probe failed (exit ${rc}):\n${out}${err}\n${report}")
endif()
if(EXPECT STREQUAL "clean")
  message(STATUS "ct-verdict: ${NAME}: clean, no use of secret bytes reported")
  return()
endif()
set(index 0)
foreach(where IN LISTS WHERE)
  string(REGEX MATCHALL "used_suppression: +[0-9]+ expected-${index}-[A-Za-z0-9]+" hits "${report}")
  if(NOT hits)
    message(FATAL_ERROR "${NAME}: memcheck reported nothing in ${where}, where secret bytes are known to be "
                        "used: the check is not working, or the code changed (then update the expected verdict)\n"
                        "${report}")
  endif()
  set(count 0)
  foreach(hit IN LISTS hits)
    string(REGEX MATCH "used_suppression: +([0-9]+)" _ "${hit}")
    math(EXPR count "${count} + ${CMAKE_MATCH_1}")
  endforeach()
  message(STATUS "ct-verdict: ${NAME}: flagged as expected in ${where} (${count} reports)")
  math(EXPR index "${index} + 1")
endforeach()
