// The AES-128 key schedule on the AES instructions, shared by the AES-NI and VAES paths:
// the whole schedule is eleven AESKEYGENASSIST steps on one 128-bit register, so it stays
// cheap enough to redo in every call. Include only where ZEL_AES128_HAVE_NI is defined.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "frame/SecureWipe.h"

// Only functions carrying these attributes may use the AES and SSE4.1 instructions; the
// rest of the build stays baseline x86-64. Wider callers inline them as well.
#define ZEL_TARGET_AES __attribute__((target("aes,sse4.1")))
#define ZEL_TARGET_AES_INLINE __attribute__((target("aes,sse4.1"), always_inline)) inline

namespace zel::aes128::ni {

ZEL_TARGET_AES_INLINE __m128i ExpandStep(__m128i key, __m128i assist) {
  assist = _mm_shuffle_epi32(assist, 0xff);
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  return _mm_xor_si128(key, assist);
}

ZEL_TARGET_AES_INLINE void ExpandEncryptionKeys(const std::uint8_t key[16], __m128i rk[11]) {
  rk[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
  rk[1] = ExpandStep(rk[0], _mm_aeskeygenassist_si128(rk[0], 0x01));
  rk[2] = ExpandStep(rk[1], _mm_aeskeygenassist_si128(rk[1], 0x02));
  rk[3] = ExpandStep(rk[2], _mm_aeskeygenassist_si128(rk[2], 0x04));
  rk[4] = ExpandStep(rk[3], _mm_aeskeygenassist_si128(rk[3], 0x08));
  rk[5] = ExpandStep(rk[4], _mm_aeskeygenassist_si128(rk[4], 0x10));
  rk[6] = ExpandStep(rk[5], _mm_aeskeygenassist_si128(rk[5], 0x20));
  rk[7] = ExpandStep(rk[6], _mm_aeskeygenassist_si128(rk[6], 0x40));
  rk[8] = ExpandStep(rk[7], _mm_aeskeygenassist_si128(rk[7], 0x80));
  rk[9] = ExpandStep(rk[8], _mm_aeskeygenassist_si128(rk[8], 0x1b));
  rk[10] = ExpandStep(rk[9], _mm_aeskeygenassist_si128(rk[9], 0x36));
}

// The schedule as a block loop gets it: through a pointer the compiler cannot follow.
// Knowing the keys as values, it keeps them in registers and, short of registers for the
// blocks in flight and eleven keys, spills some to stack slots of its own that no wipe
// reaches; read from the schedule at each use, they stay where the wipe clears them.
ZEL_TARGET_AES_INLINE const __m128i* Opaque(const __m128i* k) {
  __asm__("" : "+r"(k) : : "memory");
  return k;
}

// The equivalent inverse cipher's keys: reversed, InvMixColumns applied to rounds 1 to 9.
ZEL_TARGET_AES_INLINE void ExpandDecryptionKeys(const std::uint8_t key[16], __m128i dk[11]) {
  __m128i rk[11];
  ExpandEncryptionKeys(key, rk);
  dk[0] = rk[10];
  for (int i = 1; i < 10; ++i) dk[i] = _mm_aesimc_si128(rk[10 - i]);
  dk[10] = rk[0];
  frame::SecureWipe(rk, sizeof rk);
}

}  // namespace zel::aes128::ni
