# zelencrypt.lib: an import library in Microsoft's format beside the MinGW-built DLL, so that
# programs built with MSVC (or clang for the MSVC target) link the C interface. It names the
# zel_* functions only: the classes' GCC-mangled names mean nothing to another compiler.
# Made by llvm-dlltool from a .def written from the DLL's own export table (see
# make_msvc_import_library.cmake), after every build of the DLL.
find_program(ZEL_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14
  DOC "llvm-dlltool (Debian's llvm), which makes zelencrypt.lib for MSVC programs")
if(NOT ZEL_LLVM_DLLTOOL OR NOT CMAKE_OBJDUMP)
  message(STATUS "No llvm-dlltool or objdump: no zelencrypt.lib for MSVC programs (install llvm)")
  return()
endif()

set(ZEL_MSVC_IMPORT_LIBRARY "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/zelencrypt.lib")
set(_zel_def "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/zelencrypt.def")
add_custom_command(
  OUTPUT "${ZEL_MSVC_IMPORT_LIBRARY}" "${_zel_def}"
  COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:zelencrypt> -DOBJDUMP=${CMAKE_OBJDUMP}
          -DDLLTOOL=${ZEL_LLVM_DLLTOOL} -DHEADER=${PROJECT_SOURCE_DIR}/include/zelencrypt/ZelCInterface.h
          -DDEF=${_zel_def} -DLIB=${ZEL_MSVC_IMPORT_LIBRARY}
          -P ${CMAKE_CURRENT_LIST_DIR}/make_msvc_import_library.cmake
  DEPENDS zelencrypt "${PROJECT_SOURCE_DIR}/include/zelencrypt/ZelCInterface.h"
          "${CMAKE_CURRENT_LIST_DIR}/make_msvc_import_library.cmake" "${CMAKE_CURRENT_LIST_DIR}/ZelCInterfaceFunctions.cmake"
  COMMENT "Making zelencrypt.lib (MSVC import library) from the DLL's zel_* exports"
  VERBATIM)
add_custom_target(zelencrypt_msvc_import_library ALL DEPENDS "${ZEL_MSVC_IMPORT_LIBRARY}")
install(FILES "${ZEL_MSVC_IMPORT_LIBRARY}" DESTINATION ${CMAKE_INSTALL_LIBDIR})
unset(_zel_def)
