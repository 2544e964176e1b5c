# Writes zelencrypt.def from the zel_* names in the DLL's export table and makes the MSVC
# import library from it with llvm-dlltool. The names must be exactly the functions that
# ZelCInterface.h declares: a .lib promising a function the DLL lacks fails only when a
# program loads, and one the header does not declare is not in the interface.
# Arguments: -DDLL= -DOBJDUMP= -DDLLTOOL= -DHEADER= -DDEF= -DLIB=
execute_process(COMMAND ${OBJDUMP} -p "${DLL}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()
# The name table's lines read "[  12] name"; only the export table has zel_* names.
string(REGEX MATCHALL "\\[ *[0-9]+\\] zel_[A-Za-z0-9_]+\n" entries "${dump}")
set(exported "")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "zel_[A-Za-z0-9_]+" name "${entry}")
  list(APPEND exported "${name}")
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/ZelCInterfaceFunctions.cmake)
zel_c_interface_functions(declared "${HEADER}")

list(SORT exported)
list(SORT declared)
if(NOT exported STREQUAL declared)
  set(missing ${declared})
  if(exported)
    list(REMOVE_ITEM missing ${exported})
  endif()
  set(extra ${exported})
  list(REMOVE_ITEM extra ${declared})
  message(FATAL_ERROR "${DLL}: the zel_* exports differ from ${HEADER}'s declarations:\n"
                      "  declared, not exported: ${missing}\n  exported, not declared: ${extra}")
endif()

get_filename_component(dll_name "${DLL}" NAME)
list(JOIN exported "\n  " body)
file(WRITE "${DEF}" "LIBRARY ${dll_name}\nEXPORTS\n  ${body}\n")
execute_process(COMMAND ${DLLTOOL} -m i386:x86-64 -d "${DEF}" -D "${dll_name}" -l "${LIB}"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "llvm-dlltool failed (${rc}): ${err}")
endif()
list(LENGTH exported count)
message(STATUS "${LIB}: ${count} functions of ${dll_name}")
