// CRC-16 by folding with carry-less multiplication (PCLMULQDQ). Compiled for baseline
// x86-64; only the functions here carry the target attribute, and they run only after the
// CPUID check.
//
// A 128-bit lane holds sixteen message bytes as a polynomial, the first byte's top bit
// as the highest power. A lane A moved D bits towards the end of the message is
// A * x^D = A_hi * x^(D+64) + A_lo * x^D; with both multipliers reduced mod P(x) the two
// 64 x 16-bit products fit a lane again, congruent to A * x^D. Folding eight lanes at a time
// keeps eight multiplications in flight; the last lane's remainder is then finished with
// the table code, whose register after those sixteen bytes is exactly lane * x^16 mod P.
#include "digest/Crc16.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define ZEL_CLMUL_TARGET __attribute__((target("pclmul,ssse3")))
#define ZEL_CLMUL_INLINE ZEL_CLMUL_TARGET __attribute__((always_inline)) inline

namespace zel::digest {
namespace {

constexpr int kLanes = 8;
constexpr unsigned kLaneBits = 128;

// The pair of multipliers that moves a lane `bits` positions on.
struct Fold {
  long long high;
  long long low;
};
constexpr Fold FoldBy(unsigned bits) {
  return {static_cast<long long>(XPowModPoly(bits + 64)), static_cast<long long>(XPowModPoly(bits))};
}

ZEL_CLMUL_INLINE __m128i Constants(Fold f) { return _mm_set_epi64x(f.high, f.low); }

ZEL_CLMUL_INLINE __m128i LoadLane(const unsigned char* p, __m128i byteSwap) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), byteSwap);
}

ZEL_CLMUL_INLINE __m128i FoldLane(__m128i lane, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x11), _mm_clmulepi64_si128(lane, k, 0x00));
}

}  // namespace

ZEL_CLMUL_TARGET std::uint16_t Crc16Clmul(std::uint16_t crc, const unsigned char* p, std::size_t length) noexcept {
  if (length < 16) return Crc16Portable(crc, p, length);

  const __m128i byteSwap = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // The incoming register adds to the first sixteen bits of the message.
  const __m128i initial = _mm_slli_si128(_mm_cvtsi32_si128(crc), 14);
  __m128i acc;

  if (length >= kLanes * 16) {
    __m128i lane[kLanes];
    for (int i = 0; i < kLanes; ++i) lane[i] = LoadLane(p + 16 * i, byteSwap);
    lane[0] = _mm_xor_si128(lane[0], initial);
    p += kLanes * 16;
    length -= kLanes * 16;

    const __m128i byGroup = Constants(FoldBy(kLanes * kLaneBits));
    for (; length >= kLanes * 16; p += kLanes * 16, length -= kLanes * 16)
      for (int i = 0; i < kLanes; ++i)
        lane[i] = _mm_xor_si128(FoldLane(lane[i], byGroup), LoadLane(p + 16 * i, byteSwap));

    // Lane i is (7 - i) lanes before the last one.
    acc = lane[kLanes - 1];
    acc = _mm_xor_si128(acc, FoldLane(lane[0], Constants(FoldBy(7 * kLaneBits))));
    acc = _mm_xor_si128(acc, FoldLane(lane[1], Constants(FoldBy(6 * kLaneBits))));
    acc = _mm_xor_si128(acc, FoldLane(lane[2], Constants(FoldBy(5 * kLaneBits))));
    acc = _mm_xor_si128(acc, FoldLane(lane[3], Constants(FoldBy(4 * kLaneBits))));
    acc = _mm_xor_si128(acc, FoldLane(lane[4], Constants(FoldBy(3 * kLaneBits))));
    acc = _mm_xor_si128(acc, FoldLane(lane[5], Constants(FoldBy(2 * kLaneBits))));
    acc = _mm_xor_si128(acc, FoldLane(lane[6], Constants(FoldBy(1 * kLaneBits))));
  } else {
    acc = _mm_xor_si128(LoadLane(p, byteSwap), initial);
    p += 16;
    length -= 16;
  }

  const __m128i byLane = Constants(FoldBy(kLaneBits));
  for (; length >= 16; p += 16, length -= 16) acc = _mm_xor_si128(FoldLane(acc, byLane), LoadLane(p, byteSwap));

  alignas(16) unsigned char remainder[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(remainder), _mm_shuffle_epi8(acc, byteSwap));
  return Crc16Portable(Crc16Portable(0, remainder, 16), p, length);
}

}  // namespace zel::digest

#else

namespace zel::digest {

// Never chosen off x86: Cpu().pclmul is false there.
std::uint16_t Crc16Clmul(std::uint16_t crc, const unsigned char* p, std::size_t length) noexcept {
  return Crc16Portable(crc, p, length);
}

}  // namespace zel::digest

#endif
