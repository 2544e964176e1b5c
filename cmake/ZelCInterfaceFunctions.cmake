# The zel_* functions that ZelCInterface.h declares with ZEL_API: what the library must
# export, all of them and no other. Read by the export checks and by the MSVC import
# library's .def, so that both follow the header.
function(zel_c_interface_functions out_var header)
  file(READ "${header}" text)
  string(REGEX MATCHALL "ZEL_API[^;(]*[ *]zel_[a-z0-9_]+\\(" declarations "${text}")
  set(names "")
  foreach(declaration IN LISTS declarations)
    string(REGEX MATCH "zel_[a-z0-9_]+\\($" name "${declaration}")
    string(REGEX REPLACE "\\($" "" name "${name}")
    list(APPEND names "${name}")
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "no zel_* function declared in ${header}")
  endif()
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()
