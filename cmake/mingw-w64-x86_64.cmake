# Cross-build for 64-bit Windows with MinGW-w64 (Debian's g++-mingw-w64-x86-64-posix).
# Crypto++ for the target comes from scripts/cryptopp-mingw.sh; executables run under Wine
# through scripts/wine-run.sh, so ctest works as on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_zel_triplet x86_64-w64-mingw32)
# The posix thread model: std::thread and std::mutex work with it, and Crypto++ is built with it.
set(CMAKE_C_COMPILER ${_zel_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_zel_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_zel_triplet}-windres)
set(CMAKE_AR ${_zel_triplet}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_zel_triplet}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${_zel_triplet}-objdump CACHE FILEPATH "")

# Crypto++ cross-built into the cache folder that scripts/cryptopp-mingw.sh fills.
if(DEFINED ENV{ZEL_CACHE_DIR})
  set(_zel_cache "$ENV{ZEL_CACHE_DIR}")
else()
  set(_zel_cache "$ENV{HOME}/.cache/zelencrypt")
endif()
set(ZEL_CRYPTOPP_MINGW_ROOT "${_zel_cache}/cryptopp-8.7.0-mingw" CACHE PATH
    "Crypto++ cross-built for MinGW-w64 (made by scripts/cryptopp-mingw.sh)")
if(NOT EXISTS "${ZEL_CRYPTOPP_MINGW_ROOT}/lib/cmake/cryptopp/cryptopp-config.cmake")
  message(FATAL_ERROR "No Crypto++ for MinGW-w64 in ${ZEL_CRYPTOPP_MINGW_ROOT}: "
                      "run scripts/cryptopp-mingw.sh first (or set ZEL_CRYPTOPP_MINGW_ROOT).")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${_zel_triplet} "${ZEL_CRYPTOPP_MINGW_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Nothing from the host's pkg-config: its modules describe Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${ZEL_CRYPTOPP_MINGW_ROOT}/lib/pkgconfig")

# The C++ runtime (libstdc++, libgcc, winpthread) is linked statically into every binary:
# zelencrypt.dll depends on system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine; test discovery happens at test time, not at build time.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
