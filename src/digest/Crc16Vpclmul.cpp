// CRC-16 by folding four or two 128-bit lanes per register with VPCLMULQDQ: 512-bit
// registers with AVX-512, 256-bit ones with AVX2. The lane arithmetic is that of
// Crc16Clmul.cpp; only the functions here carry the target attributes, and they run only
// after the CPUID check.
//
// Both finish the same way: the register is folded down to one 128-bit lane, a last partial
// lane is shifted in with one overlapping load, and a Barrett reduction gives the register.
// Inputs shorter than a lane use a masked load (AVX-512) or the tables (AVX2).
#include "digest/Crc16.h"
#include "digest/Crc16Fold.h"

#if (defined(__x86_64__) || defined(__i386__)) && !defined(ZEL_PORTABLE_ONLY)

#include <immintrin.h>

#define ZEL_YMM_TARGET __attribute__((target("avx2,vpclmulqdq,pclmul")))
#define ZEL_YMM_INLINE ZEL_YMM_TARGET __attribute__((always_inline)) inline
#define ZEL_ZMM_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,vpclmulqdq,pclmul")))
#define ZEL_ZMM_INLINE ZEL_ZMM_TARGET __attribute__((always_inline)) inline

namespace zel::digest {
namespace {

using namespace fold;

constexpr unsigned kLaneBits = kFoldLaneBits;

// ---- 512-bit registers -------------------------------------------------------------------

// Spelled out rather than _mm512_broadcast_i32x4, which GCC 12 flags as reading an
// uninitialised register.
ZEL_ZMM_INLINE __m512i Broadcast(Fold f) {
  return _mm512_set_epi64(f.high, f.low, f.high, f.low, f.high, f.low, f.high, f.low);
}

ZEL_ZMM_INLINE __m512i Load512(const unsigned char* p) {
  constexpr long long kHigh = 0x0001020304050607, kLow = 0x08090A0B0C0D0E0F;
  const __m512i byteSwap = _mm512_set_epi64(kHigh, kLow, kHigh, kLow, kHigh, kLow, kHigh, kLow);
  return _mm512_shuffle_epi8(_mm512_loadu_si512(p), byteSwap);
}

ZEL_ZMM_INLINE __m512i Fold512(__m512i v, __m512i k) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(v, k, 0x11), _mm512_clmulepi64_epi128(v, k, 0x00));
}

// Fold plus data in one three-way XOR (0x96).
ZEL_ZMM_INLINE __m512i FoldAdd512(__m512i v, __m512i k, __m512i data) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(v, k, 0x11), _mm512_clmulepi64_epi128(v, k, 0x00), data,
                                   0x96);
}

// The four lanes of v moved onto the last of them, added up.
ZEL_ZMM_INLINE __m128i Reduce512(__m512i v) {
  const Fold f0 = FoldBy(0), f1 = FoldBy(kLaneBits), f2 = FoldBy(2 * kLaneBits), f3 = FoldBy(3 * kLaneBits);
  const __m512i k = _mm512_set_epi64(f0.high, f0.low, f1.high, f1.low, f2.high, f2.low, f3.high, f3.low);
  const __m512i m = Fold512(v, k);
  // The zero-masking forms: GCC 12 flags the plain ones as reading an uninitialised register.
  const __m256i half =
      _mm256_xor_si256(_mm512_maskz_extracti64x4_epi64(0xFF, m, 0), _mm512_maskz_extracti64x4_epi64(0xFF, m, 1));
  return _mm_xor_si128(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
}

// Fewer than sixteen bytes, read with a masked load so nothing outside them is touched.
ZEL_ZMM_INLINE std::uint16_t Short512(std::uint16_t crc, const unsigned char* p, std::size_t length) {
  const auto n = static_cast<unsigned>(length);
  const __m128i raw = _mm_maskz_loadu_epi8(static_cast<__mmask16>((1u << n) - 1), p);
  __m128i lane = ShuffleFrom(raw, kReverse + 16 - n);
  // The register goes onto the first two bytes, which sit n - 2 bytes up.
  lane = _mm_xor_si128(lane, ShuffleFrom(_mm_cvtsi32_si128(crc), kShift + 16 - (n - 2)));
  return RegisterOfLane(lane);
}

// ---- 256-bit registers -------------------------------------------------------------------

ZEL_YMM_INLINE __m256i Broadcast256(Fold f) { return _mm256_broadcastsi128_si256(Constants(f)); }

ZEL_YMM_INLINE __m256i Load256(const unsigned char* p) {
  return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                             _mm256_broadcastsi128_si256(ByteSwap128()));
}

ZEL_YMM_INLINE __m256i Fold256(__m256i v, __m256i k) {
  return _mm256_xor_si256(_mm256_clmulepi64_epi128(v, k, 0x11), _mm256_clmulepi64_epi128(v, k, 0x00));
}

ZEL_YMM_INLINE __m128i Reduce256(__m256i v) {
  const Fold f0 = FoldBy(0), f1 = FoldBy(kLaneBits);
  const __m256i m = Fold256(v, _mm256_set_epi64x(f0.high, f0.low, f1.high, f1.low));
  return _mm_xor_si128(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
}

}  // namespace

