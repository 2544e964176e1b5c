// Conversions of the platform support library that the digests rely on. Internal: not
// exported from the shared library.
#pragma once

#include <cstddef>
#include <string>

class COsConverter {
 public:
  // Renders `count` bytes at `bytes` as hexadecimal text, two uppercase digits per byte in
  // byte order, with `separator` between the pairs ("" gives none; null counts as "").
  // Keeps no pointer to `bytes`. Thread-safe.
  static std::string BytesToHexString(const unsigned char* bytes, std::size_t count, const char* separator);
};
