# ZEL_C_INTERFACE_ONLY leaves C++ with the C interface: c_interface_only.cpp, which names a
# class, compiles without it and fails with it, on the class's name. A program
# that builds against ZelEncrypt::zelencrypt_c on Linux then links with MSVC as well.
# Arguments: -DCXX= -DINCLUDE_DIRS= (a list)
set(source "${CMAKE_CURRENT_LIST_DIR}/c_interface_only.cpp")
set(includes)
foreach(dir IN LISTS INCLUDE_DIRS)
  list(APPEND includes "-I${dir}")
endforeach()

execute_process(COMMAND ${CXX} -std=c++17 -fsyntax-only ${includes} "${source}"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "c_interface_only.cpp does not compile with the classes:\n${err}")
endif()
execute_process(COMMAND ${CXX} -std=c++17 -fsyntax-only -DZEL_C_INTERFACE_ONLY ${includes} "${source}"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "with ZEL_C_INTERFACE_ONLY the umbrella headers still declare CZelMD5")
endif()
if(NOT err MATCHES "CZelMD5")
  message(FATAL_ERROR "with ZEL_C_INTERFACE_ONLY c_interface_only.cpp fails for another reason:\n${err}")
endif()
message(STATUS "ZEL_C_INTERFACE_ONLY: the umbrella headers declare the C interface alone")
