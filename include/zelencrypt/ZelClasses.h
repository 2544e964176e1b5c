// Every public ZelEncrypt class (C++), for the umbrella headers.
#pragma once

#include <zelencrypt/CZelAES.h>
#include <zelencrypt/CZelAES128.h>
#include <zelencrypt/CZelAESStream.h>
#include <zelencrypt/CZelBase64.h>
#include <zelencrypt/CZelCRC.h>
#include <zelencrypt/CZelDES.h>
#include <zelencrypt/CZelDESStream.h>
#include <zelencrypt/CZelHashEncrypt.h>
#include <zelencrypt/CZelHashStream.h>
#include <zelencrypt/CZelMD5.h>
#include <zelencrypt/CZelRSA.h>
#include <zelencrypt/CZelSHA1.h>
#include <zelencrypt/CZelWipe.h>
#include <zelencrypt/ZelResult.h>
