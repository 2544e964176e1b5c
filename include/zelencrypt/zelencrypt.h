/* The C interface of ZelEncrypt (declared in ZelCInterface.h): valid C11 and C++17.
 *
 * zelencrypt.h and ZelEncrypt.h have the same effect, so that on a file system that
 * ignores case, where the two names are one file, either content serves both: C++ also
 * gets the classes here. */
#ifndef ZELENCRYPT_UMBRELLA_H
#define ZELENCRYPT_UMBRELLA_H

#include <zelencrypt/ZelCInterface.h>
#include <zelencrypt/ZelVersion.h>
/* ZEL_C_INTERFACE_ONLY (the ZelEncrypt::zelencrypt_c target defines it) leaves C++ with the
 * C interface alone: what a program built with MSVC can link against the DLL. */
#if defined(__cplusplus) && !defined(ZEL_C_INTERFACE_ONLY)
#include <zelencrypt/ZelClasses.h>
#endif

#endif
