# The hand-written public headers use nothing that only GCC-like compilers accept, so that
# an MSVC consumer can include them (the export macro comes from the generated ZelExport.h).
# Arguments: -DHEADER_DIR=
file(GLOB headers "${HEADER_DIR}/*.h")
if(NOT headers)
  message(FATAL_ERROR "no public headers in ${HEADER_DIR}")
endif()
set(forbidden "__attribute__|__declspec|__builtin_|__int128|__extension__|__typeof__|__restrict__|#pragma GCC|#include_next|#warning|__PRETTY_FUNCTION__")
foreach(header IN LISTS headers)
  file(STRINGS "${header}" hits REGEX "${forbidden}")
  foreach(hit IN LISTS hits)
    # Comments may name them.
    if(NOT hit MATCHES "^[ \t]*//")
      message(FATAL_ERROR "${header}: compiler-specific construct: ${hit}")
    endif()
  endforeach()
endforeach()
list(LENGTH headers count)
message(STATUS "${count} public headers checked")
