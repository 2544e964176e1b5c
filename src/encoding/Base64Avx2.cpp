// Vectorised Base64 after the well-known scheme of shuffles and multiplies: 24 bytes to 32
// characters per step, and back, with the alphabet check done by two nibble lookups. The
// functions carry their own target attribute, so the rest of the build stays baseline x86-64.
#include "encoding/Base64Avx2.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ZEL_PORTABLE_ONLY)

#include <immintrin.h>

#include <array>
#include <cstring>

#define ZEL_AVX2 __attribute__((target("avx2")))

namespace zel::base64::avx2 {
namespace {

// Spreads 24 input bytes (12 per lane: low lane offsets 0..11, high lane offsets 4..15) to
// 32 six-bit indices, one per byte, in output order.
ZEL_AVX2 inline __m256i SplitToIndices(__m256i in) {
  // Per 3 bytes b0 b1 b2 the 32-bit word [b1 b0 b2 b1]: its halves hold b0b1 and b1b2.
  const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                          5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14);
  in = _mm256_shuffle_epi8(in, spread);
  // Indices 0 and 2 moved down by multiply-high, 1 and 3 up by multiply-low.
  const __m256i t0 = _mm256_and_si256(in, _mm256_set1_epi32(0x0FC0FC00));
  const __m256i t1 = _mm256_mulhi_epu16(t0, _mm256_set1_epi32(0x04000040));
  const __m256i t2 = _mm256_and_si256(in, _mm256_set1_epi32(0x003F03F0));
  const __m256i t3 = _mm256_mullo_epi16(t2, _mm256_set1_epi32(0x01000010));
  return _mm256_or_si256(t1, t3);
}

// Index 0..63 to its character: one offset per range, found by a 16-entry lookup.
ZEL_AVX2 inline __m256i IndicesToAscii(__m256i idx) {
  const __m256i offsets = _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                           '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                                           'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                           '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  // 0..25 -> 13, 26..51 -> 0, 52..61 -> 1..10, 62 -> 11, 63 -> 12.
  __m256i key = _mm256_subs_epu8(idx, _mm256_set1_epi8(51));
  const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), idx);
  key = _mm256_or_si256(key, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
  return _mm256_add_epi8(idx, _mm256_shuffle_epi8(offsets, key));
}

ZEL_AVX2 inline __m256i Load24(const std::uint8_t* p) {
  // Bytes 0..15 to the low lane and 8..23 to the high one: exactly the 24 bytes are read.
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
}

ZEL_AVX2 inline void Store32(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// The first 24 bytes of `v`, nothing beyond.
ZEL_AVX2 inline void Store24(std::uint8_t* p, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(v, 1));
}

ZEL_AVX2 inline __m256i EncodeBlock(const std::uint8_t* p) { return IndicesToAscii(SplitToIndices(Load24(p))); }

