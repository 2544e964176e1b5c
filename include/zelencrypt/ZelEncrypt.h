// Umbrella header: every public ZelEncrypt class and the C interface.
//
// ZelEncrypt.h and zelencrypt.h have the same effect, so that on a file system that ignores
// case, where the two names are one file, either content serves both.
#ifndef ZELENCRYPT_UMBRELLA_H
#define ZELENCRYPT_UMBRELLA_H

#include <zelencrypt/ZelVersion.h>
#include <zelencrypt/ZelCInterface.h>
#ifdef __cplusplus
#include <zelencrypt/ZelClasses.h>
#endif

#endif
