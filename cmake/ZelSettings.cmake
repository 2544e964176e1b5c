# Deployment settings: the default AES key, the AES initialisation vector and the
# default DES key. They come only from the build configuration and end up in a
# generated header in the build tree, which is never installed.

function(zel_require_hex_setting name digits)
  if(NOT DEFINED ${name} OR "${${name}}" STREQUAL "")
    message(FATAL_ERROR
      "${name} is not set: give it as ${digits} hexadecimal digits, e.g. -D${name}=<hex>. "
      "The 'dev' preset sets development-only values.")
  endif()
  set(value "${${name}}")
  string(LENGTH "${value}" length)
  if(NOT length EQUAL digits OR NOT value MATCHES "^[0-9A-Fa-f]+$")
    # The value itself is not echoed: it is key material.
    message(FATAL_ERROR
      "${name} must be exactly ${digits} hexadecimal digits (got ${length} characters).")
  endif()
endfunction()

# Turns "0a1b..." into "0x0a, 0x1b, ..." for a C array initialiser.
function(zel_hex_to_initializer hex out_var)
  string(REGEX REPLACE "([0-9A-Fa-f][0-9A-Fa-f])" "0x\\1, " list "${hex}")
  string(REGEX REPLACE ", $" "" list "${list}")
  set(${out_var} "${list}" PARENT_SCOPE)
endfunction()

set(ZEL_DEFAULT_AES_KEY "" CACHE STRING "Default AES-128 key: 32 hex digits (deployment setting)")
set(ZEL_AES_IV "" CACHE STRING "AES initialisation vector for CBC, CFB and OFB: 32 hex digits (deployment setting)")
set(ZEL_DEFAULT_DES_KEY "" CACHE STRING "Default DES key: 48 hex digits (deployment setting)")

zel_require_hex_setting(ZEL_DEFAULT_AES_KEY 32)
zel_require_hex_setting(ZEL_AES_IV 32)
zel_require_hex_setting(ZEL_DEFAULT_DES_KEY 48)

zel_hex_to_initializer("${ZEL_DEFAULT_AES_KEY}" ZEL_DEFAULT_AES_KEY_BYTES)
zel_hex_to_initializer("${ZEL_AES_IV}" ZEL_AES_IV_BYTES)
zel_hex_to_initializer("${ZEL_DEFAULT_DES_KEY}" ZEL_DEFAULT_DES_KEY_BYTES)

set(ZEL_SETTINGS_DIR "${PROJECT_BINARY_DIR}/settings")
configure_file("${PROJECT_SOURCE_DIR}/cmake/DeploymentSettings.h.in"
               "${ZEL_SETTINGS_DIR}/zel_deployment_settings.h" @ONLY)
