# FindCryptoPP
# ------------
# Locates Crypto++ and provides the imported target CryptoPP::CryptoPP.
#
# Order of search:
#   1. a CMake config package, as vcpkg ("cryptopp") and Conan ("cryptopp") install it;
#   2. the pkg-config module "libcrypto++" that Debian and Ubuntu ship.
#
# Result variables: CryptoPP_FOUND, CryptoPP_VERSION.

if(TARGET CryptoPP::CryptoPP)
  set(CryptoPP_FOUND TRUE)
  return()
endif()

# 1. Config packages. vcpkg names the target cryptopp::cryptopp; some builds use cryptopp-static.
find_package(cryptopp CONFIG QUIET)
if(cryptopp_FOUND)
  foreach(_zel_cryptopp_target IN ITEMS cryptopp::cryptopp cryptopp-shared cryptopp-static cryptopp)
    if(TARGET ${_zel_cryptopp_target})
      add_library(CryptoPP::CryptoPP INTERFACE IMPORTED)
      set_target_properties(CryptoPP::CryptoPP PROPERTIES
        INTERFACE_LINK_LIBRARIES ${_zel_cryptopp_target})
      set(CryptoPP_VERSION ${cryptopp_VERSION})
      break()
    endif()
  endforeach()
endif()

# 2. pkg-config.
if(NOT TARGET CryptoPP::CryptoPP)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(_ZEL_CRYPTOPP QUIET IMPORTED_TARGET libcrypto++)
    if(_ZEL_CRYPTOPP_FOUND)
      add_library(CryptoPP::CryptoPP INTERFACE IMPORTED)
      set_target_properties(CryptoPP::CryptoPP PROPERTIES
        INTERFACE_LINK_LIBRARIES PkgConfig::_ZEL_CRYPTOPP)
      set(CryptoPP_VERSION ${_ZEL_CRYPTOPP_VERSION})
    endif()
  endif()
endif()

include(FindPackageHandleStandardArgs)
if(TARGET CryptoPP::CryptoPP)
  set(_zel_cryptopp_ok TRUE)
endif()
find_package_handle_standard_args(CryptoPP
  REQUIRED_VARS _zel_cryptopp_ok
  VERSION_VAR CryptoPP_VERSION
  FAIL_MESSAGE "Crypto++ not found: install libcrypto++-dev (Debian) or provide a cryptopp CMake package")
unset(_zel_cryptopp_ok)
