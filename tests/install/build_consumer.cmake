# Builds and runs examples/consumer (C++) and examples/c (C, through the C interface) against
# an installed ZelEncrypt through find_package and through pkg-config, then runs the installed
# tool's self-test.
# Arguments: -DSOURCE_DIR= -DWORK_DIR= -DCXX= [-DCC=] [-DPREFIX=] [-DCXX_FLAGS=] [-DC_FLAGS=]
# (CC defaults to the cc on the path.)
# Without PREFIX the package is searched for where the system keeps packages, with no path
# given, as a user of the distribution's -dev package finds it.
include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)

set(prefix_args)
if(PREFIX)
  set(prefix_args -DCMAKE_PREFIX_PATH=${PREFIX})
endif()
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/examples/consumer" -B "${WORK_DIR}/consumer"
    ${prefix_args} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/consumer")
run("${WORK_DIR}/consumer/consumer")

# pkg-config: compile and run the same program from the .pc file's flags.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(rpath_args)
if(PREFIX)
  file(GLOB_RECURSE pc_file "${PREFIX}/*/zelencrypt.pc")
  get_filename_component(pc_dir "${pc_file}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
  set(rpath_args -Wl,-rpath,${PREFIX}/lib)
endif()
run(${PKG_CONFIG} --cflags --libs zelencrypt)
if(PREFIX)
  # The installed prefix as a plain path, so that pkg-config could compare it with its system
  # directories (scripts/test-package.sh checks that it leaves those out).
  get_filename_component(lib_dir "${pc_dir}" DIRECTORY)
  string(STRIP "${last_output}" pc_output)
  if(NOT pc_output STREQUAL "-I${PREFIX}/include -L${lib_dir} -lzelencrypt")
    message(FATAL_ERROR "pkg-config --cflags --libs zelencrypt gives '${pc_output}', not "
                        "'-I${PREFIX}/include -L${lib_dir} -lzelencrypt'")
  endif()
endif()
separate_arguments(pc_flags UNIX_COMMAND "${last_output}")
separate_arguments(extra_flags UNIX_COMMAND "${CXX_FLAGS}")
run(${CXX} -std=c++17 ${extra_flags} "${SOURCE_DIR}/examples/consumer/main.cpp" ${pc_flags}
    ${rpath_args} -o "${WORK_DIR}/pc_consumer")
run("${WORK_DIR}/pc_consumer")

# The C consumer: a C-only CMake project, then plain cc with the .pc file's flags, both as
# strict C11. It links the library alone, as any C program would.
if(NOT CC)
  find_program(CC cc NO_CACHE REQUIRED)
endif()
set(c_warnings -std=c11 -Wall -Wextra -pedantic -Werror)
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/examples/c" -B "${WORK_DIR}/c_consumer"
    ${prefix_args} -DCMAKE_C_COMPILER=${CC} -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${C_FLAGS}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/c_consumer")
run("${WORK_DIR}/c_consumer/c_consumer")
separate_arguments(extra_c_flags UNIX_COMMAND "${C_FLAGS}")
run(${CC} ${c_warnings} ${extra_c_flags} "${SOURCE_DIR}/examples/c/main.c" ${pc_flags}
    ${rpath_args} -o "${WORK_DIR}/pc_c_consumer")
run("${WORK_DIR}/pc_c_consumer")

# The installed command-line tool finds the installed library and passes its self-test.
if(PREFIX)
  set(tool "${PREFIX}/bin/zelencrypt")
else()
  find_program(tool zelencrypt NO_CACHE REQUIRED)
endif()
if(EXISTS "${tool}")
  run("${tool}" selftest)
endif()
message(STATUS "installed package works for C++ and C through find_package and pkg-config; ${tool} selftest passes")
