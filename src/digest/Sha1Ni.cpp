// SHA-1 block transform with the x86 SHA extensions. Compiled for baseline x86-64; only the
// functions here carry the target attribute, and they run only after the CPUID check.
#include "digest/Sha1.h"
#include "platform/VectorState.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <utility>

#define ZEL_SHA_TARGET __attribute__((target("sha,sse4.1")))

namespace zel::digest {
namespace {

// Four rounds (group g of twenty) plus the schedule work that can overlap them. msg[g % 4]
// holds W[4g..4g+3]; the schedule finishes W for group g + 1 and starts it for later ones.
template <int g>
ZEL_SHA_TARGET __attribute__((always_inline)) inline void Rounds4(__m128i& abcd, __m128i& e0, __m128i& e1,
                                                                  __m128i (&msg)[4]) {
  constexpr int f = g / 5;
  if constexpr (g == 0) {
    e0 = _mm_add_epi32(e0, msg[0]);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, f);
  } else if constexpr (g % 2 == 0) {
    e0 = _mm_sha1nexte_epu32(e0, msg[g % 4]);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, f);
  } else {
    e1 = _mm_sha1nexte_epu32(e1, msg[g % 4]);
    e0 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e1, f);
  }
  if constexpr (g >= 3 && g <= 18) msg[(g + 1) % 4] = _mm_sha1msg2_epu32(msg[(g + 1) % 4], msg[g % 4]);
  if constexpr (g >= 1 && g <= 16) msg[(g + 3) % 4] = _mm_sha1msg1_epu32(msg[(g + 3) % 4], msg[g % 4]);
  if constexpr (g >= 2 && g <= 17) msg[(g + 2) % 4] = _mm_xor_si128(msg[(g + 2) % 4], msg[g % 4]);
}

template <int... g>
ZEL_SHA_TARGET __attribute__((always_inline)) inline void AllRounds(__m128i& abcd, __m128i& e0, __m128i& e1,
                                                                    __m128i (&msg)[4],
                                                                    std::integer_sequence<int, g...>) {
  (Rounds4<g>(abcd, e0, e1, msg), ...);
}

}  // namespace

ZEL_SHA_TARGET void Sha1BlocksShaNi(std::uint32_t state[5], const unsigned char* p, std::size_t count) noexcept {
  platform::ClearUpperVectorState();  // the rounds below are legacy SSE
  // Words are big-endian in the message; the instructions want them most significant lane first.
  const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  __m128i e1 = _mm_setzero_si128();

  for (; count != 0; --count, p += 64) {
    const __m128i abcdSaved = abcd, eSaved = e0;
    __m128i msg[4];
    for (int i = 0; i < 4; ++i)
      msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), byteSwap);
    AllRounds(abcd, e0, e1, msg, std::make_integer_sequence<int, 20>{});
    e0 = _mm_sha1nexte_epu32(e0, eSaved);
    abcd = _mm_add_epi32(abcd, abcdSaved);
  }

  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

}  // namespace zel::digest

#else

namespace zel::digest {

// Never chosen off x86: platform::Cpu().shaNi is false there.
void Sha1BlocksShaNi(std::uint32_t state[5], const unsigned char* p, std::size_t count) noexcept {
  Sha1BlocksPortable(state, p, count);
}

}  // namespace zel::digest

#endif
