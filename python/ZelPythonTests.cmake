# The package's tests (pytest), one CTest case per test file, against this build's module
# (PYTHONPATH=<build>/python). The deployment settings come along so the tests can check
# the keyless calls and the IV.
file(GLOB zel_python_test_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_*.py)

set(zel_skip_reason "")
execute_process(COMMAND "${Python3_EXECUTABLE}" -c "import pytest" RESULT_VARIABLE zel_rc OUTPUT_QUIET ERROR_QUIET)
if(NOT zel_rc EQUAL 0)
  set(zel_skip_reason "${Python3_EXECUTABLE} has no pytest; install python3-pytest")
  if(DEFINED ENV{CI})
    message(FATAL_ERROR "The Python tests need pytest in CI: ${zel_skip_reason}")
  endif()
elseif("thread" IN_LIST ZEL_SANITIZE)
  set(zel_skip_reason "a ThreadSanitizer library cannot be loaded into the interpreter")
endif()

if(zel_skip_reason)
  message(STATUS "Python tests skipped: ${zel_skip_reason}")
  foreach(file IN LISTS zel_python_test_files)
    get_filename_component(name "${file}" NAME_WE)
    string(REGEX REPLACE "^test_" "" name "${name}")
    add_test(NAME python.${name} COMMAND ${CMAKE_COMMAND} -E echo "python.${name} skipped: ${zel_skip_reason}")
    set_tests_properties(python.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: ")
  endforeach()
  return()
endif()

set(zel_python_env
  "PYTHONPATH=${CMAKE_CURRENT_BINARY_DIR}"
  "ZEL_VERSION=${PROJECT_VERSION}"
  "ZEL_AES_IV=${ZEL_AES_IV}"
  "ZEL_DEFAULT_AES_KEY=${ZEL_DEFAULT_AES_KEY}"
  "ZEL_DEFAULT_DES_KEY=${ZEL_DEFAULT_DES_KEY}"
  "PYTHONDONTWRITEBYTECODE=1")
if("address" IN_LIST ZEL_SANITIZE)
  # The interpreter is not instrumented: the sanitizer runtime must be loaded before anything
  # else, and the C++ runtime with it, or the runtime's throw interceptor finds no __cxa_throw
  # and the library's first exception aborts. The interpreter's own allocations at exit are
  # no leaks of ours.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(zel_asan_runtime_name libasan.so)
  else()
    set(zel_asan_runtime_name libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so)
  endif()
  set(zel_preload "")
  foreach(runtime IN ITEMS ${zel_asan_runtime_name} libstdc++.so)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE zel_runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND zel_preload "${zel_runtime_path}")
  endforeach()
  list(JOIN zel_preload ":" zel_preload)
  list(APPEND zel_python_env "LD_PRELOAD=${zel_preload}"
                             "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1:quarantine_size_mb=16")
endif()

foreach(file IN LISTS zel_python_test_files)
  get_filename_component(name "${file}" NAME_WE)
  string(REGEX REPLACE "^test_" "" name "${name}")
  add_test(NAME python.${name}
    COMMAND ${Python3_EXECUTABLE} -m pytest -q -p no:cacheprovider ${file}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(python.${name} PROPERTIES ENVIRONMENT "${zel_python_env}" TIMEOUT 300)
endforeach()

# The package's benchmark, once over small inputs, so that it keeps running (it asserts no
# speed). Not under the sanitizers, whose figures would mean nothing.
if(NOT ZEL_SANITIZE)
  add_test(NAME python.bench_smoke
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/bench/python_bench.py --smoke
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(python.bench_smoke PROPERTIES ENVIRONMENT "${zel_python_env}" TIMEOUT 120)
endif()
