#include "cipher/Aes128Vaes.h"

#include "platform/CpuFeatures.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ZEL_PORTABLE_ONLY)
#define ZEL_AES128_HAVE_VAES 1
#endif

#if defined(ZEL_AES128_HAVE_VAES)

#include <cstring>

#include "cipher/Aes128NiKeys.h"
#include "frame/SecureWipe.h"

// Each width in its own attribute set, so neither leaks into the rest of the build. The
// compiler ends these functions with vzeroupper before returning to SSE code.
#define ZEL_TARGET_VAES256 __attribute__((target("aes,sse4.1,avx,avx2,vaes")))
#define ZEL_TARGET_VAES256_INLINE __attribute__((target("aes,sse4.1,avx,avx2,vaes"), always_inline)) inline
#define ZEL_TARGET_VAES512 __attribute__((target("aes,sse4.1,avx,avx2,vaes,avx512f,avx512bw,avx512vl")))
#define ZEL_TARGET_VAES512_INLINE \
  __attribute__((target("aes,sse4.1,avx,avx2,vaes,avx512f,avx512bw,avx512vl"), always_inline)) inline

namespace zel::aes128::vaes {
namespace {

// Eight registers in flight (16 or 32 blocks): the AES rounds have a latency of about
// four cycles and two issue per cycle, so fewer would leave the units idle.
constexpr int kRegs = 8;

// 512 bits -----------------------------------------------------------------------------

struct Enc512 {
  ZEL_TARGET_VAES512_INLINE static void Expand(const std::uint8_t key[16], __m128i k[11]) {
    ni::ExpandEncryptionKeys(key, k);
  }
  ZEL_TARGET_VAES512_INLINE static __m512i Step(__m512i x, __m512i k) { return _mm512_aesenc_epi128(x, k); }
  ZEL_TARGET_VAES512_INLINE static __m512i Last(__m512i x, __m512i k) { return _mm512_aesenclast_epi128(x, k); }
};
struct Dec512 {
  ZEL_TARGET_VAES512_INLINE static void Expand(const std::uint8_t key[16], __m128i k[11]) {
    ni::ExpandDecryptionKeys(key, k);
  }
  ZEL_TARGET_VAES512_INLINE static __m512i Step(__m512i x, __m512i k) { return _mm512_aesdec_epi128(x, k); }
  ZEL_TARGET_VAES512_INLINE static __m512i Last(__m512i x, __m512i k) { return _mm512_aesdeclast_epi128(x, k); }
};

// The low `bytes` bytes of a 64-byte register (all of them from 64 on, none at 0 or below).
ZEL_TARGET_VAES512_INLINE __mmask64 ByteMask(std::ptrdiff_t bytes) {
  if (bytes >= 64) return ~0ULL;
  if (bytes <= 0) return 0;
  return (1ULL << bytes) - 1;
}

// N registers of 4 blocks. Masked, it reads `inBytes` and zero-fills the rest (which is the
// zero completion of a partial last block) and writes `outBytes`, never touching more.
template <class Op, int N, bool kMasked>
ZEL_TARGET_VAES512_INLINE void Group512(const __m512i k[11], const std::uint8_t* in, std::uint8_t* out,
                                        std::ptrdiff_t inBytes, std::ptrdiff_t outBytes) {
  __m512i x[N];
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) {
    const __m512i v =
        kMasked ? _mm512_maskz_loadu_epi8(ByteMask(inBytes - 64 * i), in + 64 * i) : _mm512_loadu_si512(in + 64 * i);
    x[i] = _mm512_xor_si512(v, k[0]);
  }
#pragma GCC unroll 9
  for (int r = 1; r < 10; ++r) {
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) x[i] = Op::Step(x[i], k[r]);
  }
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) {
    const __m512i y = Op::Last(x[i], k[10]);
    if (kMasked) {
      _mm512_mask_storeu_epi8(out + 64 * i, ByteMask(outBytes - 64 * i), y);
    } else {
      _mm512_storeu_si512(out + 64 * i, y);
    }
  }
}

