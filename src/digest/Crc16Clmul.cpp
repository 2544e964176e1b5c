// CRC-16 by folding with carry-less multiplication (PCLMULQDQ). Compiled for baseline
// x86-64; only the functions here carry the target attribute, and they run only after the
// CPUID check.
//
// A 128-bit lane holds sixteen message bytes as a polynomial, the first byte's top bit
// as the highest power. A lane A moved D bits towards the end of the message is
// A * x^D = A_hi * x^(D+64) + A_lo * x^D; with both multipliers reduced mod P(x) the two
// 64 x 16-bit products fit a lane again, congruent to A * x^D. Folding eight lanes at a time
// keeps eight multiplications in flight; the last lane and a partial one after it are then
// finished as in the wider paths (Crc16Fold.h): the register after a lane's sixteen bytes
// is exactly lane * x^16 mod P, found without a table.
#include "digest/Crc16.h"
#include "digest/Crc16Fold.h"
#include "platform/VectorState.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define ZEL_CLMUL_TARGET __attribute__((target("pclmul,ssse3")))
#define ZEL_CLMUL_INLINE ZEL_CLMUL_TARGET __attribute__((always_inline)) inline

namespace zel::digest {
namespace {

constexpr int kLanes = 8;
constexpr unsigned kLaneBits = kFoldLaneBits;

// kByLanes[d] moves a lane d lanes on; computed at compile time.
constexpr Fold kByLanes[kLanes] = {FoldBy(0 * kLaneBits), FoldBy(1 * kLaneBits), FoldBy(2 * kLaneBits),
                                   FoldBy(3 * kLaneBits), FoldBy(4 * kLaneBits), FoldBy(5 * kLaneBits),
                                   FoldBy(6 * kLaneBits), FoldBy(7 * kLaneBits)};
constexpr Fold kByGroup = FoldBy(kLanes * kLaneBits);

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
  platform::ClearUpperVectorState();  // the folding below is legacy SSE

  const __m128i byteSwap = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // The incoming register adds to the first sixteen bits of the message.
  const __m128i initial = _mm_slli_si128(_mm_cvtsi32_si128(crc), 14);
  __m128i acc;

  if (length >= kLanes * 16) {
    // Eight named lanes rather than an array, so that they stay in registers.
    __m128i x0 = _mm_xor_si128(LoadLane(p, byteSwap), initial), x1 = LoadLane(p + 16, byteSwap),
            x2 = LoadLane(p + 32, byteSwap), x3 = LoadLane(p + 48, byteSwap), x4 = LoadLane(p + 64, byteSwap),
            x5 = LoadLane(p + 80, byteSwap), x6 = LoadLane(p + 96, byteSwap), x7 = LoadLane(p + 112, byteSwap);
    p += kLanes * 16;
    length -= kLanes * 16;

    const __m128i byGroup = Constants(kByGroup);
    for (; length >= kLanes * 16; p += kLanes * 16, length -= kLanes * 16) {
      x0 = _mm_xor_si128(FoldLane(x0, byGroup), LoadLane(p, byteSwap));
      x1 = _mm_xor_si128(FoldLane(x1, byGroup), LoadLane(p + 16, byteSwap));
      x2 = _mm_xor_si128(FoldLane(x2, byGroup), LoadLane(p + 32, byteSwap));
      x3 = _mm_xor_si128(FoldLane(x3, byGroup), LoadLane(p + 48, byteSwap));
      x4 = _mm_xor_si128(FoldLane(x4, byGroup), LoadLane(p + 64, byteSwap));
      x5 = _mm_xor_si128(FoldLane(x5, byGroup), LoadLane(p + 80, byteSwap));
      x6 = _mm_xor_si128(FoldLane(x6, byGroup), LoadLane(p + 96, byteSwap));
      x7 = _mm_xor_si128(FoldLane(x7, byGroup), LoadLane(p + 112, byteSwap));
    }

    // Lane i is (7 - i) lanes before the last one.
    acc = x7;
    acc = _mm_xor_si128(acc, FoldLane(x0, Constants(kByLanes[7])));
    acc = _mm_xor_si128(acc, FoldLane(x1, Constants(kByLanes[6])));
    acc = _mm_xor_si128(acc, FoldLane(x2, Constants(kByLanes[5])));
    acc = _mm_xor_si128(acc, FoldLane(x3, Constants(kByLanes[4])));
    acc = _mm_xor_si128(acc, FoldLane(x4, Constants(kByLanes[3])));
    acc = _mm_xor_si128(acc, FoldLane(x5, Constants(kByLanes[2])));
    acc = _mm_xor_si128(acc, FoldLane(x6, Constants(kByLanes[1])));
  } else {
    // Fewer than eight lanes: move each straight to the last one, all multiplications
    // independent of each other rather than one chain.
    const std::size_t lanes = length / 16;
    const unsigned char* last = p + 16 * (lanes - 1);
    acc = LoadLane(last, byteSwap);
    if (lanes == 1) acc = _mm_xor_si128(acc, initial);
    for (std::size_t i = 0; i + 1 < lanes; ++i) {
      __m128i lane = LoadLane(p + 16 * i, byteSwap);
      if (i == 0) lane = _mm_xor_si128(lane, initial);
      acc = _mm_xor_si128(acc, FoldLane(lane, Constants(kByLanes[lanes - 1 - i])));
    }
    p += 16 * lanes;
    length -= 16 * lanes;
  }

  return fold::FinishLanes(acc, p, length);
}

}  // namespace zel::digest

#else

namespace zel::digest {

// Never chosen off x86: platform::Cpu().pclmul is false there.
std::uint16_t Crc16Clmul(std::uint16_t crc, const unsigned char* p, std::size_t length) noexcept {
  return Crc16Portable(crc, p, length);
}

}  // namespace zel::digest

#endif
