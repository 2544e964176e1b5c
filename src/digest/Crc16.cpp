/*
 * Continues a CRC-16 register over a run of bytes, either with look-up tables or by handing the
 * run to a carry-less-multiply routine. Crc16 settles on the best supported path at its first call
 * and reuses it afterwards, while a request for the portable path bypasses that choice.
 */
#include "digest/Crc16.h"

#include "platform/CpuFeatures.h"

#include <array>

namespace zel::digest {
namespace {

constexpr int kSlices = 16;
using Tables = std::array<std::array<std::uint16_t, 256>, kSlices>;

// tables[k][v]: the register after byte v followed by k zero bytes, from 0. A run of
// sixteen bytes is then the XOR of sixteen independent look-ups.
constexpr Tables MakeTables() {
  Tables t{};
  for (unsigned v = 0; v < 256; ++v) {
    std::uint32_t crc = v << 8;
    // Bits shifted past the sixteenth stay in crc until the cast below drops them. For v = 1,
    // seven shifts give 0x8000 and the eighth gives 0x11021, stored as 0x1021.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000u) ? (crc << 1) ^ kCrc16Polynomial : crc << 1;
    t[0][v] = static_cast<std::uint16_t>(crc);
  }
  for (int k = 1; k < kSlices; ++k)
    for (unsigned v = 0; v < 256; ++v) {
      const std::uint16_t prev = t[k - 1][v];
      // Appends one zero byte to the previous entry: t[1][1] is 0x2100 ^ t[0][0x10] = 0x2100 ^
      // 0x1231 = 0x3331.
      t[k][v] = static_cast<std::uint16_t>((prev << 8) ^ t[0][prev >> 8]);
    }
  return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

std::uint16_t Crc16Portable(std::uint16_t crc, const unsigned char* p, std::size_t length) noexcept {
  std::uint32_t r = crc;
  for (; length >= kSlices; length -= kSlices, p += kSlices) {
    // The register only affects the first two bytes. Byte i has 15 - i bytes after it in the step,
    // hence table 15 - i.
    r = kTables[15][p[0] ^ (r >> 8)] ^ kTables[14][p[1] ^ (r & 0xFF)] ^ kTables[13][p[2]] ^ kTables[12][p[3]] ^
        kTables[11][p[4]] ^ kTables[10][p[5]] ^ kTables[9][p[6]] ^ kTables[8][p[7]] ^ kTables[7][p[8]] ^
        kTables[6][p[9]] ^ kTables[5][p[10]] ^ kTables[4][p[11]] ^ kTables[3][p[12]] ^ kTables[2][p[13]] ^
        kTables[1][p[14]] ^ kTables[0][p[15]];
  }
  // The mask keeps r within 16 bits, so the next index stays below 256. Of 35 bytes, the last
  // three come here.
  for (; length != 0; --length, ++p) r = ((r << 8) & 0xFF00u) ^ kTables[0][(r >> 8) ^ *p];
  return static_cast<std::uint16_t>(r);
}

bool Crc16Accelerated() noexcept { return Crc16BestPath() != Crc16Path::kPortable; }

const char* Crc16PathName(Crc16Path path) noexcept {
  switch (path) {
    case Crc16Path::kClmul:
      return "pclmulqdq";
    case Crc16Path::kVpclmul256:
      return "vpclmulqdq-avx2";
    case Crc16Path::kVpclmul512:
      return "vpclmulqdq-avx512";
    case Crc16Path::kPortable:
      break;
  }
  return "portable";
}

bool Crc16PathSupported(Crc16Path path) noexcept {
  const platform::CpuFeatures& cpu = platform::Cpu();
  switch (path) {
    case Crc16Path::kClmul:
      return cpu.pclmul;
    case Crc16Path::kVpclmul256:
      return cpu.vpclmulqdq && cpu.avx2;
    case Crc16Path::kVpclmul512:
      return cpu.vpclmulqdq && cpu.avx512;
    case Crc16Path::kPortable:
      break;
  }
  return true;
}

Crc16Path Crc16BestPath() noexcept {
  // Widest first, as the first match wins: with VPCLMULQDQ and AVX2 but no AVX-512, this gives
  // kVpclmul256.
  for (Crc16Path path : {Crc16Path::kVpclmul512, Crc16Path::kVpclmul256, Crc16Path::kClmul})
    if (Crc16PathSupported(path)) return path;
  return Crc16Path::kPortable;
}

// Support is not checked here; callers must have done so, or the CPU may meet instructions it
// lacks.
std::uint16_t Crc16On(Crc16Path path, std::uint16_t crc, const unsigned char* data, std::size_t length) noexcept {
  switch (path) {
    case Crc16Path::kClmul:
      return Crc16Clmul(crc, data, length);
    case Crc16Path::kVpclmul256:
      return Crc16Vpclmul256(crc, data, length);
    case Crc16Path::kVpclmul512:
      return Crc16Vpclmul512(crc, data, length);
    case Crc16Path::kPortable:
      break;
  }
  return Crc16Portable(crc, data, length);
}

std::uint16_t Crc16(std::uint16_t crc, const unsigned char* data, std::size_t length, Path path) noexcept {
  if (path == Path::kPortable) return Crc16Portable(crc, data, length);
  // Chosen once: the CPU does not change under a running process.
  static const Crc16Path best = Crc16BestPath();
  return Crc16On(best, crc, data, length);
}

}  // namespace zel::digest
