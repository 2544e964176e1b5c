/* The version macros read by C through zelencrypt.h, the C umbrella header. */
#include <zelencrypt/zelencrypt.h>

#include "capi/capi_version_from_c.h"

/* Plain integers, so that a C program can compare them in #if. */
#if !(ZEL_VERSION_MAJOR >= 0 && ZEL_VERSION_MINOR >= 0 && ZEL_VERSION_PATCH >= 0)
#error "ZEL_VERSION_MAJOR, _MINOR and _PATCH are integers for #if"
#endif

void zel_c_read_version_macros(struct zel_c_version_macros* macros) {
  macros->major = ZEL_VERSION_MAJOR;
  macros->minor = ZEL_VERSION_MINOR;
  macros->patch = ZEL_VERSION_PATCH;
  macros->text = ZEL_VERSION_STRING;
}
