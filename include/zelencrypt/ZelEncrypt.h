// Umbrella header: every public ZelEncrypt class and the C interface.
//
// ZelEncrypt.h and zelencrypt.h have the same effect, so that on a file system that ignores
// case, where the two names are one file, either content serves both.
#ifndef ZELENCRYPT_UMBRELLA_H
#define ZELENCRYPT_UMBRELLA_H

#include <zelencrypt/ZelCInterface.h>
#include <zelencrypt/ZelVersion.h>
// ZEL_C_INTERFACE_ONLY (the ZelEncrypt::zelencrypt_c target defines it) leaves C++ with the
// C interface alone: what a program built with MSVC can link against the DLL.
#if defined(__cplusplus) && !defined(ZEL_C_INTERFACE_ONLY)
#include <zelencrypt/ZelClasses.h>
#endif

#endif
