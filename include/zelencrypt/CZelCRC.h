// CRC-16/XMODEM checksum over a range of bytes.
#pragma once

#include <cstddef>

#include <zelencrypt/ZelExport.h>

// CZelCRC computes the CRC-16/XMODEM checksum: polynomial 0x1021, initial value 0x0000,
// input and output not reflected, no final XOR. Its check value over "123456789" is 0x31C3.
//
// The operation is static, keeps nothing between calls and may run on any number of
// threads at once.
//
// WARNING: a CRC detects accidental corruption only; anyone can forge data with a chosen
// checksum. It is no substitute for a message authentication code.
class ZEL_API CZelCRC {
 public:
  // Returns the CRC of the bytes of `data` at offsets `start` to `end` - 1, or 0 when
  // `start` >= `end` (then `data` is not read and may be null). The register always starts
  // at 0x0000. Bytes count by their unsigned value, whatever the signedness of char.
  // `data` must hold at least `end` bytes when `start` < `end`; offsets from 2^31 on are
  // not supported.
  [[nodiscard]] static unsigned short CalcCRC16(const char* data, unsigned int start, unsigned int end);

  // Continues a CRC over the next `length` bytes at `data` (any length, 0 included; then
  // `data` is not read and may be null) and returns the new running value. Start with
  // `crc` 0 and hand each result to the next call: for every way of cutting a message into
  // pieces the last result equals CalcCRC16 over the whole message, and there is no limit
  // on the total length.
  [[nodiscard]] static unsigned short UpdateCRC16(unsigned short crc, const char* data, std::size_t length);

  CZelCRC& operator=(const CZelCRC&) { return *this; }

 protected:
  CZelCRC() {}
  ~CZelCRC() {}
};