template <class Op>
ZEL_TARGET_VAES512_INLINE void Run512(const __m128i k128[11], const std::uint8_t* in, std::size_t length,
                                      std::uint8_t* out) {
  __m512i k[11];
#pragma GCC unroll 11
  // The zero-masked form: GCC 12 warns about the undefined source of the plain broadcast.
  for (int r = 0; r < 11; ++r) k[r] = _mm512_maskz_broadcast_i32x4(0xFFFF, k128[r]);
  constexpr std::size_t kStride = 64 * kRegs;
  for (; length >= kStride; length -= kStride, in += kStride, out += kStride) {
    Group512<Op, kRegs, false>(k, in, out, 0, 0);
  }
  if (length == 0) return;
  // The rest, under byte masks, as few registers as it fills.
  const auto inBytes = static_cast<std::ptrdiff_t>(length);
  const auto outBytes = static_cast<std::ptrdiff_t>((length + 15) / 16 * 16);
  switch ((outBytes + 63) / 64) {
    case 1:
      Group512<Op, 1, true>(k, in, out, inBytes, outBytes);
      break;
    case 2:
      Group512<Op, 2, true>(k, in, out, inBytes, outBytes);
      break;
    case 3:
      Group512<Op, 3, true>(k, in, out, inBytes, outBytes);
      break;
    case 4:
      Group512<Op, 4, true>(k, in, out, inBytes, outBytes);
      break;
    case 5:
      Group512<Op, 5, true>(k, in, out, inBytes, outBytes);
      break;
    case 6:
      Group512<Op, 6, true>(k, in, out, inBytes, outBytes);
      break;
    case 7:
      Group512<Op, 7, true>(k, in, out, inBytes, outBytes);
      break;
    default:
      Group512<Op, 8, true>(k, in, out, inBytes, outBytes);
      break;
  }
}

// 256 bits -----------------------------------------------------------------------------

struct Enc256 {
  ZEL_TARGET_VAES256_INLINE static void Expand(const std::uint8_t key[16], __m128i k[11]) {
    ni::ExpandEncryptionKeys(key, k);
  }
  ZEL_TARGET_VAES256_INLINE static __m256i Step(__m256i x, __m256i k) { return _mm256_aesenc_epi128(x, k); }
  ZEL_TARGET_VAES256_INLINE static __m256i Last(__m256i x, __m256i k) { return _mm256_aesenclast_epi128(x, k); }
};
struct Dec256 {
  ZEL_TARGET_VAES256_INLINE static void Expand(const std::uint8_t key[16], __m128i k[11]) {
    ni::ExpandDecryptionKeys(key, k);
  }
  ZEL_TARGET_VAES256_INLINE static __m256i Step(__m256i x, __m256i k) { return _mm256_aesdec_epi128(x, k); }
  ZEL_TARGET_VAES256_INLINE static __m256i Last(__m256i x, __m256i k) { return _mm256_aesdeclast_epi128(x, k); }
};

// N registers of 2 blocks. The round keys are read from memory at each use: eight states
// and eleven keys do not fit the sixteen registers, and a spilled 256-bit value needs a
// 32-byte aligned stack slot that 64-bit Windows does not guarantee.
template <class Op, int N>
ZEL_TARGET_VAES256_INLINE void Group256(const __m128i k[11], const std::uint8_t* in, std::uint8_t* out) {
  __m256i x[N];
  const __m256i k0 = _mm256_broadcastsi128_si256(k[0]);
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) {
    x[i] = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in) + i), k0);
  }
#pragma GCC unroll 9
  for (int r = 1; r < 10; ++r) {
    const __m256i kr = _mm256_broadcastsi128_si256(k[r]);
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) x[i] = Op::Step(x[i], kr);
  }
  const __m256i k10 = _mm256_broadcastsi128_si256(k[10]);
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out) + i, Op::Last(x[i], k10));
  }
}

template <class Op>
ZEL_TARGET_VAES256_INLINE void Run256(const __m128i k[11], const std::uint8_t* in, std::size_t length,
                                      std::uint8_t* out) {
  constexpr std::size_t kStride = 32 * kRegs;
  for (; length >= kStride; length -= kStride, in += kStride, out += kStride) {
    Group256<Op, kRegs>(k, in, out);
  }
  if (length == 0) return;
  // AVX2 has no byte masks: the rest goes through a zero-filled buffer, which also
  // completes a partial last block.
  std::uint8_t block[kStride] = {};
  std::memcpy(block, in, length);
  const std::size_t outBytes = (length + 15) / 16 * 16;
  switch ((outBytes + 31) / 32) {
    case 1:
      Group256<Op, 1>(k, block, block);
      break;
    case 2:
      Group256<Op, 2>(k, block, block);
      break;
    case 3:
      Group256<Op, 3>(k, block, block);
      break;
    case 4:
      Group256<Op, 4>(k, block, block);
      break;
    case 5:
      Group256<Op, 5>(k, block, block);
      break;
    case 6:
      Group256<Op, 6>(k, block, block);
      break;
    case 7:
      Group256<Op, 7>(k, block, block);
      break;
    default:
      Group256<Op, 8>(k, block, block);
      break;
  }
  std::memcpy(out, block, outBytes);
  frame::SecureWipe(block, sizeof block);
}

