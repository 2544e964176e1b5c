// Base64 with AVX-512 VBMI. Encoding spreads each 3-byte group over a 32-bit word with one
// byte permute, cuts out the four 6-bit fields with a multishift and looks the characters up
// in a 64-byte permute. Decoding looks up all 128 ASCII values in one two-table permute
// (a character outside the alphabet keeps its top bit), packs with two multiply-adds and
// gathers the 48 bytes with a last permute. Ends go through masked loads and stores, so no
// byte is read or written outside the buffers. The functions carry their own target
// attribute; the rest of the build stays baseline x86-64.
#include "encoding/Base64Avx512.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ZEL_PORTABLE_ONLY)

// GCC 12's AVX-512 intrinsics fill unused lanes from a self-initialised "undefined"
// vector, which -Wmaybe-uninitialized reports at every use; the headers are not ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

#include <array>

#include "encoding/Base64Tables.h"

#define ZEL_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
#define ZEL_VBMI2 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt")))

namespace zel::base64::avx512 {
namespace {

// Byte k of group g of three to [b1 b0 b2 b1], the layout the multishift expects.
constexpr std::array<std::uint8_t, 64> kSpread = [] {
  std::array<std::uint8_t, 64> t{};
  for (unsigned g = 0; g < 16; ++g) {
    t[4 * g] = static_cast<std::uint8_t>(3 * g + 1);
    t[4 * g + 1] = static_cast<std::uint8_t>(3 * g);
    t[4 * g + 2] = static_cast<std::uint8_t>(3 * g + 2);
    t[4 * g + 3] = static_cast<std::uint8_t>(3 * g + 1);
  }
  return t;
}();

// The 24-bit value of each group, little-endian in its word, to three bytes in text order.
constexpr std::array<std::uint8_t, 64> kGather = [] {
  std::array<std::uint8_t, 64> t{};
  for (unsigned g = 0; g < 16; ++g) {
    t[3 * g] = static_cast<std::uint8_t>(4 * g + 2);
    t[3 * g + 1] = static_cast<std::uint8_t>(4 * g + 1);
    t[3 * g + 2] = static_cast<std::uint8_t>(4 * g);
  }
  return t;
}();

// Bit offsets of the four 6-bit fields in each [b1 b0 b2 b1] word, two words per lane.
constexpr long long kFieldShifts = 0x3036242a1016040a;

// Mask of the first n (at most 64) bytes.
inline __mmask64 FirstBytes(std::size_t n) { return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1; }

constexpr __mmask64 kMask48 = (__mmask64{1} << 48) - 1;

struct EncodeTables {
  __m512i spread, shifts, alphabet;
};

ZEL_VBMI inline EncodeTables LoadEncodeTables() {
  return {_mm512_loadu_si512(kSpread.data()), _mm512_set1_epi64(kFieldShifts), _mm512_loadu_si512(kAlphabet)};
}

// 48 bytes in the low part of `in` to their 64 characters.
ZEL_VBMI inline __m512i EncodeBlock(const EncodeTables& t, __m512i in) {
  const __m512i words = _mm512_permutexvar_epi8(t.spread, in);
  const __m512i indices = _mm512_multishift_epi64_epi8(t.shifts, words);
  return _mm512_permutexvar_epi8(indices, t.alphabet);  // only the low six bits of each index count
}

struct DecodeTables {
  __m512i low, high, gather;
};

ZEL_VBMI inline DecodeTables LoadDecodeTables() {
  // kDecodeValue's first 128 entries as two 64-byte tables; kInvalid has its top bit set.
  return {_mm512_loadu_si512(kDecodeValue.data()), _mm512_loadu_si512(kDecodeValue.data() + 64),
          _mm512_loadu_si512(kGather.data())};
}

// The 6-bit values of 64 characters; the top bit set where a character is outside the
// alphabet (ASCII ones through the table, the others keep their own top bit when OR-ed).
ZEL_VBMI inline __m512i Values(const DecodeTables& t, __m512i chars) {
  return _mm512_permutex2var_epi8(t.low, chars, t.high);
}

// 64 validated characters to 48 bytes at the start of the register.
ZEL_VBMI inline __m512i DecodeBlock(const DecodeTables& t, __m512i chars) {
  const __m512i v = Values(t, chars);
  const __m512i pairs = _mm512_maddubs_epi16(v, _mm512_set1_epi32(0x01400140));
  const __m512i words = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
  return _mm512_permutexvar_epi8(t.gather, words);
}

ZEL_VBMI inline __m512i Load64(const void* p) { return _mm512_loadu_si512(p); }

// Exactly the first 48 bytes of `v`.
ZEL_VBMI inline void Store48(std::uint8_t* p, __m512i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_castsi512_si256(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), _mm512_extracti32x4_epi32(v, 2));
}

// The same to a 16-byte aligned address, around the cache.
ZEL_VBMI inline void Stream48(std::uint8_t* p, __m512i v) {
  auto* o = reinterpret_cast<__m128i*>(p);
  _mm_stream_si128(o, _mm512_castsi512_si128(v));
  _mm_stream_si128(o + 1, _mm512_extracti32x4_epi32(v, 1));
  _mm_stream_si128(o + 2, _mm512_extracti32x4_epi32(v, 2));
}

// Groups [from, to), at most one block, through masked loads and stores.
ZEL_VBMI inline void DecodePartial(const DecodeTables& t, const std::uint8_t* in, std::uint8_t* out, std::size_t from,
                                   std::size_t to) {
  if (from == to) return;
  const __m512i chars = _mm512_maskz_loadu_epi8(FirstBytes(4 * (to - from)), in + 4 * from);
  _mm512_mask_storeu_epi8(out + 3 * from, FirstBytes(3 * (to - from)), DecodeBlock(t, chars));
}

// Outputs at least this long are written around the cache, as on the AVX2 path.
constexpr std::size_t kStreamingThreshold = 4u << 20;

}  // namespace

