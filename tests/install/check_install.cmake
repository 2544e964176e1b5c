# Installs the built library into a scratch prefix, checks what is there, then builds and runs
# a consumer through find_package(ZelEncrypt) and pkg-config (build_consumer.cmake).
# Arguments: -DBUILD_DIR= -DSOURCE_DIR= -DWORK_DIR= -DCXX= -DCXX_FLAGS= (the build's own flags,
# so that a sanitizer build links its consumer the same way) [-DCC= -DC_FLAGS=] (the same for
# the C consumer)
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")

include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

foreach(required IN ITEMS include/zelencrypt/ZelEncrypt.h include/zelencrypt/zelencrypt.h
                         include/zelencrypt/ZelCInterface.h include/zelencrypt/ZelClasses.h
                         include/zelencrypt/ZelExport.h include/zelencrypt/ZelVersion.h)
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

if(NOT EXISTS "${prefix}/share/doc/ZelEncrypt/LICENSE")
  message(FATAL_ERROR "not installed: share/doc/ZelEncrypt/LICENSE")
endif()
# The tool carries the Wycheproof vectors compiled in, so their licence comes with it.
if(EXISTS "${prefix}/bin/zelencrypt" AND NOT EXISTS "${prefix}/share/doc/ZelEncrypt/LICENSE.wycheproof")
  message(FATAL_ERROR "the tool is installed without share/doc/ZelEncrypt/LICENSE.wycheproof")
endif()

set(PREFIX "${prefix}")
include(${CMAKE_CURRENT_LIST_DIR}/build_consumer.cmake)
