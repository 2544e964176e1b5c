#include <zelencrypt/CZelCRC.h>

#include "digest/Crc16.h"

unsigned short CZelCRC::CalcCRC16(const char* data, unsigned int start, unsigned int end) {
  if (start >= end) return 0;
  return zel::digest::Crc16(0, reinterpret_cast<const unsigned char*>(data) + start, end - start);
}

unsigned short CZelCRC::UpdateCRC16(unsigned short crc, const char* data, std::size_t length) {
  // The register carries over unchanged: the CRC of the pieces is the CRC of the whole.
  return zel::digest::Crc16(crc, reinterpret_cast<const unsigned char*>(data), length);
}
