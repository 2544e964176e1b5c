// CRC-16/XMODEM (polynomial 0x1021, not reflected), with carry-less-multiply folding paths
// (128, 256 and 512 bits wide) chosen at run time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "digest/DigestPath.h"

namespace zel::digest {

inline constexpr std::uint32_t kCrc16Polynomial = 0x1021;

// Continues the CRC register `crc` over the `length` bytes at `data` (not read when
// `length` is 0). Starting from 0 gives CRC-16/XMODEM.
std::uint16_t Crc16(std::uint16_t crc, const unsigned char* data, std::size_t length, Path path = Path::kBest) noexcept;

// True when kBest runs a carry-less-multiply path on this CPU.
bool Crc16Accelerated() noexcept;

// Each implementation by name, so that tests and benchmarks can run one of them directly.
enum class Crc16Path { kPortable, kClmul, kVpclmul256, kVpclmul512 };
inline constexpr Crc16Path kCrc16Paths[] = {Crc16Path::kPortable, Crc16Path::kClmul, Crc16Path::kVpclmul256,
                                            Crc16Path::kVpclmul512};
const char* Crc16PathName(Crc16Path path) noexcept;
// Whether this CPU (and this build) has what `path` needs; kPortable always.
bool Crc16PathSupported(Crc16Path path) noexcept;
// The path kBest takes: the widest supported. It never loses to a narrower one at any
// length (crc_bench, Paired/*_vs_pclmulqdq), so the choice does not depend on the length.
Crc16Path Crc16BestPath() noexcept;
// Runs `path`, which must be supported.
std::uint16_t Crc16On(Crc16Path path, std::uint16_t crc, const unsigned char* data, std::size_t length) noexcept;

// Table-driven, sixteen bytes per step.
std::uint16_t Crc16Portable(std::uint16_t crc, const unsigned char* data, std::size_t length) noexcept;
// Folding with PCLMULQDQ; only to be called when platform::Cpu().pclmul is true.
std::uint16_t Crc16Clmul(std::uint16_t crc, const unsigned char* data, std::size_t length) noexcept;
// Folding four lanes per register with VPCLMULQDQ and AVX-512 (F, BW, VL); only when
// platform::Cpu().vpclmulqdq && platform::Cpu().avx512.
std::uint16_t Crc16Vpclmul512(std::uint16_t crc, const unsigned char* data, std::size_t length) noexcept;
// Two lanes per register with VPCLMULQDQ and AVX2; only when platform::Cpu().vpclmulqdq.
std::uint16_t Crc16Vpclmul256(std::uint16_t crc, const unsigned char* data, std::size_t length) noexcept;

// x^k mod P(x), the multiplier that moves a remainder k bit positions towards the end of
// the message: the folding constants are values of it.
constexpr std::uint32_t XPowModPoly(unsigned k) noexcept {
  std::uint32_t r = 1;
  for (unsigned i = 0; i < k; ++i) {
    r <<= 1;
    if (r & 0x10000u) r ^= 0x10000u | kCrc16Polynomial;
  }
  return r;
}

// Bits in one 128-bit folding lane.
inline constexpr unsigned kFoldLaneBits = 128;

// The pair of carry-less multipliers that moves a 128-bit lane `bits` positions towards the
// end of the message: x^(bits+64) and x^bits mod P(x).
struct Fold {
  long long high;
  long long low;
};
constexpr Fold FoldBy(unsigned bits) noexcept {
  return {static_cast<long long>(XPowModPoly(bits + 64)), static_cast<long long>(XPowModPoly(bits))};
}

}  // namespace zel::digest