// The key schedule is expanded on 128-bit registers (AESKEYGENASSIST has no wider form) and
// broadcast to every lane, in the function that runs the rounds: on 64-bit Windows, xmm6
// to xmm15 are the caller's, and a function called while they still hold round keys saves
// them, keys and all, in a frame that no wipe reaches.
template <class Op>
ZEL_TARGET_VAES512 void Cipher512(const std::uint8_t key[16], const std::uint8_t* in, std::size_t length,
                                  std::uint8_t* out) {
  __m128i k[11];
  Op::Expand(key, k);
  Run512<Op>(ni::Opaque(k), in, length, out);
  frame::SecureWipe(k, sizeof k);
}

template <class Op>
ZEL_TARGET_VAES256 void Cipher256(const std::uint8_t key[16], const std::uint8_t* in, std::size_t length,
                                  std::uint8_t* out) {
  __m128i k[11];
  Op::Expand(key, k);
  Run256<Op>(ni::Opaque(k), in, length, out);
  frame::SecureWipe(k, sizeof k);
}

// One direction at the width asked for.
template <class Op512, class Op256>
void Cipher(Width width, const std::uint8_t key[16], const std::uint8_t* in, std::size_t length, std::uint8_t* out) {
  if (width == Width::k512) {
    Cipher512<Op512>(key, in, length, out);
  } else {
    Cipher256<Op256>(key, in, length, out);
  }
}

// The chained decryptions ------------------------------------------------------------------
// out[i] = Cipher(src[i]) ^ mix[i]: for CBC src is the ciphertext block and mix the one
// before it, for CFB the other way round. The block before the first comes from `carry`
// (its top lane); every load of a group comes before its first store, so `in` may equal
// `out`. The caller keeps the last input block as the next chaining value.

ZEL_TARGET_AES_INLINE const __m128i* Schedule(const RoundKeys& keys) {
  return ni::Opaque(reinterpret_cast<const __m128i*>(keys.bytes));
}

// The blocks one place back from register i: the last of the one before, three of this one.
ZEL_TARGET_VAES512_INLINE __m512i Before512(const __m512i* cur, __m512i carry, int i) {
  // The zero-masked form, as for the broadcasts: GCC 12 warns about the plain one.
  return _mm512_maskz_alignr_epi64(0xFF, cur[i], i == 0 ? carry : cur[i - 1], 6);
}

// N registers of 4 blocks, all in registers (32 of them): the inputs, the states, the keys.
// Masked, it reads and writes `bytes` (whole blocks) and zero-fills the rest.
template <class Op, bool kCfb, int N, bool kMasked>
ZEL_TARGET_VAES512_INLINE void ChainGroup512(const __m512i k[11], __m512i& carry, const std::uint8_t* in,
                                             std::uint8_t* out, std::ptrdiff_t bytes) {
  __m512i cur[N], x[N];
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) {
    cur[i] = kMasked ? _mm512_maskz_loadu_epi8(ByteMask(bytes - 64 * i), in + 64 * i) : _mm512_loadu_si512(in + 64 * i);
  }
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) x[i] = _mm512_xor_si512(kCfb ? Before512(cur, carry, i) : cur[i], k[0]);
#pragma GCC unroll 9
  for (int r = 1; r < 10; ++r) {
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) x[i] = Op::Step(x[i], k[r]);
  }
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) {
    const __m512i y = Op::Last(x[i], _mm512_xor_si512(k[10], kCfb ? cur[i] : Before512(cur, carry, i)));
    if (kMasked) {
      _mm512_mask_storeu_epi8(out + 64 * i, ByteMask(bytes - 64 * i), y);
    } else {
      _mm512_storeu_si512(out + 64 * i, y);
    }
  }
  carry = cur[N - 1];
}

