/*
 * Computes SHA-1 over a message given whole or in pieces. A stream carries five chaining words, a
 * buffer and a pointer to the block transform, picked once per message from the requested path and
 * the CPU. Updates feed blocks through that pointer, and finishing goes through the same stream
 * helpers. The one-shot call runs this sequence on a local stream, so both routes share one code
 * path. The pointer has to be set before any data is absorbed.
 */
#include "digest/Sha1.h"

#include "platform/CpuFeatures.h"

namespace zel::digest {
namespace {

// The schedule W[16..79] is kept in a ring of sixteen words: W[t] only ever needs the
// sixteen before it, and the smaller ring stays in registers and L1.
#define ZEL_SHA1_W(t) (w[(t)&15] = Rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))
// The new leading word is left in e, and the next step passes it as its a, so no values are moved.
// f must be read before b is rotated, and wt may appear only once because rounds from step 16 on
// pass an assignment to the ring.
#define ZEL_SHA1_STEP(a, b, c, d, e, f, k, wt) \
  e += Rotl(a, 5) + (f) + (k) + (wt);          \
  b = Rotl(b, 30);
// Takes the bit of c where b is 1 and that of d where b is 0.
#define ZEL_SHA1_CH(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define ZEL_SHA1_PARITY(b, c, d) ((b) ^ (c) ^ (d))
// A bit is set when at least two inputs have it: b=1, c=0, d=1 gives 0 | (1 & 1) = 1.
#define ZEL_SHA1_MAJ(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))

#define ZEL_SHA1_R0(a, b, c, d, e, t) ZEL_SHA1_STEP(a, b, c, d, e, ZEL_SHA1_CH(b, c, d), 0x5a827999u, w[t])
// Same function and constant as R0, but the word is computed in place: t = 16 overwrites w[0] from
// w[13], w[8], w[2] and the old w[0].
#define ZEL_SHA1_R1(a, b, c, d, e, t) ZEL_SHA1_STEP(a, b, c, d, e, ZEL_SHA1_CH(b, c, d), 0x5a827999u, ZEL_SHA1_W(t))
#define ZEL_SHA1_R2(a, b, c, d, e, t) ZEL_SHA1_STEP(a, b, c, d, e, ZEL_SHA1_PARITY(b, c, d), 0x6ed9eba1u, ZEL_SHA1_W(t))
#define ZEL_SHA1_R3(a, b, c, d, e, t) ZEL_SHA1_STEP(a, b, c, d, e, ZEL_SHA1_MAJ(b, c, d), 0x8f1bbcdcu, ZEL_SHA1_W(t))
#define ZEL_SHA1_R4(a, b, c, d, e, t) ZEL_SHA1_STEP(a, b, c, d, e, ZEL_SHA1_PARITY(b, c, d), 0xca62c1d6u, ZEL_SHA1_W(t))

// Five steps rotate the roles of the five working words back to where they started.
#define ZEL_SHA1_FIVE(R, t) \
  R(a, b, c, d, e, (t))     \
  R(e, a, b, c, d, (t) + 1) \
  R(d, e, a, b, c, (t) + 2) \
  R(c, d, e, a, b, (t) + 3) \
  R(b, c, d, e, a, (t) + 4)

}  // namespace

// The feed-forward has the shape of MD5's; see Md5Blocks for why each keeps its own.
void Sha1BlocksPortable(std::uint32_t state[5], const unsigned char* p, std::size_t count) noexcept {
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (; count != 0; --count, p += kBlockSize) {
    std::uint32_t w[16];
    for (int t = 0; t < 16; ++t) w[t] = LoadWord<ByteOrder::kBigEndian>(p + 4 * t);
    const std::uint32_t aa = a, bb = b, cc = c, dd = d, ee = e;

    // Steps 0 to 15 read the loaded words as they are. Step 15 opens a group of five whose other
    // four steps need the schedule, so that group is written out singly.
    ZEL_SHA1_FIVE(ZEL_SHA1_R0, 0)
    ZEL_SHA1_FIVE(ZEL_SHA1_R0, 5)
    ZEL_SHA1_FIVE(ZEL_SHA1_R0, 10)
    ZEL_SHA1_R0(a, b, c, d, e, 15)
    ZEL_SHA1_R1(e, a, b, c, d, 16)
    ZEL_SHA1_R1(d, e, a, b, c, 17)
    ZEL_SHA1_R1(c, d, e, a, b, 18)
    ZEL_SHA1_R1(b, c, d, e, a, 19)
    ZEL_SHA1_FIVE(ZEL_SHA1_R2, 20)
    ZEL_SHA1_FIVE(ZEL_SHA1_R2, 25)
    ZEL_SHA1_FIVE(ZEL_SHA1_R2, 30)
    ZEL_SHA1_FIVE(ZEL_SHA1_R2, 35)
    ZEL_SHA1_FIVE(ZEL_SHA1_R3, 40)
    ZEL_SHA1_FIVE(ZEL_SHA1_R3, 45)
    ZEL_SHA1_FIVE(ZEL_SHA1_R3, 50)
    ZEL_SHA1_FIVE(ZEL_SHA1_R3, 55)
    ZEL_SHA1_FIVE(ZEL_SHA1_R4, 60)
    ZEL_SHA1_FIVE(ZEL_SHA1_R4, 65)
    ZEL_SHA1_FIVE(ZEL_SHA1_R4, 70)
    ZEL_SHA1_FIVE(ZEL_SHA1_R4, 75)

    a += aa;
    b += bb;
    c += cc;
    d += dd;
    e += ee;
  }
  // Stored only after the last block; a count of 0 writes back the values just read.
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
  state[4] = e;
}

#undef ZEL_SHA1_W
#undef ZEL_SHA1_STEP
#undef ZEL_SHA1_CH
#undef ZEL_SHA1_PARITY
#undef ZEL_SHA1_MAJ
#undef ZEL_SHA1_R0
#undef ZEL_SHA1_R1
#undef ZEL_SHA1_R2
#undef ZEL_SHA1_R3
#undef ZEL_SHA1_R4
#undef ZEL_SHA1_FIVE

bool Sha1Accelerated() noexcept { return platform::Cpu().shaNi; }

namespace {

struct Sha1Traits {
  using Stream = Sha1Stream;
  static constexpr std::uint32_t kInitial[5] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u, 0xc3d2e1f0u};
  static constexpr ByteOrder kOrder = ByteOrder::kBigEndian;
  static void Blocks(Sha1Stream& s, const unsigned char* blocks, std::size_t count) noexcept {
    s.blocks(s.state, blocks, count);
  }
};
using Calls = StreamCalls<Sha1Traits>;

// The CPU check guards the SHA-NI transform, which must not run without those instructions; any
// path other than kBest gets the portable one.
Sha1BlocksFunction ChooseBlocks(Path path) noexcept {
  return path == Path::kBest && Sha1Accelerated() ? Sha1BlocksShaNi : Sha1BlocksPortable;
}

}  // namespace

void Sha1Init(Sha1Stream& s, Path path) noexcept {
  s.blocks = ChooseBlocks(path);
  Calls::Reset(s);
}

void Sha1Update(Sha1Stream& s, const unsigned char* data, std::size_t length) noexcept {
  Absorb(s.buffer, data, length,
         [&s](const unsigned char* blocks, std::size_t count) { s.blocks(s.state, blocks, count); });
}

void Sha1Final(Sha1Stream& s, unsigned char digest[kSha1DigestSize]) noexcept { Calls::Final(s, digest); }

// The one-shot digest is the stream with one update.
void Sha1(const unsigned char* data, std::uint64_t length, unsigned char* digest, Path path) noexcept {
  Sha1Stream s;
  s.blocks = ChooseBlocks(path);
  Calls::Start(s);
  Sha1Update(s, data, static_cast<std::size_t>(length));
  Sha1Final(s, digest);
}

}  // namespace zel::digest