// Non-zero bytes where the input byte is outside the alphabet. A byte is valid when the
// class bit of its high nibble is clear in the mask of its low nibble.
ZEL_AVX2 inline __m256i BadBytes(__m256i in) {
  const __m256i byLow = _mm256_setr_epi8(
      0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A,  //
      0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i byHigh = _mm256_setr_epi8(
      0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,  //
      0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i lo = _mm256_shuffle_epi8(byLow, _mm256_and_si256(in, nibble));
  const __m256i hi = _mm256_shuffle_epi8(byHigh, _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble));
  return _mm256_and_si256(lo, hi);
}

// Characters of validated text to their 6-bit values.
ZEL_AVX2 inline __m256i AsciiToValues(__m256i in) {
  // Offset by high nibble; "/" shares its nibble with "+" and is told apart by equality.
  const __m256i offsets = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                           0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i hiNibble = _mm256_and_si256(_mm256_srli_epi16(in, 4), _mm256_set1_epi8(0x0F));
  const __m256i isSlash = _mm256_cmpeq_epi8(in, _mm256_set1_epi8('/'));
  return _mm256_add_epi8(in, _mm256_shuffle_epi8(offsets, _mm256_add_epi8(hiNibble, isSlash)));
}

// 32 values to 24 bytes, packed at the start of the register.
ZEL_AVX2 inline __m256i PackValues(__m256i v) {
  // Pairs to 12 bits, then pairs of those to 24 bits per 32-bit word.
  const __m256i pairs = _mm256_maddubs_epi16(v, _mm256_set1_epi32(0x01400140));
  const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  const __m256i bytes =
      _mm256_shuffle_epi8(words, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                                  2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
}

// Outputs at least this long are written around the cache: they would only evict the input
// and the caller's working set, and writing them skips reading the lines first.
constexpr std::size_t kStreamingThreshold = 4u << 20;

}  // namespace

ZEL_AVX2 std::size_t EncodeBlocks(const std::uint8_t* in, std::size_t length, char* out) {
  std::size_t i = 0;
  const auto address = reinterpret_cast<std::uintptr_t>(out);
  if (length >= kStreamingThreshold && address % 4 == 0) {
    // Write a first block unaligned, then continue from the group whose text starts on a
    // 32-byte boundary with stores that bypass the cache.
    Store32(out, EncodeBlock(in));
    i = (32 - address % 32) % 32 / 4 * 3;
    for (; i + 24 <= length; i += 24) {
      _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i / 3 * 4), EncodeBlock(in + i));
    }
    _mm_sfence();
  }
  for (; i + 48 <= length; i += 48) {
    const __m256i a = EncodeBlock(in + i);
    const __m256i b = EncodeBlock(in + i + 24);
    Store32(out + i / 3 * 4, a);
    Store32(out + i / 3 * 4 + 32, b);
  }
  for (; i + 24 <= length; i += 24) Store32(out + i / 3 * 4, EncodeBlock(in + i));
  const std::size_t end = i + (length - i) / 3 * 3;  // behind the last whole group
  // One more block ending at the last whole group, overlapping characters already written
  // with the same values. Inputs shorter than a block are left to the portable code.
  if (end == i || end < 24) return i;
  Store32(out + (end - 24) / 3 * 4, EncodeBlock(in + end - 24));
  return end;
}

ZEL_AVX2 bool AllInAlphabet(const std::uint8_t* in, std::size_t length) {
  __m256i bad = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 64 <= length; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 32));
    bad = _mm256_or_si256(bad, _mm256_or_si256(BadBytes(a), BadBytes(b)));
  }
  if (i + 32 <= length) {
    bad = _mm256_or_si256(bad, BadBytes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i))));
    i += 32;
  }
  if (i < length) {
    // The last 32 bytes again, overlapping what was checked, when the text is long enough;
    // a short text goes through a zero-padded copy whose padding is cut from the result.
    if (length >= 32) {
      bad = _mm256_or_si256(bad, BadBytes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + length - 32))));
    } else {
      alignas(32) std::uint8_t tail[32] = {};
      const std::size_t n = length - i;
      for (std::size_t k = 0; k < n; ++k) tail[k] = in[i + k];
      // A zero byte is outside the alphabet, so only the first n lanes may count.
      const __m256i lane = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                            21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
      const __m256i used = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(n)), lane);
      bad = _mm256_or_si256(
          bad, _mm256_and_si256(used, BadBytes(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)))));
    }
  }
  return _mm256_testz_si256(bad, bad) != 0;
}

namespace {

// 32 validated characters from group `g` on to 24 bytes at the start of the register.
ZEL_AVX2 inline __m256i DecodeBlockAt(const std::uint8_t* in, std::size_t g) {
  return PackValues(AsciiToValues(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * g))));
}

}  // namespace

