// The CRC-16/XMODEM file (tests/data/crc/): MSG, and its CRC as four hex digits.
#pragma once

#include "support/VectorTest.h"

namespace zeltest {

inline constexpr const char* kCrcCheck = "crc/crc16-xmodem.txt";

inline unsigned short CrcOf(Case& v) {
  const auto crc = v.GetBytes("CRC");
  if (crc.size() != 2) throw zel::vectors::VectorError(v.Where() + ": CRC is not two bytes");
  return static_cast<unsigned short>(crc[0] << 8 | crc[1]);
}

}  // namespace zeltest
