# The installed Windows package as each kind of consumer finds it, through
# find_package(ZelEncrypt) and ZelEncrypt::zelencrypt_c: clang for x86_64-pc-windows-msvc
# (GNU command line) and clang-cl (MSVC's command line, linked by lld-link as link.exe would
# be) build examples/msvc/consumer against zelencrypt.lib; MinGW-w64's gcc builds examples/c
# against libzelencrypt.dll.a. Each link line is checked for its import library, each program
# runs under Wine, and the MSVC-ABI programs import from zelencrypt.dll and KERNEL32.dll alone.
# A package without zelencrypt.lib is refused to an MSVC-ABI consumer, naming the file.
# There is no Windows SDK or MSVC runtime here: the compiler checks build a static library
# only, and kernel32.lib is made from examples/msvc/kernel32.def.
# Arguments: -DSOURCE_DIR= -DPREFIX= (the installed package) -DWORK_DIR= -DOBJDUMP=
include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

find_program(CLANG NAMES clang clang-14 REQUIRED)
find_program(CLANG_CL NAMES clang-cl clang-cl-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
find_program(LLVM_LIB NAMES llvm-lib llvm-lib-14 REQUIRED)
find_program(LLVM_RC NAMES llvm-rc llvm-rc-14 REQUIRED)
find_program(LLVM_MT NAMES llvm-mt llvm-mt-14 REQUIRED)
find_program(MINGW_CC NAMES x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-gcc REQUIRED)
set(wine_run "${SOURCE_DIR}/scripts/wine-run.sh")

set(kernel32 "${WORK_DIR}/kernel32.lib")
run(${LLVM_DLLTOOL} -m i386:x86-64 -d "${SOURCE_DIR}/examples/msvc/kernel32.def" -l "${kernel32}")

set(windows -G "Unix Makefiles" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64
            -DCMAKE_BUILD_TYPE=Release)
set(msvc_target -DCMAKE_C_COMPILER_TARGET=x86_64-pc-windows-msvc -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY
                -DCMAKE_C_STANDARD_LIBRARIES=${kernel32})
set(clang_gnu -DCMAKE_C_COMPILER=${CLANG} ${msvc_target})
set(clang_cl -DCMAKE_C_COMPILER=${CLANG_CL} -DCMAKE_LINKER=${LLD_LINK} -DCMAKE_AR=${LLVM_LIB}
             -DCMAKE_RC_COMPILER=${LLVM_RC} -DCMAKE_MT=${LLVM_MT} ${msvc_target})
set(mingw -DCMAKE_C_COMPILER=${MINGW_CC})

# consumer(NAME PROJECT PROGRAM IMPORT_LIBRARY <compiler settings>...): configures and builds
# PROJECT against the package, checks that PROGRAM links IMPORT_LIBRARY and not the other
# one, and runs it.
function(consumer name project program implib)
  set(build "${WORK_DIR}/${name}")
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/${project}" -B "${build}" ${windows} -DCMAKE_PREFIX_PATH=${PREFIX} ${ARGN})
  run(${CMAKE_COMMAND} --build "${build}")

  # The link command, with its response files (where clang's driver lists the libraries).
  file(GLOB link_files "${build}/CMakeFiles/${program}.dir/link.txt" "${build}/CMakeFiles/${program}.dir/*.rsp")
  set(link "")
  foreach(f IN LISTS link_files)
    file(READ "${f}" text)
    string(APPEND link "${text}")
  endforeach()
  if(implib STREQUAL "zelencrypt.lib")
    set(other "libzelencrypt.dll.a")
  else()
    set(other "zelencrypt.lib")
  endif()
  string(FIND "${link}" "${PREFIX}/lib/${implib}" at)
  string(FIND "${link}" "${other}" other_at)
  if(at EQUAL -1 OR NOT other_at EQUAL -1)
    message(FATAL_ERROR "${name}: ${program} links ${other}, or not ${PREFIX}/lib/${implib}:\n${link}")
  endif()

  if(implib STREQUAL "zelencrypt.lib")
    # zelencrypt.dll copied beside the program ($<TARGET_RUNTIME_DLLS>): no search path.
    unset(ENV{WINEPATH})
    run(${CMAKE_COMMAND} -DPROGRAM=${build}/${program}.exe -DOBJDUMP=${OBJDUMP}
        -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_msvc_imports.cmake)
  else()
    set(ENV{WINEPATH} "Z:${PREFIX}/bin")
  endif()
  run(${wine_run} "${build}/${program}.exe")
  if(NOT last_output MATCHES "all (checks|families) passed")
    message(FATAL_ERROR "${name}: ${program}.exe printed:\n${last_output}")
  endif()
  message(STATUS "${name}: ${program}.exe links ${implib} and runs")
endfunction()

consumer(clang-msvc-target examples/msvc/consumer msvc_consumer zelencrypt.lib ${clang_gnu})
consumer(clang-cl examples/msvc/consumer msvc_consumer zelencrypt.lib ${clang_cl})
consumer(mingw examples/c c_consumer libzelencrypt.dll.a ${mingw})

# The same package without zelencrypt.lib (built where llvm-dlltool was missing).
set(partial "${WORK_DIR}/without-msvc-lib")
file(COPY "${PREFIX}/" DESTINATION "${partial}" PATTERN zelencrypt.lib EXCLUDE)
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}/examples/msvc/consumer" -B "${WORK_DIR}/refused"
                        ${windows} -DCMAKE_PREFIX_PATH=${partial} ${clang_gnu}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \n]+" " " err_text "${err}")  # CMake wraps the message
if(rc EQUAL 0 OR NOT err_text MATCHES "without-msvc-lib/lib/zelencrypt\\.lib is missing")
  message(FATAL_ERROR "an MSVC-ABI consumer of a package without zelencrypt.lib: ${rc}\n${out}\n${err}")
endif()
message(STATUS "without zelencrypt.lib the package is refused to an MSVC-ABI consumer")
