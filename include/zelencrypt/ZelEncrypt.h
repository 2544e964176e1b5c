// Umbrella header: every public ZelEncrypt header.
#pragma once

#include <zelencrypt/ZelResult.h>
#include <zelencrypt/CZelAES.h>
#include <zelencrypt/CZelDES.h>