ZEL_VBMI std::size_t EncodeBlocks(const std::uint8_t* in, std::size_t length, char* out) {
  const EncodeTables t = LoadEncodeTables();
  const std::size_t whole = length / 3 * 3;
  std::size_t i = 0;
  const auto address = reinterpret_cast<std::uintptr_t>(out);
  if (length >= kStreamingThreshold && address % 4 == 0) {
    // A first block unaligned, then on from the group whose text starts on a 64-byte line.
    _mm512_storeu_si512(out, EncodeBlock(t, Load64(in)));
    i = (64 - address % 64) % 64 / 4 * 3;
    for (; i + 64 <= length; i += 48) {
      _mm512_stream_si512(reinterpret_cast<__m512i*>(out + i / 3 * 4), EncodeBlock(t, Load64(in + i)));
    }
    _mm_sfence();
  }
  // Full 64-byte loads while they stay inside the input; 48 of the bytes are used.
  for (; i + 112 <= length; i += 96) {
    const __m512i a = EncodeBlock(t, Load64(in + i));
    const __m512i b = EncodeBlock(t, Load64(in + i + 48));
    _mm512_storeu_si512(out + i / 3 * 4, a);
    _mm512_storeu_si512(out + i / 3 * 4 + 64, b);
  }
  for (; i + 64 <= length; i += 48) _mm512_storeu_si512(out + i / 3 * 4, EncodeBlock(t, Load64(in + i)));
  for (; i + 48 <= whole; i += 48)
    _mm512_storeu_si512(out + i / 3 * 4, EncodeBlock(t, _mm512_maskz_loadu_epi8(kMask48, in + i)));
  if (i < whole) {
    const std::size_t n = whole - i;  // below 48, a multiple of 3
    const __m512i chars = EncodeBlock(t, _mm512_maskz_loadu_epi8(FirstBytes(n), in + i));
    _mm512_mask_storeu_epi8(out + i / 3 * 4, FirstBytes(n / 3 * 4), chars);
  }
  return whole;
}

ZEL_VBMI bool AllInAlphabet(const std::uint8_t* in, std::size_t length) {
  const DecodeTables t = LoadDecodeTables();
  // Top bits of the looked-up values and of the characters, gathered with three-way ORs.
  __m512i bad = _mm512_setzero_si512(), bad2 = _mm512_setzero_si512();
  std::size_t i = 0;
  for (; i + 256 <= length; i += 256) {
    const __m512i a = Load64(in + i), b = Load64(in + i + 64), c = Load64(in + i + 128), d = Load64(in + i + 192);
    bad = _mm512_ternarylogic_epi32(bad, a, Values(t, a), 0xFE);
    bad2 = _mm512_ternarylogic_epi32(bad2, b, Values(t, b), 0xFE);
    bad = _mm512_ternarylogic_epi32(bad, c, Values(t, c), 0xFE);
    bad2 = _mm512_ternarylogic_epi32(bad2, d, Values(t, d), 0xFE);
  }
  for (; i + 64 <= length; i += 64) {
    const __m512i a = Load64(in + i);
    bad = _mm512_ternarylogic_epi32(bad, a, Values(t, a), 0xFE);
  }
  if (i < length) {
    // The bytes past the end are taken as "A", which is valid.
    const __m512i a = _mm512_mask_loadu_epi8(_mm512_set1_epi8('A'), FirstBytes(length - i), in + i);
    bad = _mm512_ternarylogic_epi32(bad, a, Values(t, a), 0xFE);
  }
  return _mm512_movepi8_mask(_mm512_or_si512(bad, bad2)) == 0;
}

