// CZelCRC::CalcCRC16 over a range taken from the input, against the bitwise definition of
// CRC-16/XMODEM; every path this CPU supports, each also continuing from a register taken
// from the input.
#include <cstdint>
#include <vector>

#include <zelencrypt/CZelCRC.h>

#include "FuzzSupport.h"
#include "digest/Crc16.h"

namespace {

// Polynomial 0x1021, register starting at 0, eight shifts per byte.
std::uint16_t Bitwise(const char* data, std::size_t begin, std::size_t end) {
  std::uint16_t crc = 0;
  for (std::size_t i = begin; i < end; ++i) {
    crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(data[i]) << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zelfuzz::Input in(bytes, size);
  const std::uint32_t a = in.U32();
  const std::uint32_t b = in.U32();
  const std::vector<char> data = in.Rest();
  const auto n = static_cast<std::uint32_t>(data.size());

  // Offsets inside the buffer (end may equal its length), in either order.
  const std::uint32_t start = a % (n + 1);
  const std::uint32_t end = b % (n + 1);
  const char* p = zelfuzz::DataOrEmpty(data);
  const unsigned short crc = CZelCRC::CalcCRC16(p, start, end);
  if (start >= end) {
    ZEL_FUZZ_CHECK(crc == 0);
    // With an empty range the pointer is not read at all.
    ZEL_FUZZ_CHECK(CZelCRC::CalcCRC16(nullptr, start, end) == 0);
    return 0;
  }
  const std::uint16_t expected = Bitwise(p, start, end);
  ZEL_FUZZ_CHECK(crc == expected);
  const auto* range = reinterpret_cast<const unsigned char*>(p) + start;
  ZEL_FUZZ_CHECK(zel::digest::Crc16(0, range, end - start, zel::digest::Path::kPortable) == expected);
  const auto initial = static_cast<std::uint16_t>(a >> 16);
  const std::uint16_t continued = zel::digest::Crc16Portable(initial, range, end - start);
  for (zel::digest::Crc16Path path : zel::digest::kCrc16Paths) {
    if (!zel::digest::Crc16PathSupported(path)) continue;
    ZEL_FUZZ_CHECK(zel::digest::Crc16On(path, 0, range, end - start) == expected);
    ZEL_FUZZ_CHECK(zel::digest::Crc16On(path, initial, range, end - start) == continued);
  }
  return 0;
}
