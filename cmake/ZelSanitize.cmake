# ZEL_SANITIZE: the sanitizers every target of this build is compiled and linked with, as a
# list of address, undefined and thread (address and thread exclude each other). The flags
# go into CMAKE_CXX_FLAGS (and CMAKE_C_FLAGS) and the linker flags, so that everything built from them (the
# installed-package consumer of the tests included) carries the same instrumentation.
set(ZEL_SANITIZE "" CACHE STRING "Sanitizers to build with: a list of address, undefined, thread")
set_property(CACHE ZEL_SANITIZE PROPERTY STRINGS "" "address;undefined" "thread" "address" "undefined")

set(zel_sanitizers ${ZEL_SANITIZE})
foreach(s IN LISTS zel_sanitizers)
  if(NOT s MATCHES "^(address|undefined|thread)$")
    message(FATAL_ERROR "ZEL_SANITIZE: unknown sanitizer '${s}' (address, undefined or thread)")
  endif()
endforeach()
if("address" IN_LIST zel_sanitizers AND "thread" IN_LIST zel_sanitizers)
  message(FATAL_ERROR "ZEL_SANITIZE: address and thread cannot be combined")
endif()

set(ZEL_SANITIZE_FLAGS "")
if(zel_sanitizers)
  if(MSVC)
    message(FATAL_ERROR "ZEL_SANITIZE is for GCC and clang builds")
  endif()
  list(JOIN zel_sanitizers "," zel_joined)
  set(zel_compile "-fsanitize=${zel_joined} -fno-omit-frame-pointer")
  if(ZEL_FUZZING)
    # libFuzzer's coverage hooks; the fuzz targets link the fuzzer runtime themselves.
    set(zel_compile "-fsanitize=fuzzer-no-link ${zel_compile}")
  endif()
  if("undefined" IN_LIST zel_sanitizers)
    string(APPEND zel_compile " -fno-sanitize-recover=undefined")  # a finding fails the test
  endif()
  if("thread" IN_LIST zel_sanitizers AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    string(APPEND zel_compile " -Wno-tsan")  # GCC warns on std::atomic_thread_fence under TSan
  endif()
  set(ZEL_SANITIZE_FLAGS "-fsanitize=${zel_joined}")
  string(APPEND CMAKE_CXX_FLAGS " ${zel_compile}")
  string(APPEND CMAKE_C_FLAGS " ${zel_compile}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${ZEL_SANITIZE_FLAGS}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${ZEL_SANITIZE_FLAGS}")
  message(STATUS "Sanitizers: ${zel_joined}")
endif()
