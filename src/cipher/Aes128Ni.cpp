#include "cipher/Aes128Ni.h"

#include "platform/CpuFeatures.h"
#include "platform/VectorState.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ZEL_PORTABLE_ONLY)
#define ZEL_AES128_HAVE_NI 1
#endif

#if defined(ZEL_AES128_HAVE_NI)

#include <cstring>

#include "cipher/Aes128NiKeys.h"
#include "frame/SecureWipe.h"

namespace zel::aes128::ni {
namespace {

constexpr std::size_t kLanes = 8;  // blocks in flight: enough to cover the instruction latency

// A direction: its key schedule and its rounds.
struct Enc {
  ZEL_TARGET_AES_INLINE static void Keys(const std::uint8_t key[16], __m128i k[11]) { ExpandEncryptionKeys(key, k); }
  ZEL_TARGET_AES_INLINE static __m128i Step(__m128i x, __m128i k) { return _mm_aesenc_si128(x, k); }
  ZEL_TARGET_AES_INLINE static __m128i Last(__m128i x, __m128i k) { return _mm_aesenclast_si128(x, k); }
};
// The aesdec instruction follows the equivalent inverse cipher. It therefore needs the round keys
// in reverse order with InvMixColumns applied to the middle nine, and encryption keys won't do.
// With such keys the loops are the same as for Enc.
struct Dec {
  ZEL_TARGET_AES_INLINE static void Keys(const std::uint8_t key[16], __m128i k[11]) { ExpandDecryptionKeys(key, k); }
  ZEL_TARGET_AES_INLINE static __m128i Step(__m128i x, __m128i k) { return _mm_aesdec_si128(x, k); }
  ZEL_TARGET_AES_INLINE static __m128i Last(__m128i x, __m128i k) { return _mm_aesdeclast_si128(x, k); }
};

template <class Op>
ZEL_TARGET_AES_INLINE __m128i OneBlock(__m128i x, const __m128i k[11]) {
  // AES-128 uses eleven keys: k[0] is mixed in first, k[1] to k[9] drive the full rounds, and
  // k[10] the last one, which has no MixColumns step.
  x = _mm_xor_si128(x, k[0]);
  for (int r = 1; r < 10; ++r) x = Op::Step(x, k[r]);
  return Op::Last(x, k[10]);
}

template <class Op>
ZEL_TARGET_AES void Run(const __m128i k[11], const std::uint8_t* in, std::size_t length, std::uint8_t* out) {
  // For example, 200 bytes are 12 whole blocks and a tail of 8: one pass of eight blocks, four
  // single blocks, then the padded tail, giving 208 bytes of output.
  std::size_t blocks = length / 16;
  while (blocks >= kLanes) {
    __m128i x[kLanes];
#pragma GCC unroll 8
    // All eight blocks are loaded before any is stored, so in and out may be the same buffer. The
    // unaligned loads and stores put no alignment demand on the caller.
    for (std::size_t i = 0; i < kLanes; ++i) {
      x[i] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + i), k[0]);
    }
#pragma GCC unroll 9
    for (int r = 1; r < 10; ++r) {
#pragma GCC unroll 8
      for (std::size_t i = 0; i < kLanes; ++i) x[i] = Op::Step(x[i], k[r]);
    }
#pragma GCC unroll 8
    for (std::size_t i = 0; i < kLanes; ++i) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i, Op::Last(x[i], k[10]));
    }
    in += 16 * kLanes;
    out += 16 * kLanes;
    blocks -= kLanes;
  }
  for (; blocks > 0; --blocks, in += 16, out += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), OneBlock<Op>(x, k));
  }
  if (const std::size_t tail = length % 16) {
    // A partial last block is completed with zero bytes.
    alignas(16) std::uint8_t block[16] = {};
    std::memcpy(block, in, tail);
    _mm_store_si128(reinterpret_cast<__m128i*>(block),
                    OneBlock<Op>(_mm_load_si128(reinterpret_cast<const __m128i*>(block)), k));
    // Writes a full 16 bytes however short the tail is, so out needs room for the length rounded
    // up to a whole block.
    std::memcpy(out, block, 16);
    frame::SecureWipe(block, sizeof block);
  }
}

template <class Op>
ZEL_TARGET_AES_INLINE void Cipher(const std::uint8_t key[16], const std::uint8_t* in, std::size_t length,
                                  std::uint8_t* out) {
  platform::ClearUpperVectorState();  // legacy SSE from here on
  __m128i k[11];
  Op::Keys(key, k);
  Run<Op>(Opaque(k), in, length, out);
  frame::SecureWipe(k, sizeof k);
}

}  // namespace

bool Supported() noexcept { return platform::Cpu().aesNi; }

ZEL_TARGET_AES void Encrypt(const std::uint8_t key[16], const std::uint8_t* in, std::size_t length,
                            std::uint8_t* out) noexcept {
  Cipher<Enc>(key, in, length, out);
}

ZEL_TARGET_AES void Decrypt(const std::uint8_t key[16], const std::uint8_t* in, std::size_t length,
                            std::uint8_t* out) noexcept {
  Cipher<Dec>(key, in, length, out);
}

}  // namespace zel::aes128::ni

#else  // no AES-NI path in this build

namespace zel::aes128::ni {

bool Supported() noexcept { return false; }
void Encrypt(const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*) noexcept {}
void Decrypt(const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*) noexcept {}

}  // namespace zel::aes128::ni

#endif