template <class Op, bool kCfb>
ZEL_TARGET_VAES512 void ChainRun512(const RoundKeys& keys, std::uint8_t chain[16], const std::uint8_t* in,
                                    std::uint8_t* out, std::size_t blocks) {
  const __m128i* k128 = Schedule(keys);
  __m512i k[11];
#pragma GCC unroll 11
  for (int r = 0; r < 11; ++r) k[r] = _mm512_maskz_broadcast_i32x4(0xFFFF, k128[r]);
  const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * (blocks - 1)));
  __m512i carry = _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain)));
  constexpr std::size_t kStride = 64 * kRegs;
  std::size_t length = 16 * blocks;
  for (; length >= kStride; length -= kStride, in += kStride, out += kStride) {
    ChainGroup512<Op, kCfb, kRegs, false>(k, carry, in, out, 0);
  }
  if (length != 0) {
    const auto bytes = static_cast<std::ptrdiff_t>(length);
    switch ((bytes + 63) / 64) {
      case 1:
        ChainGroup512<Op, kCfb, 1, true>(k, carry, in, out, bytes);
        break;
      case 2:
        ChainGroup512<Op, kCfb, 2, true>(k, carry, in, out, bytes);
        break;
      case 3:
        ChainGroup512<Op, kCfb, 3, true>(k, carry, in, out, bytes);
        break;
      case 4:
        ChainGroup512<Op, kCfb, 4, true>(k, carry, in, out, bytes);
        break;
      case 5:
        ChainGroup512<Op, kCfb, 5, true>(k, carry, in, out, bytes);
        break;
      case 6:
        ChainGroup512<Op, kCfb, 6, true>(k, carry, in, out, bytes);
        break;
      case 7:
        ChainGroup512<Op, kCfb, 7, true>(k, carry, in, out, bytes);
        break;
      default:
        ChainGroup512<Op, kCfb, 8, true>(k, carry, in, out, bytes);
        break;
    }
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), last);
}

// N registers of 2 blocks; with sixteen registers only, the keys and the blocks one place
// back are read from memory at each use (see Group256).
ZEL_TARGET_VAES256_INLINE __m256i Load256(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
ZEL_TARGET_VAES256_INLINE __m256i Before256(__m256i carry, const std::uint8_t* in, int i) {
  return i == 0 ? _mm256_permute2x128_si256(carry, Load256(in), 0x21) : Load256(in + 32 * i - 16);
}

template <class Op, bool kCfb, int N>
ZEL_TARGET_VAES256_INLINE void ChainGroup256(const __m128i k[11], __m256i& carry, const std::uint8_t* in,
                                             std::uint8_t* out) {
  __m256i x[N];
  const __m256i k0 = _mm256_broadcastsi128_si256(k[0]);
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) x[i] = _mm256_xor_si256(kCfb ? Before256(carry, in, i) : Load256(in + 32 * i), k0);
#pragma GCC unroll 9
  for (int r = 1; r < 10; ++r) {
    const __m256i kr = _mm256_broadcastsi128_si256(k[r]);
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) x[i] = Op::Step(x[i], kr);
  }
  const __m256i next = Load256(in + 32 * (N - 1));
  const __m256i k10 = _mm256_broadcastsi128_si256(k[10]);
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i)
    x[i] = Op::Last(x[i], _mm256_xor_si256(k10, kCfb ? Load256(in + 32 * i) : Before256(carry, in, i)));
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out) + i, x[i]);
  carry = next;
}

template <class Op, bool kCfb>
ZEL_TARGET_VAES256 void ChainRun256(const RoundKeys& keys, std::uint8_t chain[16], const std::uint8_t* in,
                                    std::uint8_t* out, std::size_t blocks) {
  const __m128i* k = Schedule(keys);
  const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * (blocks - 1)));
  __m256i carry = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chain)));
  constexpr std::size_t kStride = 32 * kRegs;
  std::size_t length = 16 * blocks;
  for (; length >= kStride; length -= kStride, in += kStride, out += kStride) {
    ChainGroup256<Op, kCfb, kRegs>(k, carry, in, out);
  }
  if (length != 0) {
    // As in Run256: the rest through a zero-filled buffer.
    std::uint8_t block[kStride] = {};
    std::memcpy(block, in, length);
    switch ((length + 31) / 32) {
      case 1:
        ChainGroup256<Op, kCfb, 1>(k, carry, block, block);
        break;
      case 2:
        ChainGroup256<Op, kCfb, 2>(k, carry, block, block);
        break;
      case 3:
        ChainGroup256<Op, kCfb, 3>(k, carry, block, block);
        break;
      case 4:
        ChainGroup256<Op, kCfb, 4>(k, carry, block, block);
        break;
      case 5:
        ChainGroup256<Op, kCfb, 5>(k, carry, block, block);
        break;
      case 6:
        ChainGroup256<Op, kCfb, 6>(k, carry, block, block);
        break;
      case 7:
        ChainGroup256<Op, kCfb, 7>(k, carry, block, block);
        break;
      default:
        ChainGroup256<Op, kCfb, 8>(k, carry, block, block);
        break;
    }
    std::memcpy(out, block, length);
    frame::SecureWipe(block, sizeof block);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), last);
}

