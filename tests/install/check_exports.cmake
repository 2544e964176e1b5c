# The shared library exports the public classes and nothing else: no Crypto++ symbol, no
# internal helper, and something of every class with a public header (CZel*.h).
# Arguments: -DLIBRARY= -DNM= -DHEADER_DIR=
execute_process(COMMAND ${NM} -D -C --defined-only "${LIBRARY}" OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(exported 0)
set(classes_seen "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX MATCH "^[0-9a-fA-F]+ ([A-Za-z]) " type_field "${line}")
  set(type "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" name "${line}")
  # Allowed: members of the exported classes (and their typeinfo), linker-provided markers,
  # and weak instantiations of standard-library templates, which libstdc++ declares with
  # default visibility (unoptimised builds keep them out of line).
  if(name MATCHES "^(typeinfo (name )?for |vtable for )?(CZel[A-Za-z0-9]+)(::|$)")
    math(EXPR exported "${exported} + 1")
    list(APPEND classes_seen "${CMAKE_MATCH_3}")
  elseif(name MATCHES "^(_init|_fini|_edata|_end|__bss_start)$")
  elseif(type MATCHES "^[WVu]$" AND name MATCHES "^([a-z].* )?(std|__gnu_cxx)::")
  else()
    message(FATAL_ERROR "unexpected exported symbol: ${name}")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/RequireEveryClass.cmake)
zel_require_every_class("${LIBRARY}" "${exported}" "${classes_seen}")
message(STATUS "${exported} exported symbols, all public classes")