ZEL_VBMI std::size_t DecodeBlocks(const std::uint8_t* in, std::size_t groups, std::uint8_t* out) {
  const DecodeTables t = LoadDecodeTables();
  const auto inAt = reinterpret_cast<std::uintptr_t>(in), outAt = reinterpret_cast<std::uintptr_t>(out);
  const bool apart = outAt + 3 * groups <= inAt || inAt + 4 * groups <= outAt;
  if (3 * groups >= kStreamingThreshold && apart) {
    // The whole text has just been read once for validation, so its end is still in the
    // cache while its start has gone: decoding from the end reads much of it from the cache.
    // Every store writes exactly its own bytes, so the order does not change the result.
    std::size_t first = 0;
    while ((outAt + 3 * first) % 16 != 0) ++first;  // below 16: the bytes start 16-aligned
    const std::size_t blocks = (groups - first) / kBlockGroups;
    const std::size_t end = first + blocks * kBlockGroups;
    DecodePartial(t, in, out, end, groups);
    for (std::size_t b = blocks; b-- > 0;) {
      const std::size_t g = first + b * kBlockGroups;
      Stream48(out + 3 * g, DecodeBlock(t, Load64(in + 4 * g)));
    }
    _mm_sfence();
    DecodePartial(t, in, out, 0, first);
    return groups;
  }
  std::size_t g = 0;
  for (; g + 2 * kBlockGroups <= groups; g += 2 * kBlockGroups) {
    const __m512i a = DecodeBlock(t, Load64(in + 4 * g)), b = DecodeBlock(t, Load64(in + 4 * g + 64));
    Store48(out + 3 * g, a);
    Store48(out + 3 * g + 48, b);
  }
  for (; g + kBlockGroups <= groups; g += kBlockGroups) Store48(out + 3 * g, DecodeBlock(t, Load64(in + 4 * g)));
  DecodePartial(t, in, out, g, groups);
  return groups;
}

ZEL_VBMI2 std::size_t CompactAlphabet(const std::uint8_t* in, std::size_t length, std::uint8_t* out) {
  const DecodeTables t = LoadDecodeTables();
  std::size_t i = 0, kept = 0;
  // The compress goes to a register and then out as one full store: its memory form is
  // microcoded on some cores. The store ends at most at out + i + 64, inside the output.
  // Two blocks per step, so that the two lookups and compresses overlap.
  for (; i + 128 <= length; i += 128) {
    const __m512i a = Load64(in + i), b = Load64(in + i + 64);
    const __mmask64 keepA = ~_mm512_movepi8_mask(_mm512_or_si512(a, Values(t, a)));
    const __mmask64 keepB = ~_mm512_movepi8_mask(_mm512_or_si512(b, Values(t, b)));
    const __m512i packedA = _mm512_maskz_compress_epi8(keepA, a), packedB = _mm512_maskz_compress_epi8(keepB, b);
    const auto countA = static_cast<std::size_t>(__builtin_popcountll(keepA));
    _mm512_storeu_si512(out + kept, packedA);
    _mm512_storeu_si512(out + kept + countA, packedB);
    kept += countA + static_cast<std::size_t>(__builtin_popcountll(keepB));
  }
  for (; i + 64 <= length; i += 64) {
    const __m512i chars = Load64(in + i);
    const __mmask64 keep = ~_mm512_movepi8_mask(_mm512_or_si512(chars, Values(t, chars)));
    _mm512_storeu_si512(out + kept, _mm512_maskz_compress_epi8(keep, chars));
    kept += static_cast<std::size_t>(__builtin_popcountll(keep));
  }
  if (i < length) {
    const __mmask64 present = FirstBytes(length - i);
    const __m512i chars = _mm512_maskz_loadu_epi8(present, in + i);
    const __mmask64 keep = ~_mm512_movepi8_mask(_mm512_or_si512(chars, Values(t, chars))) & present;
    const auto n = static_cast<std::size_t>(__builtin_popcountll(keep));
    _mm512_mask_storeu_epi8(out + kept, FirstBytes(n), _mm512_maskz_compress_epi8(keep, chars));
    kept += n;
  }
  return kept;
}

}  // namespace zel::base64::avx512

#else

namespace zel::base64::avx512 {
// Never called: the VBMI path is never selected where these kernels are not built.
std::size_t EncodeBlocks(const std::uint8_t*, std::size_t, char*) { return 0; }
bool AllInAlphabet(const std::uint8_t*, std::size_t) { return false; }
std::size_t DecodeBlocks(const std::uint8_t*, std::size_t, std::uint8_t*) { return 0; }
std::size_t CompactAlphabet(const std::uint8_t*, std::size_t, std::uint8_t*) { return 0; }
}  // namespace zel::base64::avx512

#endif
