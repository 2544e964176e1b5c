# Installs the built library into a scratch prefix, then builds and runs a consumer through
# find_package(ZelEncrypt) and checks the pkg-config file.
# Arguments: -DBUILD_DIR= -DSOURCE_DIR= -DWORK_DIR= -DCXX= -DCXX_FLAGS= (the build's own flags,
# so that a sanitizer build links its consumer the same way)
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

foreach(required IN ITEMS include/zelencrypt/ZelEncrypt.h include/zelencrypt/ZelExport.h)
  if(NOT EXISTS "${prefix}/${required}")
    message(FATAL_ERROR "not installed: ${required}")
  endif()
endforeach()
file(GLOB_RECURSE leaked "${prefix}/*deployment_settings*")
if(leaked)
  message(FATAL_ERROR "the deployment settings header must not be installed: ${leaked}")
endif()
file(GLOB_RECURSE headers "${prefix}/include/*.h")
foreach(h IN LISTS headers)
  file(STRINGS "${h}" cryptopp_includes REGEX "#include <cryptopp/")
  if(cryptopp_includes)
    message(FATAL_ERROR "public header includes Crypto++: ${h}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/examples/consumer" -B "${WORK_DIR}/consumer"
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/consumer")
run("${WORK_DIR}/consumer/consumer")

# pkg-config: compile and run the same program from the .pc file's flags.
find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB_RECURSE pc_file "${prefix}/*/zelencrypt.pc")
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
run(${PKG_CONFIG} --cflags --libs zelencrypt)
separate_arguments(pc_flags UNIX_COMMAND "${last_output}")
separate_arguments(extra_flags UNIX_COMMAND "${CXX_FLAGS}")
run(${CXX} -std=c++17 ${extra_flags} "${SOURCE_DIR}/examples/consumer/main.cpp" ${pc_flags}
    -Wl,-rpath,${prefix}/lib -o "${WORK_DIR}/pc_consumer")
run("${WORK_DIR}/pc_consumer")
# The installed command-line tool finds the installed library and passes its self-test.
if(EXISTS "${prefix}/bin/zelencrypt")
  run("${prefix}/bin/zelencrypt" selftest)
endif()
message(STATUS "installed package works through find_package and pkg-config")
