/* The version macros as a C translation unit sees them, for capi_version_test.cpp. */
#ifndef ZELTEST_CAPI_VERSION_FROM_C_H
#define ZELTEST_CAPI_VERSION_FROM_C_H

#ifdef __cplusplus
extern "C" {
#endif

struct zel_c_version_macros {
  long major;
  long minor;
  long patch;
  const char* text;
};

/* ZEL_VERSION_MAJOR, _MINOR, _PATCH and _STRING of zelencrypt.h, compiled as C. */
void zel_c_read_version_macros(struct zel_c_version_macros* macros);

#ifdef __cplusplus
}
#endif

#endif