ZEL_ZMM_TARGET std::uint16_t Crc16Vpclmul512(std::uint16_t crc, const unsigned char* p, std::size_t length) noexcept {
  // A byte or none: one table step at most, the first test as in the 128-bit path.
  if (length < 2) return Crc16Portable(crc, p, length);
  if (length < 16) return Short512(crc, p, length);
  if (length < 64) return FinishLanes(_mm_xor_si128(LoadLane(p), Initial(crc)), p + 16, length - 16);

  const __m512i initial = _mm512_zextsi128_si512(Initial(crc));
  __m512i acc;
  if (length >= 256) {
    // Four registers of four lanes: sixteen independent folds per 256 bytes.
    __m512i x0 = _mm512_xor_si512(Load512(p), initial), x1 = Load512(p + 64), x2 = Load512(p + 128),
            x3 = Load512(p + 192);
    p += 256;
    length -= 256;
    const __m512i by16 = Broadcast(FoldBy(16 * kLaneBits));
    for (; length >= 256; p += 256, length -= 256) {
      x0 = FoldAdd512(x0, by16, Load512(p));
      x1 = FoldAdd512(x1, by16, Load512(p + 64));
      x2 = FoldAdd512(x2, by16, Load512(p + 128));
      x3 = FoldAdd512(x3, by16, Load512(p + 192));
    }
    // Register i is (3 - i) registers before the last one.
    acc = _mm512_ternarylogic_epi64(x3, Fold512(x0, Broadcast(FoldBy(12 * kLaneBits))),
                                    Fold512(x1, Broadcast(FoldBy(8 * kLaneBits))), 0x96);
    acc = FoldAdd512(x2, Broadcast(FoldBy(4 * kLaneBits)), acc);
  } else {
    acc = _mm512_xor_si512(Load512(p), initial);
    p += 64;
    length -= 64;
  }
  const __m512i by4 = Broadcast(FoldBy(4 * kLaneBits));
  for (; length >= 64; p += 64, length -= 64) acc = FoldAdd512(acc, by4, Load512(p));
  return FinishLanes(Reduce512(acc), p, length);
}

ZEL_YMM_TARGET std::uint16_t Crc16Vpclmul256(std::uint16_t crc, const unsigned char* p, std::size_t length) noexcept {
  if (length < 16) return Crc16Portable(crc, p, length);
  if (length < 32) return FinishLanes(_mm_xor_si128(LoadLane(p), Initial(crc)), p + 16, length - 16);

  const __m256i initial = _mm256_zextsi128_si256(Initial(crc));
  __m256i acc;
  if (length >= 256) {
    // Eight registers of two lanes.
    __m256i x0 = _mm256_xor_si256(Load256(p), initial), x1 = Load256(p + 32), x2 = Load256(p + 64),
            x3 = Load256(p + 96), x4 = Load256(p + 128), x5 = Load256(p + 160), x6 = Load256(p + 192),
            x7 = Load256(p + 224);
    p += 256;
    length -= 256;
    const __m256i by16 = Broadcast256(FoldBy(16 * kLaneBits));
    for (; length >= 256; p += 256, length -= 256) {
      x0 = _mm256_xor_si256(Fold256(x0, by16), Load256(p));
      x1 = _mm256_xor_si256(Fold256(x1, by16), Load256(p + 32));
      x2 = _mm256_xor_si256(Fold256(x2, by16), Load256(p + 64));
      x3 = _mm256_xor_si256(Fold256(x3, by16), Load256(p + 96));
      x4 = _mm256_xor_si256(Fold256(x4, by16), Load256(p + 128));
      x5 = _mm256_xor_si256(Fold256(x5, by16), Load256(p + 160));
      x6 = _mm256_xor_si256(Fold256(x6, by16), Load256(p + 192));
      x7 = _mm256_xor_si256(Fold256(x7, by16), Load256(p + 224));
    }
    acc = x7;
    acc = _mm256_xor_si256(acc, Fold256(x0, Broadcast256(FoldBy(14 * kLaneBits))));
    acc = _mm256_xor_si256(acc, Fold256(x1, Broadcast256(FoldBy(12 * kLaneBits))));
    acc = _mm256_xor_si256(acc, Fold256(x2, Broadcast256(FoldBy(10 * kLaneBits))));
    acc = _mm256_xor_si256(acc, Fold256(x3, Broadcast256(FoldBy(8 * kLaneBits))));
    acc = _mm256_xor_si256(acc, Fold256(x4, Broadcast256(FoldBy(6 * kLaneBits))));
    acc = _mm256_xor_si256(acc, Fold256(x5, Broadcast256(FoldBy(4 * kLaneBits))));
    acc = _mm256_xor_si256(acc, Fold256(x6, Broadcast256(FoldBy(2 * kLaneBits))));
  } else {
    acc = _mm256_xor_si256(Load256(p), initial);
    p += 32;
    length -= 32;
  }
  const __m256i by2 = Broadcast256(FoldBy(2 * kLaneBits));
  for (; length >= 32; p += 32, length -= 32) acc = _mm256_xor_si256(Fold256(acc, by2), Load256(p));
  return FinishLanes(Reduce256(acc), p, length);
}

}  // namespace zel::digest

#else

namespace zel::digest {

// Never chosen in these builds: platform::Cpu().vpclmulqdq is false there.
std::uint16_t Crc16Vpclmul512(std::uint16_t crc, const unsigned char* p, std::size_t length) noexcept {
  return Crc16Portable(crc, p, length);
}
std::uint16_t Crc16Vpclmul256(std::uint16_t crc, const unsigned char* p, std::size_t length) noexcept {
  return Crc16Portable(crc, p, length);
}

}  // namespace zel::digest

#endif
