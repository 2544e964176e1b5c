#include <zelencrypt/CZelCRC.h>

#include "digest/Crc16.h"

unsigned short CZelCRC::CalcCRC16(const char* data, unsigned int start, unsigned int end) {
  if (start >= end) return 0;
  return zel::digest::Crc16(0, reinterpret_cast<const unsigned char*>(data) + start, end - start);
}
