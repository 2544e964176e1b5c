# Test dependencies of a cross build, where the host's packages are of no use: GoogleTest
# is built for the target from the source Debian's googletest package ships, and
# header-only packages are taken from the host (their headers do not depend on the target).

set(ZEL_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest source tree to build for the target")
if(NOT EXISTS "${ZEL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "No GoogleTest source in ${ZEL_GOOGLETEST_SOURCE_DIR}: install Debian's googletest package")
endif()
if(NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory("${ZEL_GOOGLETEST_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  foreach(_zel_gtest_target IN ITEMS gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${_zel_gtest_target})
      add_library(GTest::${_zel_gtest_target} ALIAS ${_zel_gtest_target})
    endif()
  endforeach()
endif()

# zel_host_header_package(<imported target> <host include subdirectory>...): an INTERFACE
# target over a copy of host headers, so that no other host header comes into view.
function(zel_host_header_package target)
  if(TARGET ${target})
    return()
  endif()
  set(dest "${PROJECT_BINARY_DIR}/host-headers/${target}")
  string(REPLACE "::" "_" dest "${dest}")
  foreach(subdir IN LISTS ARGN)
    if(NOT EXISTS "/usr/include/${subdir}")
      message(FATAL_ERROR "host headers /usr/include/${subdir} missing for ${target}")
    endif()
    file(COPY "/usr/include/${subdir}" DESTINATION "${dest}")
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${dest}"
                                             INTERFACE_INCLUDE_DIRECTORIES "${dest}")
endfunction()

zel_host_header_package(nlohmann_json::nlohmann_json nlohmann)