template <class Op512, class Op256, bool kCfb>
void ChainRun(Width width, const RoundKeys& keys, std::uint8_t chain[16], const std::uint8_t* in, std::uint8_t* out,
              std::size_t blocks) {
  if (blocks == 0) return;
  if (width == Width::k512) {
    ChainRun512<Op512, kCfb>(keys, chain, in, out, blocks);
  } else {
    ChainRun256<Op256, kCfb>(keys, chain, in, out, blocks);
  }
}

ZEL_TARGET_VAES512 void Blocks512(bool inverse, const RoundKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                                  std::size_t blocks) {
  if (inverse) {
    Run512<Dec512>(Schedule(keys), in, 16 * blocks, out);
  } else {
    Run512<Enc512>(Schedule(keys), in, 16 * blocks, out);
  }
}

ZEL_TARGET_VAES256 void Blocks256(bool inverse, const RoundKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                                  std::size_t blocks) {
  const __m128i* k = ni::Opaque(reinterpret_cast<const __m128i*>(keys.bytes));
  if (inverse) {
    Run256<Dec256>(k, in, 16 * blocks, out);
  } else {
    Run256<Enc256>(k, in, 16 * blocks, out);
  }
}

void Blocks(Width width, bool inverse, const RoundKeys& keys, const std::uint8_t* in, std::uint8_t* out,
            std::size_t blocks) {
  if (blocks == 0) return;
  if (width == Width::k512) {
    Blocks512(inverse, keys, in, out, blocks);
  } else {
    Blocks256(inverse, keys, in, out, blocks);
  }
}

}  // namespace

bool Supported(Width width) noexcept {
  const platform::CpuFeatures& cpu = platform::Cpu();
  return cpu.vaes && cpu.aesNi && cpu.avx2 && (width == Width::k256 || cpu.avx512);
}

void Encrypt(Width width, const std::uint8_t key[16], const std::uint8_t* in, std::size_t length,
             std::uint8_t* out) noexcept {
  Cipher<Enc512, Enc256>(width, key, in, length, out);
}

void Decrypt(Width width, const std::uint8_t key[16], const std::uint8_t* in, std::size_t length,
             std::uint8_t* out) noexcept {
  Cipher<Dec512, Dec256>(width, key, in, length, out);
}

void EncryptBlocks(Width width, const RoundKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t blocks) noexcept {
  Blocks(width, false, keys, in, out, blocks);
}

void DecryptBlocks(Width width, const RoundKeys& inverseKeys, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t blocks) noexcept {
  Blocks(width, true, inverseKeys, in, out, blocks);
}

void CbcDecrypt(Width width, const RoundKeys& inverseKeys, std::uint8_t chain[16], const std::uint8_t* in,
                std::uint8_t* out, std::size_t blocks) noexcept {
  ChainRun<Dec512, Dec256, false>(width, inverseKeys, chain, in, out, blocks);
}

void CfbDecrypt(Width width, const RoundKeys& keys, std::uint8_t chain[16], const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks) noexcept {
  ChainRun<Enc512, Enc256, true>(width, keys, chain, in, out, blocks);
}

}  // namespace zel::aes128::vaes

#else  // no VAES path in this build

namespace zel::aes128::vaes {

bool Supported(Width) noexcept { return false; }
void Encrypt(Width, const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*) noexcept {}
void Decrypt(Width, const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*) noexcept {}
void EncryptBlocks(Width, const RoundKeys&, const std::uint8_t*, std::uint8_t*, std::size_t) noexcept {}
void DecryptBlocks(Width, const RoundKeys&, const std::uint8_t*, std::uint8_t*, std::size_t) noexcept {}
void CbcDecrypt(Width, const RoundKeys&, std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t) noexcept {}
void CfbDecrypt(Width, const RoundKeys&, std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t) noexcept {}

}  // namespace zel::aes128::vaes

#endif
