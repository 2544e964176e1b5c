# Shared by the export checks: the declared zel_* functions (read from the header by
# cmake/ZelCInterfaceFunctions.cmake), and the check that each one is exported.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ZelCInterfaceFunctions.cmake)

# Fails unless every declared function is among `functions_seen`.
function(zel_require_every_c_function library declared functions_seen)
  foreach(name IN LISTS declared)
    list(FIND functions_seen "${name}" index)
    if(index EQUAL -1)
      message(FATAL_ERROR "${library} does not export ${name}")
    endif()
  endforeach()
endfunction()
