// Umbrella header: every public ZelEncrypt header.
#pragma once

#include <zelencrypt/ZelResult.h>
#include <zelencrypt/CZelAES.h>
#include <zelencrypt/CZelBase64.h>
