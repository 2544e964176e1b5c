// The 128-bit lane arithmetic that every carry-less-multiply CRC-16 path shares: loading
// lanes, folding them, shifting in a last partial lane and the Barrett reduction that gives
// the register. Only for functions whose target includes PCLMULQDQ and SSSE3, which all of
// these are inlined into.
#pragma once

#include <cstddef>
#include <cstdint>

#include "digest/Crc16.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define ZEL_XMM_INLINE __attribute__((target("pclmul,ssse3"), always_inline)) inline

namespace zel::digest::fold {

// Byte i of kShift + 16 - t moves a lane t bytes up (pshufb); kShift + 32 - t moves it
// 16 - t bytes down. 0x80 clears the byte.
alignas(16) inline constexpr unsigned char kShift[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
// kReverse + 16 - n turns n bytes loaded at the bottom of a lane into a lane whose lowest
// byte is the last of them, as LoadLane would give for the n bytes ending a message.
alignas(16) inline constexpr unsigned char kReverse[32] = {
    15,   14,   13,   12,   11,   10,   9,    8,    7,    6,    5,    4,    3,    2,    1,    0,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

ZEL_XMM_INLINE __m128i Constants(Fold f) { return _mm_set_epi64x(f.high, f.low); }

ZEL_XMM_INLINE __m128i ByteSwap128() { return _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }

ZEL_XMM_INLINE __m128i LoadLane(const unsigned char* p) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), ByteSwap128());
}

ZEL_XMM_INLINE __m128i FoldLane(__m128i lane, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x11), _mm_clmulepi64_si128(lane, k, 0x00));
}

ZEL_XMM_INLINE __m128i ShuffleFrom(__m128i v, const unsigned char* mask) {
  return _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask)));
}

// The incoming register adds to the first sixteen bits of the message.
ZEL_XMM_INLINE __m128i Initial(std::uint16_t crc) { return _mm_slli_si128(_mm_cvtsi32_si128(crc), 14); }

// floor(x^64 / P(x)), by long division: the Barrett multiplier for a 64-bit remainder.
constexpr std::uint64_t BarrettQuotient() {
  std::uint64_t q = 0;
  std::uint32_t r = 0;
  for (int i = 64; i >= 0; --i) {
    r = (r << 1) | (i == 64 ? 1u : 0u);
    if (r & 0x10000u) {
      r ^= 0x10000u | kCrc16Polynomial;
      q |= std::uint64_t{1} << i;
    }
  }
  return q;
}

// The register after the sixteen bytes of `lane`, from 0: lane * x^16 mod P, by folding
// to 64 bits and a Barrett reduction. Four dependent multiplications, where the tables
// take sixteen look-ups and the moves to reach them.
ZEL_XMM_INLINE std::uint16_t RegisterOfLane(__m128i lane) {
  const __m128i t = FoldLane(lane, Constants(FoldBy(16)));  // under 80 bits
  const __m128i k = _mm_set_epi64x(static_cast<long long>(BarrettQuotient()), XPowModPoly(64));
  // The top 16 bits of t moved down by x^64 mod P: 64 bits left.
  const __m128i u = _mm_xor_si128(_mm_clmulepi64_si128(t, k, 0x01), t);
  const __m128i q = _mm_srli_si128(_mm_clmulepi64_si128(_mm_srli_epi64(u, 16), k, 0x10), 6);
  const __m128i p = _mm_cvtsi32_si128(static_cast<int>(0x10000u | kCrc16Polynomial));
  return static_cast<std::uint16_t>(_mm_cvtsi128_si32(_mm_xor_si128(_mm_clmulepi64_si128(q, p, 0x00), u)));
}

// Folds the whole lanes from p on into acc, then shifts in the last `length` % 16 bytes,
// which end at p + length; acc already holds at least one lane, so the 16 bytes before
// the end are part of the message and may be read again.
ZEL_XMM_INLINE std::uint16_t FinishLanes(__m128i acc, const unsigned char* p, std::size_t length) {
  const __m128i byLane = Constants(FoldBy(kFoldLaneBits));
  for (; length >= 16; p += 16, length -= 16) acc = _mm_xor_si128(FoldLane(acc, byLane), LoadLane(p));
  if (length != 0) {
    // acc * x^(8t) + tail, as a lane that spills over into the one before it.
    const auto t = static_cast<unsigned>(length);
    const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kShift + 16 - t));
    const __m128i spilled = ShuffleFrom(acc, kShift + 32 - t);
    const __m128i tailMask = _mm_cmpgt_epi8(_mm_setzero_si128(), up);
    const __m128i kept = _mm_or_si128(_mm_shuffle_epi8(acc, up), _mm_and_si128(LoadLane(p + t - 16), tailMask));
    acc = _mm_xor_si128(FoldLane(spilled, byLane), kept);
  }
  return RegisterOfLane(acc);
}

}  // namespace zel::digest::fold

#undef ZEL_XMM_INLINE

#endif
