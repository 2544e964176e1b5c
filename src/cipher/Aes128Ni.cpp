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

// Blocks in flight: eight cover the latency (four cycles, two rounds issued per cycle);
// twelve measured 3-5% faster on Zen 5 and still fit the sixteen registers with a key. A
// rest of eight or more goes as eight: the odd widths between spilled states to the stack.
// On 64-bit Windows, where xmm6 to xmm15 are the caller's, the chained engine stays at
// the eight that the stack hygiene tests verified there.
#if defined(_WIN32)
constexpr std::size_t kLanes = 8;
#else
constexpr std::size_t kLanes = 12;
#endif
constexpr std::size_t kRestLanes = 8;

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

template <class Op, std::size_t N>
ZEL_TARGET_AES_INLINE void Lanes(const __m128i k[11], const std::uint8_t* in, std::uint8_t* out) {
  __m128i x[N];
#pragma GCC unroll 12
  for (std::size_t i = 0; i < N; ++i)
    x[i] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + i), k[0]);
#pragma GCC unroll 9
  for (int r = 1; r < 10; ++r) {
#pragma GCC unroll 12
    for (std::size_t i = 0; i < N; ++i) x[i] = Op::Step(x[i], k[r]);
  }
#pragma GCC unroll 12
  for (std::size_t i = 0; i < N; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i, Op::Last(x[i], k[10]));
}

// CZelAES128's whole buffers keep the eight-lane loop they were verified with: on 64-bit
// Windows a wider or restructured loop left the key in stack slots no wipe reaches.
template <class Op>
ZEL_TARGET_AES void Run(const __m128i k[11], const std::uint8_t* in, std::size_t length, std::uint8_t* out) {
  constexpr std::size_t kBufferLanes = 8;
  std::size_t blocks = length / 16;
  while (blocks >= kBufferLanes) {
    __m128i x[kBufferLanes];
#pragma GCC unroll 8
    for (std::size_t i = 0; i < kBufferLanes; ++i) {
      x[i] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + i), k[0]);
    }
#pragma GCC unroll 9
    for (int r = 1; r < 10; ++r) {
#pragma GCC unroll 8
      for (std::size_t i = 0; i < kBufferLanes; ++i) x[i] = Op::Step(x[i], k[r]);
    }
#pragma GCC unroll 8
    for (std::size_t i = 0; i < kBufferLanes; ++i) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i, Op::Last(x[i], k[10]));
    }
    in += 16 * kBufferLanes;
    out += 16 * kBufferLanes;
    blocks -= kBufferLanes;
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

// The chained modes ------------------------------------------------------------------------

// The chained engine's ECB: whole blocks from a schedule kept in its object, twelve in
// flight (eight on Windows, see kLanes).
template <class Op>
ZEL_TARGET_AES void RunBlocks(const __m128i k[11], const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) {
  for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes) Lanes<Op, kLanes>(k, in, out);
  if (blocks >= kRestLanes) {
    Lanes<Op, kRestLanes>(k, in, out);
    blocks -= kRestLanes;
    in += 16 * kRestLanes;
    out += 16 * kRestLanes;
  }
  for (; blocks > 0; --blocks, in += 16, out += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), OneBlock<Op>(x, k));
  }
}

