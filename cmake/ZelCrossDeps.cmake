# Third-party packages for a cross build, where the host's packages are of no use. Each is
# made available through CMAKE_FIND_PACKAGE_REDIRECTS_DIR, so the ordinary find_package()
# calls in the CMake lists work unchanged:
#   - GoogleTest is built for the target from the source Debian's googletest package ships;
#   - header-only packages use the host's headers (they do not depend on the target), copied
#     into the build tree so that no other host header comes into view.

set(_zel_redirects "${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}")

# zel_host_header_package(<package> <target> <host version file> <include subdirectory>...)
function(zel_host_header_package package target version_file)
  set(dest "${PROJECT_BINARY_DIR}/host-headers/${package}")
  foreach(subdir IN LISTS ARGN)
    if(NOT EXISTS "/usr/include/${subdir}")
      return()  # not installed on the host: find_package() reports it as for a native build
    endif()
    file(COPY "/usr/include/${subdir}" DESTINATION "${dest}")
  endforeach()
  string(TOLOWER "${package}" lower)
  file(WRITE "${_zel_redirects}/${lower}-config.cmake"
    "# ${package}: host headers, header-only\n"
    "if(NOT TARGET ${target})\n"
    "  add_library(${target} INTERFACE IMPORTED)\n"
    "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${dest}\")\n"
    "endif()\n")
  if(EXISTS "${version_file}")
    file(WRITE "${_zel_redirects}/${lower}-config-version.cmake" "include(\"${version_file}\")\n")
  endif()
endfunction()

zel_host_header_package(nlohmann_json nlohmann_json::nlohmann_json
  /usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake nlohmann)
zel_host_header_package(CLI11 CLI11::CLI11 /usr/share/cmake/CLI11/CLI11ConfigVersion.cmake CLI)

if(ZEL_BUILD_TESTS)
  set(ZEL_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest source tree to build for the target")
  if(NOT EXISTS "${ZEL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No GoogleTest source in ${ZEL_GOOGLETEST_SOURCE_DIR}: install Debian's googletest package")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory("${ZEL_GOOGLETEST_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  foreach(_zel_gtest_target IN ITEMS gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${_zel_gtest_target})
      add_library(GTest::${_zel_gtest_target} ALIAS ${_zel_gtest_target})
    endif()
  endforeach()
  # FindGTest looks for a config package first and takes its targets as they are.
  file(WRITE "${_zel_redirects}/gtest-config.cmake" "# GoogleTest built from source for the target\n")
  file(WRITE "${_zel_redirects}/gtest-config-version.cmake"
    "set(PACKAGE_VERSION \"${GOOGLETEST_VERSION}\")\n"
    "set(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
endif()
unset(_zel_redirects)
