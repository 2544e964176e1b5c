#include "digest/Md5.h"

namespace zel::digest {
namespace {

// The round functions are written so that only the last one or two operations wait for
// `b`, the word the previous step produced: that chain bounds the speed of MD5. The
// message word and constant are added first, off that chain. In G the two terms have no
// bit in common, so their OR is a sum and each can be added on its own.
#define ZEL_MD5_F(a, b, c, d, x, k, s) \
  a += (x) + (k);                      \
  a += (d) ^ ((b) & ((c) ^ (d)));      \
  a = Rotl(a, s) + (b);
#define ZEL_MD5_G(a, b, c, d, x, k, s) \
  a += (x) + (k);                      \
  a += (c) & ~(d);                     \
  a += (b) & (d);                      \
  a = Rotl(a, s) + (b);
#define ZEL_MD5_H(a, b, c, d, x, k, s) \
  a += (x) + (k);                      \
  a += (b) ^ ((c) ^ (d));              \
  a = Rotl(a, s) + (b);
#define ZEL_MD5_I(a, b, c, d, x, k, s) \
  a += (x) + (k);                      \
  a += (c) ^ ((b) | ~(d));             \
  a = Rotl(a, s) + (b);

}  // namespace

// The feed-forward at the end of each block has the shape of SHA-1's: shared through an
// array of words, it keeps the words in memory between blocks, 8 % slower (paired runs).
// Kept whole: the 64 steps unrolled, in RFC 1321's order.
void Md5Blocks(std::uint32_t state[4], const unsigned char* p, std::size_t count) noexcept {
  constexpr auto kOrder = ByteOrder::kLittleEndian;
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; count != 0; --count, p += kBlockSize) {
    const std::uint32_t x0 = LoadWord<kOrder>(p), x1 = LoadWord<kOrder>(p + 4), x2 = LoadWord<kOrder>(p + 8),
                        x3 = LoadWord<kOrder>(p + 12), x4 = LoadWord<kOrder>(p + 16), x5 = LoadWord<kOrder>(p + 20),
                        x6 = LoadWord<kOrder>(p + 24), x7 = LoadWord<kOrder>(p + 28), x8 = LoadWord<kOrder>(p + 32),
                        x9 = LoadWord<kOrder>(p + 36), x10 = LoadWord<kOrder>(p + 40), x11 = LoadWord<kOrder>(p + 44),
                        x12 = LoadWord<kOrder>(p + 48), x13 = LoadWord<kOrder>(p + 52), x14 = LoadWord<kOrder>(p + 56),
                        x15 = LoadWord<kOrder>(p + 60);
    const std::uint32_t aa = a, bb = b, cc = c, dd = d;

    ZEL_MD5_F(a, b, c, d, x0, 0xd76aa478u, 7)
    ZEL_MD5_F(d, a, b, c, x1, 0xe8c7b756u, 12)
    ZEL_MD5_F(c, d, a, b, x2, 0x242070dbu, 17)
    ZEL_MD5_F(b, c, d, a, x3, 0xc1bdceeeu, 22)
    ZEL_MD5_F(a, b, c, d, x4, 0xf57c0fafu, 7)
    ZEL_MD5_F(d, a, b, c, x5, 0x4787c62au, 12)
    ZEL_MD5_F(c, d, a, b, x6, 0xa8304613u, 17)
    ZEL_MD5_F(b, c, d, a, x7, 0xfd469501u, 22)
    ZEL_MD5_F(a, b, c, d, x8, 0x698098d8u, 7)
    ZEL_MD5_F(d, a, b, c, x9, 0x8b44f7afu, 12)
    ZEL_MD5_F(c, d, a, b, x10, 0xffff5bb1u, 17)
    ZEL_MD5_F(b, c, d, a, x11, 0x895cd7beu, 22)
    ZEL_MD5_F(a, b, c, d, x12, 0x6b901122u, 7)
    ZEL_MD5_F(d, a, b, c, x13, 0xfd987193u, 12)
    ZEL_MD5_F(c, d, a, b, x14, 0xa679438eu, 17)
    ZEL_MD5_F(b, c, d, a, x15, 0x49b40821u, 22)

    ZEL_MD5_G(a, b, c, d, x1, 0xf61e2562u, 5)
    ZEL_MD5_G(d, a, b, c, x6, 0xc040b340u, 9)
    ZEL_MD5_G(c, d, a, b, x11, 0x265e5a51u, 14)
    ZEL_MD5_G(b, c, d, a, x0, 0xe9b6c7aau, 20)
    ZEL_MD5_G(a, b, c, d, x5, 0xd62f105du, 5)
    ZEL_MD5_G(d, a, b, c, x10, 0x02441453u, 9)
    ZEL_MD5_G(c, d, a, b, x15, 0xd8a1e681u, 14)
    ZEL_MD5_G(b, c, d, a, x4, 0xe7d3fbc8u, 20)
    ZEL_MD5_G(a, b, c, d, x9, 0x21e1cde6u, 5)
    ZEL_MD5_G(d, a, b, c, x14, 0xc33707d6u, 9)
    ZEL_MD5_G(c, d, a, b, x3, 0xf4d50d87u, 14)
    ZEL_MD5_G(b, c, d, a, x8, 0x455a14edu, 20)
    ZEL_MD5_G(a, b, c, d, x13, 0xa9e3e905u, 5)
    ZEL_MD5_G(d, a, b, c, x2, 0xfcefa3f8u, 9)
    ZEL_MD5_G(c, d, a, b, x7, 0x676f02d9u, 14)
    ZEL_MD5_G(b, c, d, a, x12, 0x8d2a4c8au, 20)

    ZEL_MD5_H(a, b, c, d, x5, 0xfffa3942u, 4)
    ZEL_MD5_H(d, a, b, c, x8, 0x8771f681u, 11)
    ZEL_MD5_H(c, d, a, b, x11, 0x6d9d6122u, 16)
    ZEL_MD5_H(b, c, d, a, x14, 0xfde5380cu, 23)
    ZEL_MD5_H(a, b, c, d, x1, 0xa4beea44u, 4)
    ZEL_MD5_H(d, a, b, c, x4, 0x4bdecfa9u, 11)
    ZEL_MD5_H(c, d, a, b, x7, 0xf6bb4b60u, 16)
    ZEL_MD5_H(b, c, d, a, x10, 0xbebfbc70u, 23)
    ZEL_MD5_H(a, b, c, d, x13, 0x289b7ec6u, 4)
    ZEL_MD5_H(d, a, b, c, x0, 0xeaa127fau, 11)
    ZEL_MD5_H(c, d, a, b, x3, 0xd4ef3085u, 16)
    ZEL_MD5_H(b, c, d, a, x6, 0x04881d05u, 23)
    ZEL_MD5_H(a, b, c, d, x9, 0xd9d4d039u, 4)
    ZEL_MD5_H(d, a, b, c, x12, 0xe6db99e5u, 11)
    ZEL_MD5_H(c, d, a, b, x15, 0x1fa27cf8u, 16)
    ZEL_MD5_H(b, c, d, a, x2, 0xc4ac5665u, 23)

    ZEL_MD5_I(a, b, c, d, x0, 0xf4292244u, 6)
    ZEL_MD5_I(d, a, b, c, x7, 0x432aff97u, 10)
    ZEL_MD5_I(c, d, a, b, x14, 0xab9423a7u, 15)
    ZEL_MD5_I(b, c, d, a, x5, 0xfc93a039u, 21)
    ZEL_MD5_I(a, b, c, d, x12, 0x655b59c3u, 6)
    ZEL_MD5_I(d, a, b, c, x3, 0x8f0ccc92u, 10)
    ZEL_MD5_I(c, d, a, b, x10, 0xffeff47du, 15)
    ZEL_MD5_I(b, c, d, a, x1, 0x85845dd1u, 21)
    ZEL_MD5_I(a, b, c, d, x8, 0x6fa87e4fu, 6)
    ZEL_MD5_I(d, a, b, c, x15, 0xfe2ce6e0u, 10)
    ZEL_MD5_I(c, d, a, b, x6, 0xa3014314u, 15)
    ZEL_MD5_I(b, c, d, a, x13, 0x4e0811a1u, 21)
    ZEL_MD5_I(a, b, c, d, x4, 0xf7537e82u, 6)
    ZEL_MD5_I(d, a, b, c, x11, 0xbd3af235u, 10)
    ZEL_MD5_I(c, d, a, b, x2, 0x2ad7d2bbu, 15)
    ZEL_MD5_I(b, c, d, a, x9, 0xeb86d391u, 21)

    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef ZEL_MD5_F
#undef ZEL_MD5_G
#undef ZEL_MD5_H
#undef ZEL_MD5_I

namespace {

// What StreamCalls needs to know about MD5, fixed at compile time.
struct Md5Traits {
  using Stream = Md5Stream;
  // Stored low byte first, these words are the bytes 01 23 45 67 89 ab cd ef, then the same run
  // backwards.
  static constexpr std::uint32_t kInitial[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  // Has to agree with the order Md5Blocks loads words in.
  static constexpr ByteOrder kOrder = ByteOrder::kLittleEndian;
  // Takes the whole stream instead of just the chaining words, so that SHA-1 can offer the same
  // signature and find its transform pointer there.
  static void Blocks(Md5Stream& s, const unsigned char* blocks, std::size_t count) noexcept {
    Md5Blocks(s.state, blocks, count);
  }
};
using Calls = StreamCalls<Md5Traits>;

}  // namespace

void Md5Init(Md5Stream& s) noexcept { Calls::Reset(s); }

// Absorb is given only the buffer; the lambda supplies the chaining words, which keeps the
// buffering independent of the digest.
void Md5Update(Md5Stream& s, const unsigned char* data, std::size_t length) noexcept {
  Absorb(s.buffer, data, length,
         [&s](const unsigned char* blocks, std::size_t count) { Md5Blocks(s.state, blocks, count); });
}

// The array bound in the parameter is not enforced by the language: `digest` is a plain pointer
// and must have room for 16 bytes.
void Md5Final(Md5Stream& s, unsigned char digest[kMd5DigestSize]) noexcept { Calls::Final(s, digest); }

// The one-shot digest is the stream with one update.
void Md5(const unsigned char* data, std::uint64_t length, unsigned char* digest) noexcept {
  // `state` has no initial values here, so Start must come before the update.
  Md5Stream s;
  Calls::Start(s);
  Md5Update(s, data, static_cast<std::size_t>(length));
  // A `length` of 0 also comes through here and yields the digest of the empty message,
  // d41d8cd98f00b204e9800998ecf8427e.
  Md5Final(s, digest);
}

}  // namespace zel::digest