ZEL_TARGET_AES_INLINE const __m128i* Keys(const RoundKeys& keys) {
  return Opaque(reinterpret_cast<const __m128i*>(keys.bytes));
}
ZEL_TARGET_AES_INLINE __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
ZEL_TARGET_AES_INLINE void Store(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The round keys of a serial loop as values: eleven keys, the state and two temporaries fit
// the sixteen registers, so none is reloaded per block nor spilled to a slot of the
// compiler's that no wipe reaches.
struct SerialKeys {
  __m128i k[11];
  __m128i lastFirst;  // k[10] ^ k[0]: the last round and the next block's first in one key
};

ZEL_TARGET_AES_INLINE SerialKeys LoadSerial(const RoundKeys& keys) {
  const __m128i* kp = Keys(keys);
  SerialKeys s;
#pragma GCC unroll 11
  for (int r = 0; r < 11; ++r) s.k[r] = _mm_load_si128(kp + r);
  s.lastFirst = _mm_xor_si128(s.k[10], s.k[0]);
  return s;
}

// Rounds 1 to 9 of one block whose first key is already added.
ZEL_TARGET_AES_INLINE __m128i NineRounds(__m128i x, const SerialKeys& s) {
#pragma GCC unroll 9
  for (int r = 1; r < 10; ++r) x = _mm_aesenc_si128(x, s.k[r]);
  return x;
}

// The chained decryptions, N blocks: out[i] = Cipher(src[i]) ^ mix[i], where for CBC src
// is the ciphertext block and mix the one before it, and for CFB the other way round. The
// block before the first is `carry`; the last input block is returned as the next carry.
// Every load comes before the first store, so `in` may equal `out`.
// The block one place back from block i (no lambda: it would not inherit the target).
ZEL_TARGET_AES_INLINE __m128i Before(__m128i carry, const std::uint8_t* in, int i) {
  return i == 0 ? carry : Load(in + 16 * (i - 1));
}

template <class Op, bool kCfb, int N>
ZEL_TARGET_AES_INLINE __m128i ChainGroup(const __m128i* k, __m128i carry, const std::uint8_t* in, std::uint8_t* out) {
  __m128i x[N];
#pragma GCC unroll 12
  for (int i = 0; i < N; ++i) x[i] = _mm_xor_si128(kCfb ? Before(carry, in, i) : Load(in + 16 * i), k[0]);
#pragma GCC unroll 9
  for (int r = 1; r < 10; ++r) {
#pragma GCC unroll 12
    for (int i = 0; i < N; ++i) x[i] = Op::Step(x[i], k[r]);
  }
  const __m128i next = Load(in + 16 * (N - 1));
  // The xor of the mode folded into the last round key.
#pragma GCC unroll 12
  for (int i = 0; i < N; ++i)
    x[i] = Op::Last(x[i], _mm_xor_si128(k[10], kCfb ? Load(in + 16 * i) : Before(carry, in, i)));
#pragma GCC unroll 12
  for (int i = 0; i < N; ++i) Store(out + 16 * i, x[i]);
  return next;
}

template <class Op, bool kCfb>
ZEL_TARGET_AES_INLINE void ChainRun(const RoundKeys& keys, std::uint8_t chain[16], const std::uint8_t* in,
                                    std::uint8_t* out, std::size_t blocks) {
  if (blocks == 0) return;
  platform::ClearUpperVectorState();
  const __m128i* k = Keys(keys);
  const __m128i last = Load(in + 16 * (blocks - 1));
  __m128i carry = Load(chain);
  for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
    carry = ChainGroup<Op, kCfb, kLanes>(k, carry, in, out);
  }
  if (blocks >= kRestLanes) {
    carry = ChainGroup<Op, kCfb, kRestLanes>(k, carry, in, out);
    blocks -= kRestLanes;
    in += 16 * kRestLanes;
    out += 16 * kRestLanes;
  }
  switch (blocks) {
    case 1:
      ChainGroup<Op, kCfb, 1>(k, carry, in, out);
      break;
    case 2:
      ChainGroup<Op, kCfb, 2>(k, carry, in, out);
      break;
    case 3:
      ChainGroup<Op, kCfb, 3>(k, carry, in, out);
      break;
    case 4:
      ChainGroup<Op, kCfb, 4>(k, carry, in, out);
      break;
    case 5:
      ChainGroup<Op, kCfb, 5>(k, carry, in, out);
      break;
    case 6:
      ChainGroup<Op, kCfb, 6>(k, carry, in, out);
      break;
    case 7:
      ChainGroup<Op, kCfb, 7>(k, carry, in, out);
      break;
    default:
      break;
  }
  Store(chain, last);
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

ZEL_TARGET_AES void ExpandKeys(const std::uint8_t key[16], bool inverse, RoundKeys& keys) noexcept {
  platform::ClearUpperVectorState();
  __m128i k[11];
  if (inverse) {
    ExpandDecryptionKeys(key, k);
  } else {
    ExpandEncryptionKeys(key, k);
  }
  for (int r = 0; r < 11; ++r) _mm_store_si128(reinterpret_cast<__m128i*>(keys.bytes[r]), k[r]);
  frame::SecureWipe(k, sizeof k);
}

ZEL_TARGET_AES void EncryptBlocks(const RoundKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                                  std::size_t blocks) noexcept {
  platform::ClearUpperVectorState();
  RunBlocks<Enc>(Keys(keys), in, blocks, out);
}

ZEL_TARGET_AES void DecryptBlocks(const RoundKeys& inverseKeys, const std::uint8_t* in, std::uint8_t* out,
                                  std::size_t blocks) noexcept {
  platform::ClearUpperVectorState();
  RunBlocks<Dec>(Keys(inverseKeys), in, blocks, out);
}

// c[i] = E(c[i-1] ^ p[i]). The last round's key carries the next plaintext block and the
// first round key, so the chain from block to block is the ten AES rounds and nothing else.
ZEL_TARGET_AES void CbcEncrypt(const RoundKeys& keys, std::uint8_t chain[16], const std::uint8_t* in, std::uint8_t* out,
                               std::size_t blocks) noexcept {
  if (blocks == 0) return;
  platform::ClearUpperVectorState();
  const SerialKeys s = LoadSerial(keys);
  __m128i x = _mm_xor_si128(_mm_xor_si128(Load(chain), Load(in)), s.k[0]);
  for (std::size_t i = 1; i < blocks; ++i) {
    x = NineRounds(x, s);
    const __m128i q = _mm_xor_si128(Load(in + 16 * i), s.k[0]);
    x = _mm_aesenclast_si128(x, _mm_xor_si128(q, s.k[10]));  // c[i-1] ^ p[i] ^ k[0]
    Store(out + 16 * (i - 1), _mm_xor_si128(x, q));
  }
  const __m128i c = _mm_aesenclast_si128(NineRounds(x, s), s.k[10]);
  Store(out + 16 * (blocks - 1), c);
  Store(chain, c);
}

// c[i] = E(c[i-1]) ^ p[i], the plaintext folded into the last round key likewise.
ZEL_TARGET_AES void CfbEncrypt(const RoundKeys& keys, std::uint8_t chain[16], const std::uint8_t* in, std::uint8_t* out,
                               std::size_t blocks) noexcept {
  if (blocks == 0) return;
  platform::ClearUpperVectorState();
  const SerialKeys s = LoadSerial(keys);
  __m128i x = _mm_xor_si128(Load(chain), s.k[0]);
  for (std::size_t i = 0; i < blocks; ++i) {
    x = NineRounds(x, s);
    x = _mm_aesenclast_si128(x, _mm_xor_si128(Load(in + 16 * i), s.lastFirst));  // c[i] ^ k[0]
    Store(out + 16 * i, _mm_xor_si128(x, s.k[0]));
  }
  Store(chain, _mm_xor_si128(x, s.k[0]));
}

// o[i] = E(o[i-1]), out[i] = in[i] ^ o[i]: the keystream on the same ten-round chain.
ZEL_TARGET_AES void Ofb(const RoundKeys& keys, std::uint8_t chain[16], const std::uint8_t* in, std::uint8_t* out,
                        std::size_t blocks) noexcept {
  if (blocks == 0) return;
  platform::ClearUpperVectorState();
  const SerialKeys s = LoadSerial(keys);
  __m128i x = _mm_xor_si128(Load(chain), s.k[0]);
  for (std::size_t i = 0; i < blocks; ++i) {
    x = _mm_aesenclast_si128(NineRounds(x, s), s.lastFirst);  // o[i] ^ k[0]
    Store(out + 16 * i, _mm_xor_si128(x, _mm_xor_si128(Load(in + 16 * i), s.k[0])));
  }
  Store(chain, _mm_xor_si128(x, s.k[0]));
}

ZEL_TARGET_AES void CbcDecrypt(const RoundKeys& inverseKeys, std::uint8_t chain[16], const std::uint8_t* in,
                               std::uint8_t* out, std::size_t blocks) noexcept {
  ChainRun<Dec, false>(inverseKeys, chain, in, out, blocks);
}

ZEL_TARGET_AES void CfbDecrypt(const RoundKeys& keys, std::uint8_t chain[16], const std::uint8_t* in, std::uint8_t* out,
                               std::size_t blocks) noexcept {
  ChainRun<Enc, true>(keys, chain, in, out, blocks);
}

}  // namespace zel::aes128::ni

#else  // no AES-NI path in this build

namespace zel::aes128::ni {

bool Supported() noexcept { return false; }
void Encrypt(const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*) noexcept {}
void Decrypt(const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*) noexcept {}
void ExpandKeys(const std::uint8_t*, bool, RoundKeys&) noexcept {}
void EncryptBlocks(const RoundKeys&, const std::uint8_t*, std::uint8_t*, std::size_t) noexcept {}
void DecryptBlocks(const RoundKeys&, const std::uint8_t*, std::uint8_t*, std::size_t) noexcept {}
void CbcEncrypt(const RoundKeys&, std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t) noexcept {}
void CfbEncrypt(const RoundKeys&, std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t) noexcept {}
void Ofb(const RoundKeys&, std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t) noexcept {}
void CbcDecrypt(const RoundKeys&, std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t) noexcept {}
void CfbDecrypt(const RoundKeys&, std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t) noexcept {}

}  // namespace zel::aes128::ni

#endif