ZEL_AVX2 std::size_t DecodeBlocks(const std::uint8_t* in, std::size_t groups, std::uint8_t* out, std::size_t outRoom) {
  if (groups < kBlockGroups) return 0;
  std::size_t g = 0;
  if (3 * groups >= kStreamingThreshold) {
    // From the first group whose bytes start on a 16-byte boundary, two blocks (48 bytes)
    // go out as three aligned stores that bypass the cache.
    const auto address = reinterpret_cast<std::uintptr_t>(out);
    std::size_t first = 0;
    while ((address + 3 * first) % 16 != 0) ++first;
    Store32(out, DecodeBlockAt(in, 0));
    Store32(out + 24, DecodeBlockAt(in, 8));
    for (g = first; g + 16 <= groups; g += 16) {
      const __m256i a = DecodeBlockAt(in, g), b = DecodeBlockAt(in, g + 8);
      const __m128i bLow = _mm256_castsi256_si128(b);
      auto* o = reinterpret_cast<__m128i*>(out + 3 * g);
      _mm_stream_si128(o, _mm256_castsi256_si128(a));
      _mm_stream_si128(o + 1, _mm_unpacklo_epi64(_mm256_extracti128_si256(a, 1), bLow));
      _mm_stream_si128(o + 2, _mm_alignr_epi8(_mm256_extracti128_si256(b, 1), bLow, 8));
    }
    _mm_sfence();
  }
  // A 32-byte store carries 24 bytes of result: the 8 behind must still be room.
  for (; g + 16 <= groups && 3 * g + 56 <= outRoom; g += 16) {
    const __m256i a = DecodeBlockAt(in, g), b = DecodeBlockAt(in, g + 8);
    Store32(out + 3 * g, a);
    Store32(out + 3 * g + 24, b);
  }
  for (; g + 8 <= groups && 3 * g + 32 <= outRoom; g += 8) Store32(out + 3 * g, DecodeBlockAt(in, g));
  for (; g + 8 <= groups; g += 8) Store24(out + 3 * g, DecodeBlockAt(in, g));
  // One more block ending at the last group, overlapping bytes already written.
  if (g != groups) Store24(out + 3 * (groups - 8), DecodeBlockAt(in, groups - 8));
  return groups;
}

namespace {

// For each set of kept bytes among eight (bit k for byte k): the shuffle that brings them
// to the front, and their count.
constexpr std::array<std::uint64_t, 256> kCompact8 = [] {
  std::array<std::uint64_t, 256> t{};
  for (unsigned m = 0; m < 256; ++m) {
    std::uint64_t v = ~std::uint64_t{0};  // lanes past the kept bytes become zero
    unsigned at = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if ((m >> k & 1) == 0) continue;
      v &= ~(std::uint64_t{0xFF} << (8 * at));
      v |= std::uint64_t{k} << (8 * at);
      ++at;
    }
    t[m] = v;
  }
  return t;
}();

constexpr std::array<std::uint8_t, 256> kCount8 = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned m = 0; m < 256; ++m)
    for (unsigned k = 0; k < 8; ++k) t[m] = static_cast<std::uint8_t>(t[m] + (m >> k & 1));
  return t;
}();

}  // namespace

ZEL_AVX2 std::size_t CompactAlphabet(const std::uint8_t* in, std::size_t length, std::uint8_t* out,
                                     std::size_t* consumed) {
  std::size_t i = 0, kept = 0;
  for (; i + 32 <= length; i += 32) {
    const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const auto keep =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(BadBytes(chars), _mm256_setzero_si256())));
    if (keep == 0xFFFFFFFFu) {
      Store32(out + kept, chars);
      kept += 32;
      continue;
    }
    // Eight bytes at a time through a shuffle; each store ends at most 8 bytes past where
    // its bytes were read, so it stays behind what is still to be read.
    for (unsigned q = 0; q < 4; ++q) {
      const unsigned m = keep >> (8 * q) & 0xFF;
      std::uint64_t eight, shuffle = kCompact8[m];
      std::memcpy(&eight, in + i + 8 * q, 8);
      const __m128i packed = _mm_shuffle_epi8(_mm_cvtsi64_si128(static_cast<long long>(eight)),
                                              _mm_cvtsi64_si128(static_cast<long long>(shuffle)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + kept), packed);
      kept += kCount8[m];
    }
  }
  *consumed = i;
  return kept;
}

}  // namespace zel::base64::avx2

#else

namespace zel::base64::avx2 {
// Never called: Avx2Supported() is false where these kernels are not built.
std::size_t EncodeBlocks(const std::uint8_t*, std::size_t, char*) { return 0; }
bool AllInAlphabet(const std::uint8_t*, std::size_t) { return false; }
std::size_t DecodeBlocks(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t) { return 0; }
std::size_t CompactAlphabet(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t* consumed) {
  *consumed = 0;
  return 0;
}
}  // namespace zel::base64::avx2

#endif
