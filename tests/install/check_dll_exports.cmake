# The DLL exports the public classes and the C interface and nothing else (no Crypto++
# symbol, no internal helper), and depends on system DLLs only: the C++ runtime is linked
# in statically. Every class with a public header (include/zelencrypt/CZel*.h) must be
# among the exports, and exactly the zel_* functions that ZelCInterface.h declares.
# Arguments: -DLIBRARY= -DOBJDUMP= -DHEADER_DIR=
execute_process(COMMAND ${OBJDUMP} -p "${LIBRARY}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${dump}")
include(${CMAKE_CURRENT_LIST_DIR}/CInterfaceFunctions.cmake)
zel_c_interface_functions(declared "${HEADER_DIR}/ZelCInterface.h")

set(in_names FALSE)
set(exported 0)
set(classes_seen "")
set(functions_seen "")
set(imports "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*DLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  elseif(line MATCHES "\\[Ordinal/Name Pointer\\] Table")
    set(in_names TRUE)
  elseif(in_names AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
    set(name "${CMAKE_MATCH_1}")
    list(FIND declared "${name}" declared_index)
    # Members of the exported classes (const ones too), their typeinfo and vtables.
    if(name MATCHES "^_Z(NK?|TI|TS|TV)([0-9]+)(CZel[A-Za-z0-9]+)")
      math(EXPR exported "${exported} + 1")
      # The length prefix tells where the class name ends.
      string(SUBSTRING "${CMAKE_MATCH_3}" 0 ${CMAKE_MATCH_2} class)
      list(APPEND classes_seen "${class}")
    elseif(NOT declared_index EQUAL -1)
      # C functions are exported under their plain names (x86-64 adds no decoration).
      list(APPEND functions_seen "${name}")
    else()
      message(FATAL_ERROR "unexpected exported symbol: ${name}")
    endif()
  elseif(in_names AND line STREQUAL "")
    set(in_names FALSE)
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/RequireEveryClass.cmake)
zel_require_every_class("${LIBRARY}" "${exported}" "${classes_seen}")
zel_require_every_c_function("${LIBRARY}" "${declared}" "${functions_seen}")

# Runtime DLLs of MinGW (libstdc++-6, libgcc_s_seh-1, libwinpthread-1) would have to ship
# beside the DLL; the build links them statically instead.
foreach(dll IN LISTS imports)
  string(TOLOWER "${dll}" lower)
  if(lower MATCHES "^lib|stdc\\+\\+|gcc|pthread")
    message(FATAL_ERROR "${LIBRARY} depends on a runtime DLL: ${dll}")
  endif()
endforeach()
list(LENGTH functions_seen functions)
message(STATUS "${exported} exported class symbols, all public classes; ${functions} zel_* functions; "
               "imports: ${imports}")
