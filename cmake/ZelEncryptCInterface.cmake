# ZelEncrypt::zelencrypt_c, installed beside ZelEncryptConfig.cmake: the C interface
# (zelencrypt.h) of the library, under one name on every platform. C++ code that links it
# sees the C interface alone (ZEL_C_INTERFACE_ONLY).
#
# On Windows the DLL comes with two import libraries, and the one a consumer takes depends
# on its toolchain's ABI: zelencrypt.lib (Microsoft's format, the zel_* functions alone) for
# MSVC, clang-cl and clang for the MSVC target; libzelencrypt.dll.a for MinGW. Elsewhere the
# target stands for ZelEncrypt::ZelEncrypt, so that a portable C program names one target.
function(_zelencrypt_c_target)
  get_target_property(configs ZelEncrypt::ZelEncrypt IMPORTED_CONFIGURATIONS)
  set(dll FALSE)
  foreach(config IN LISTS configs)
    get_target_property(implib ZelEncrypt::ZelEncrypt IMPORTED_IMPLIB_${config})
    if(implib)
      set(dll TRUE)
    endif()
  endforeach()
  if(NOT dll)
    add_library(ZelEncrypt::zelencrypt_c INTERFACE IMPORTED)
    set_target_properties(ZelEncrypt::zelencrypt_c PROPERTIES
      INTERFACE_LINK_LIBRARIES ZelEncrypt::ZelEncrypt
      INTERFACE_COMPILE_DEFINITIONS ZEL_C_INTERFACE_ONLY)
    return()
  endif()

  # The consumer's ABI, from its C compiler (else its C++ compiler): Microsoft's when it is
  # MSVC, has MSVC's command line (clang-cl), or simulates MSVC (clang for *-windows-msvc).
  set(msvc_abi FALSE)
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  foreach(language IN ITEMS C CXX)
    if(language IN_LIST languages)
      if(CMAKE_${language}_COMPILER_ID STREQUAL "MSVC" OR CMAKE_${language}_SIMULATE_ID STREQUAL "MSVC"
         OR CMAKE_${language}_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
        set(msvc_abi TRUE)
      endif()
      break()
    endif()
  endforeach()
  if(MSVC)
    set(msvc_abi TRUE)
  endif()

  if(msvc_abi)
    # Installed beside the MinGW import library.
    foreach(config IN LISTS configs)
      get_target_property(implib ZelEncrypt::ZelEncrypt IMPORTED_IMPLIB_${config})
      get_filename_component(libdir "${implib}" DIRECTORY)
      set(msvc_implib_${config} "${libdir}/zelencrypt.lib")
      if(NOT EXISTS "${msvc_implib_${config}}")
        set(ZelEncrypt_FOUND FALSE PARENT_SCOPE)
        string(CONCAT message "${msvc_implib_${config}} is missing: a program built with MSVC, clang-cl or "
               "clang for the MSVC target links the DLL through it (the package was built without llvm-dlltool)")
        set(ZelEncrypt_NOT_FOUND_MESSAGE "${message}" PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endif()

  add_library(ZelEncrypt::zelencrypt_c SHARED IMPORTED)
  get_target_property(includes ZelEncrypt::ZelEncrypt INTERFACE_INCLUDE_DIRECTORIES)
  set_target_properties(ZelEncrypt::zelencrypt_c PROPERTIES
    IMPORTED_CONFIGURATIONS "${configs}"
    INTERFACE_INCLUDE_DIRECTORIES "${includes}"
    INTERFACE_COMPILE_DEFINITIONS ZEL_C_INTERFACE_ONLY)
  foreach(config IN LISTS configs)
    get_target_property(location ZelEncrypt::ZelEncrypt IMPORTED_LOCATION_${config})
    get_target_property(implib ZelEncrypt::ZelEncrypt IMPORTED_IMPLIB_${config})
    if(msvc_abi)
      set(implib "${msvc_implib_${config}}")
    endif()
    set_target_properties(ZelEncrypt::zelencrypt_c PROPERTIES
      IMPORTED_LOCATION_${config} "${location}"
      IMPORTED_IMPLIB_${config} "${implib}")
  endforeach()
endfunction()

if(NOT TARGET ZelEncrypt::zelencrypt_c)
  _zelencrypt_c_target()
endif()
