#include "cipher/Aes128Bitsliced.h"

#include <cstring>

#include "frame/SecureWipe.h"

// Every operation here is a fixed sequence of AND, XOR, OR, NOT, shifts and rotations on
// whole 64-bit words: no table lookup, branch or loop bound depends on key or data.

namespace zel::aes128::bitsliced {
namespace {

using u64 = std::uint64_t;

#if defined(__GNUC__)
#define ZEL_INLINE inline __attribute__((always_inline))
#else
#define ZEL_INLINE inline
#endif
#if defined(__GNUC__) && !defined(__clang__)
#define ZEL_UNROLL8 _Pragma("GCC unroll 8")
#else
#define ZEL_UNROLL8
#endif

template <class W>
ZEL_INLINE W Rotr(W x, unsigned s) {
  return (x >> s) | (x << (64 - s));
}

ZEL_INLINE std::uint32_t Load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

ZEL_INLINE void Store32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Exchanges the bits of `x` selected by `mask` with those `shift` places above them.
ZEL_INLINE void SwapInWord(u64& x, unsigned shift, u64 mask) {
  const u64 t = ((x >> shift) ^ x) & mask;
  x ^= t ^ (t << shift);
}

// Exchanges the bits of `b` selected by `mask` with the bits of `a` `shift` places above.
ZEL_INLINE void SwapAcross(u64& a, u64& b, unsigned shift, u64 mask) {
  const u64 t = ((a >> shift) ^ b) & mask;
  b ^= t;
  a ^= t << shift;
}

// Bit positions are 6-bit indices; the transposition below is a sequence of exchanges of
// index bits between word number and position. Loaded word w = 4*c0 + b holds columns c0
// (low half) and c0 + 2 (high half) of block b, so a bit's position reads
// [c1 r1 r0 j2 j1 j0] (j the bit of the byte). Three exchanges across words move j into
// the word number, two inside words give the layout [r1 r0 c1 c0 b1 b0].
ZEL_INLINE void PackInline(const std::uint8_t* in, u64 q[8]) {
  for (int w = 0; w < 8; ++w) {
    const std::uint8_t* block = in + 16 * (w & 3);
    const int c0 = w >> 2;
    q[w] = static_cast<u64>(Load32(block + 4 * c0)) | static_cast<u64>(Load32(block + 4 * (c0 + 2))) << 32;
  }
  for (int w = 0; w < 4; ++w) SwapAcross(q[w], q[w + 4], 4, 0x0F0F0F0F0F0F0F0FULL);
  for (int i = 0; i < 4; ++i)
    SwapAcross(q[(i & 1) | (i & 2) << 1], q[((i & 1) | (i & 2) << 1) + 2], 2, 0x3333333333333333ULL);
  for (int i = 0; i < 4; ++i) SwapAcross(q[2 * i], q[2 * i + 1], 1, 0x5555555555555555ULL);
  for (int w = 0; w < 8; ++w) {
    SwapInWord(q[w], 16, 0x00000000FFFF0000ULL);
    SwapInWord(q[w], 8, 0x0000FF000000FF00ULL);
  }
}

ZEL_INLINE void UnpackInline(const u64 planes[8], std::uint8_t* out) {
  u64 q[8];
  for (int w = 0; w < 8; ++w) {
    q[w] = planes[w];
    SwapInWord(q[w], 8, 0x0000FF000000FF00ULL);
    SwapInWord(q[w], 16, 0x00000000FFFF0000ULL);
  }
  for (int i = 0; i < 4; ++i) SwapAcross(q[2 * i], q[2 * i + 1], 1, 0x5555555555555555ULL);
  for (int i = 0; i < 4; ++i)
    SwapAcross(q[(i & 1) | (i & 2) << 1], q[((i & 1) | (i & 2) << 1) + 2], 2, 0x3333333333333333ULL);
  for (int w = 0; w < 4; ++w) SwapAcross(q[w], q[w + 4], 4, 0x0F0F0F0F0F0F0F0FULL);
  for (int w = 0; w < 8; ++w) {
    std::uint8_t* block = out + 16 * (w & 3);
    const int c0 = w >> 2;
    Store32(block + 4 * c0, static_cast<std::uint32_t>(q[w]));
    Store32(block + 4 * (c0 + 2), static_cast<std::uint32_t>(q[w] >> 32));
  }
}

// The S-box as the depth-16 circuit of Boyar and Peralta: a linear layer into 22 values,
// a shared GF(2^4)-based inversion of 32 AND gates, and a linear layer out (the affine
// constant 0x63 folded into four XNORs). x0 is the most significant bit.
// Kept whole: a circuit, read gate by gate against the paper.
template <class W>
ZEL_INLINE void SBoxInline(W q[8]) {
  const W x0 = q[7], x1 = q[6], x2 = q[5], x3 = q[4], x4 = q[3], x5 = q[2], x6 = q[1], x7 = q[0];

  const W y14 = x3 ^ x5;
  const W y13 = x0 ^ x6;
  const W y9 = x0 ^ x3;
  const W y8 = x0 ^ x5;
  const W t0 = x1 ^ x2;
  const W y1 = t0 ^ x7;
  const W y4 = y1 ^ x3;
  const W y12 = y13 ^ y14;
  const W y2 = y1 ^ x0;
  const W y5 = y1 ^ x6;
  const W y3 = y5 ^ y8;
  const W t1 = x4 ^ y12;
  const W y15 = t1 ^ x5;
  const W y20 = t1 ^ x1;
  const W y6 = y15 ^ x7;
  const W y10 = y15 ^ t0;
  const W y11 = y20 ^ y9;
  const W y7 = x7 ^ y11;
  const W y17 = y10 ^ y11;
  const W y19 = y10 ^ y8;
  const W y16 = t0 ^ y11;
  const W y21 = y13 ^ y16;
  const W y18 = x0 ^ y16;

  const W t2 = y12 & y15;
  const W t3 = y3 & y6;
  const W t4 = t3 ^ t2;
  const W t5 = y4 & x7;
  const W t6 = t5 ^ t2;
  const W t7 = y13 & y16;
  const W t8 = y5 & y1;
  const W t9 = t8 ^ t7;
  const W t10 = y2 & y7;
  const W t11 = t10 ^ t7;
  const W t12 = y9 & y11;
  const W t13 = y14 & y17;
  const W t14 = t13 ^ t12;
  const W t15 = y8 & y10;
  const W t16 = t15 ^ t12;
  const W t17 = t4 ^ t14;
  const W t18 = t6 ^ t16;
  const W t19 = t9 ^ t14;
  const W t20 = t11 ^ t16;
  const W t21 = t17 ^ y20;
  const W t22 = t18 ^ y19;
  const W t23 = t19 ^ y21;
  const W t24 = t20 ^ y18;

  const W t25 = t21 ^ t22;
  const W t26 = t21 & t23;
  const W t27 = t24 ^ t26;
  const W t28 = t25 & t27;
  const W t29 = t28 ^ t22;
  const W t30 = t23 ^ t24;
  const W t31 = t22 ^ t26;
  const W t32 = t31 & t30;
  const W t33 = t32 ^ t24;
  const W t34 = t23 ^ t33;
  const W t35 = t27 ^ t33;
  const W t36 = t24 & t35;
  const W t37 = t36 ^ t34;
  const W t38 = t27 ^ t36;
  const W t39 = t29 & t38;
  const W t40 = t25 ^ t39;

  const W t41 = t40 ^ t37;
  const W t42 = t29 ^ t33;
  const W t43 = t29 ^ t40;
  const W t44 = t33 ^ t37;
  const W t45 = t42 ^ t41;
  const W z0 = t44 & y15;
  const W z1 = t37 & y6;
  const W z2 = t33 & x7;
  const W z3 = t43 & y16;
  const W z4 = t40 & y1;
  const W z5 = t29 & y7;
  const W z6 = t42 & y11;
  const W z7 = t45 & y17;
  const W z8 = t41 & y10;
  const W z9 = t44 & y12;
  const W z10 = t37 & y3;
  const W z11 = t33 & y4;
  const W z12 = t43 & y13;
  const W z13 = t40 & y5;
  const W z14 = t29 & y2;
  const W z15 = t42 & y9;
  const W z16 = t45 & y14;
  const W z17 = t41 & y8;

  const W t46 = z15 ^ z16;
  const W t47 = z10 ^ z11;
  const W t48 = z5 ^ z13;
  const W t49 = z9 ^ z10;
  const W t50 = z2 ^ z12;
  const W t51 = z2 ^ z5;
  const W t52 = z7 ^ z8;
  const W t53 = z0 ^ z3;
  const W t54 = z6 ^ z7;
  const W t55 = z16 ^ z17;
  const W t56 = z12 ^ t48;
  const W t57 = t50 ^ t53;
  const W t58 = z4 ^ t46;
  const W t59 = z3 ^ t54;
  const W t60 = t46 ^ t57;
  const W t61 = z14 ^ t57;
  const W t62 = t52 ^ t58;
  const W t63 = t49 ^ t58;
  const W t64 = z4 ^ t59;
  const W t65 = t61 ^ t62;
  const W t66 = z1 ^ t63;
  const W s0 = t59 ^ t63;
  const W s6 = t56 ^ ~t62;
  const W s7 = t48 ^ ~t60;
  const W t67 = t64 ^ t65;
  const W s3 = t53 ^ t66;
  const W s4 = t51 ^ t66;
  const W s5 = t47 ^ t65;
  const W s1 = t64 ^ ~s3;
  const W s2 = t55 ^ ~t67;

  q[7] = s0;
  q[6] = s1;
  q[5] = s2;
  q[4] = s3;
  q[3] = s4;
  q[2] = s5;
  q[1] = s6;
  q[0] = s7;
}

// The inverse of the S-box's affine map (x -> A^-1(x ^ 0x63)). Applied before and after
// the S-box circuit it turns it into the inverse S-box, since S = affine o inversion.
template <class W>
ZEL_INLINE void InvAffine(W q[8]) {
  W r[8];
  ZEL_UNROLL8 for (int i = 0; i < 8; ++i) r[i] = q[(i + 2) & 7] ^ q[(i + 5) & 7] ^ q[(i + 7) & 7];
  r[0] = ~r[0];
  r[2] = ~r[2];
  ZEL_UNROLL8 for (int i = 0; i < 8; ++i) q[i] = r[i];
}

template <class W>
ZEL_INLINE void InvSBoxInline(W q[8]) {
  InvAffine(q);
  SBoxInline(q);
  InvAffine(q);
}

// Linear layer, fixsliced: ShiftRows is never carried out. After a round that skipped it
// m times (mod 4) the planes hold z with state = ShiftRows^m(z), i.e. state byte (r, c)
// is z's byte (r, c + m r). The S-box is bytewise and indifferent to this, the round keys
// are stored permuted alike, MixColumns is conjugated accordingly, and one ShiftRows^2
// at the end (10 = 2 mod 4) restores the block order.
//
// Row r is the 16-bit lane r of a plane and column c nibble c of the lane, so "the next
// row" is a rotation of the whole word by 16 and "column c + k" a rotation of each lane.

// Each lane's nibble c takes the value of nibble c + k (mod 4).
template <int k, class W>
ZEL_INLINE W NextColumns(W x) {
  if constexpr (k == 0) {
    return x;
  } else {
    constexpr u64 kLow = 0x0001000100010001ULL * (0xFFFFu >> (4 * k));
    return ((x >> (4 * k)) & kLow) | ((x << (16 - 4 * k)) & ~kLow);
  }
}

// z[r + d][c + d m]: the row d further down of the same (true) column.
template <int m, int d, class W>
ZEL_INLINE W RowsDown(W x) {
  return NextColumns<(d * m) % 4>(Rotr<W>(x, 16 * d));
}

// Multiplication by x in GF(2^8), plane-wise.
template <class W>
ZEL_INLINE void XTime(const W t[8], W r[8]) {
  r[0] = t[7];
  r[1] = t[0] ^ t[7];
  r[2] = t[1];
  r[3] = t[2] ^ t[7];
  r[4] = t[3] ^ t[7];
  r[5] = t[4];
  r[6] = t[5];
  r[7] = t[6];
}

// out_r = 2 a_r + 3 a_(r+1) + a_(r+2) + a_(r+3) = 2 t_r + a_(r+1) + t_(r+2), t_r = a_r + a_(r+1).
template <int m, class W>
ZEL_INLINE void MixColumnsInline(W q[8]) {
  W down[8], t[8], x2[8];
  ZEL_UNROLL8 for (int i = 0; i < 8; ++i) {
    down[i] = RowsDown<m, 1>(q[i]);
    t[i] = q[i] ^ down[i];
  }
  XTime(t, x2);
  ZEL_UNROLL8 for (int i = 0; i < 8; ++i) q[i] = x2[i] ^ down[i] ^ RowsDown<m, 2>(t[i]);
}

// The inverse matrix is the forward one times the circulant (05 00 04 00):
// a'_r = a_r + 4 (a_r + a_(r+2)).
template <int m, class W>
ZEL_INLINE void InvMixColumnsInline(W q[8]) {
  W u[8], x2[8], x4[8];
  ZEL_UNROLL8 for (int i = 0; i < 8; ++i) u[i] = q[i] ^ RowsDown<m, 2>(q[i]);
  XTime(u, x2);
  XTime(x2, x4);
  ZEL_UNROLL8 for (int i = 0; i < 8; ++i) q[i] ^= x4[i];
  MixColumnsInline<m>(q);
}

// ShiftRows^2: rows 1 and 3 move by two columns, rows 0 and 2 stay.
template <class W>
ZEL_INLINE void ShiftRowsTwiceInline(W q[8]) {
  constexpr u64 kOddRows = 0xFFFF0000FFFF0000ULL;
  ZEL_UNROLL8 for (int i = 0; i < 8; ++i) q[i] = (q[i] & ~kOddRows) | (NextColumns<2>(q[i]) & kOddRows);
}

template <class W>
ZEL_INLINE void AddRoundKeyInline(W q[8], const W k[8]) {
  ZEL_UNROLL8 for (int i = 0; i < 8; ++i) q[i] ^= k[i];
}

// Groups of kGroupBlocks blocks: one plane set per four blocks, side by side.
ZEL_INLINE void LoadGroup(const std::uint8_t* in, Word q[8]) {
#if ZEL_BITSLICED_LANES == 2
  u64 lo[8], hi[8];
  PackInline(in, lo);
  PackInline(in + kPlaneBytes, hi);
  ZEL_UNROLL8 for (int j = 0; j < 8; ++j) q[j] = Word{lo[j], hi[j]};
#else
  PackInline(in, q);
#endif
}

ZEL_INLINE void StoreGroup(const Word q[8], std::uint8_t* out) {
#if ZEL_BITSLICED_LANES == 2
  u64 lo[8], hi[8];
  ZEL_UNROLL8 for (int j = 0; j < 8; ++j) {
    lo[j] = q[j][0];
    hi[j] = q[j][1];
  }
  UnpackInline(lo, out);
  UnpackInline(hi, out + kPlaneBytes);
#else
  UnpackInline(q, out);
#endif
}

// Round r of the cipher leaves m = r mod 4; of the inverse cipher m = (r + 2) mod 4.
template <int m>
ZEL_INLINE void EncryptRound(Word q[8], const Word k[8]) {
  SBoxInline(q);
  MixColumnsInline<m>(q);
  AddRoundKeyInline(q, k);
}

template <int m>
ZEL_INLINE void DecryptRound(Word q[8], const Word k[8]) {
  InvSBoxInline(q);
  AddRoundKeyInline(q, k);
  InvMixColumnsInline<m>(q);
}

void EncryptGroup(const KeySchedule& ks, const std::uint8_t* in, std::uint8_t* out) {
  Word q[8];
  LoadGroup(in, q);
  AddRoundKeyInline(q, ks.rounds[0]);
  for (int r = 1; r < 9; r += 4) {
    EncryptRound<1>(q, ks.rounds[r]);
    EncryptRound<2>(q, ks.rounds[r + 1]);
    EncryptRound<3>(q, ks.rounds[r + 2]);
    EncryptRound<0>(q, ks.rounds[r + 3]);
  }
  EncryptRound<1>(q, ks.rounds[9]);
  SBoxInline(q);
  AddRoundKeyInline(q, ks.rounds[10]);
  ShiftRowsTwiceInline(q);
  StoreGroup(q, out);
}

void DecryptGroup(const KeySchedule& ks, const std::uint8_t* in, std::uint8_t* out) {
  Word q[8];
  LoadGroup(in, q);
  AddRoundKeyInline(q, ks.rounds[10]);
  for (int r = 9; r > 1; r -= 4) {
    DecryptRound<3>(q, ks.rounds[r]);
    DecryptRound<2>(q, ks.rounds[r - 1]);
    DecryptRound<1>(q, ks.rounds[r - 2]);
    DecryptRound<0>(q, ks.rounds[r - 3]);
  }
  DecryptRound<3>(q, ks.rounds[1]);
  InvSBoxInline(q);
  AddRoundKeyInline(q, ks.rounds[0]);
  ShiftRowsTwiceInline(q);
  StoreGroup(q, out);
}

// S-box of the four bytes of a key-schedule word, through the same circuit.
std::uint32_t SubWord(std::uint32_t w) {
  u64 q[8];
  for (int j = 0; j < 8; ++j) {
    q[j] = 0;
    for (int k = 0; k < 4; ++k) q[j] |= static_cast<u64>((w >> (8 * k + j)) & 1u) << k;
  }
  SBoxInline(q);
  std::uint32_t r = 0;
  for (int j = 0; j < 8; ++j) {
    for (int k = 0; k < 4; ++k) r |= static_cast<std::uint32_t>((q[j] >> k) & 1u) << (8 * k + j);
  }
  return r;
}

template <void (*Group)(const KeySchedule&, const std::uint8_t*, std::uint8_t*)>
void Run(const KeySchedule& ks, const std::uint8_t* in, std::size_t length, std::uint8_t* out) {
  while (length >= kGroupBytes) {
    Group(ks, in, out);
    in += kGroupBytes;
    out += kGroupBytes;
    length -= kGroupBytes;
  }
  if (length > 0) {
    // The last, partial group: its missing bytes are zero, and only whole blocks go out.
    std::uint8_t buffer[kGroupBytes] = {};
    std::memcpy(buffer, in, length);
    Group(ks, buffer, buffer);
    std::memcpy(out, buffer, (length + 15) / 16 * 16);
    frame::SecureWipe(buffer, sizeof buffer);
  }
}

}  // namespace

void ExpandKey(const std::uint8_t key[16], Direction direction, KeySchedule& schedule) noexcept {
  static constexpr std::uint8_t kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};
  std::uint32_t w[44];
  for (int i = 0; i < 4; ++i) w[i] = Load32(key + 4 * i);
  for (int i = 4; i < 44; ++i) {
    std::uint32_t t = w[i - 1];
    if (i % 4 == 0) t = SubWord((t >> 8) | (t << 24)) ^ kRcon[i / 4 - 1];
    w[i] = w[i - 4] ^ t;
  }
  std::uint8_t repeated[kPlaneBytes];
  u64 planes[8];
  for (int r = 0; r <= 10; ++r) {
    // Stored like the state at that point: byte (row, c) holds key byte (row, c - m row),
    // which is byte `row` of word c - m row. Written a byte at a time through a volatile
    // pointer: left to combine them, the optimiser builds the round key in a stack
    // temporary of its own, which no wipe reaches.
    const int m = direction == Direction::kEncrypt ? r % 4 : (r + 2) % 4;
    std::uint8_t permuted[16];
    volatile std::uint8_t* const p = permuted;
    for (int c = 0; c < 4; ++c) {
      for (int row = 0; row < 4; ++row)
        p[4 * c + row] = static_cast<std::uint8_t>(w[4 * r + (c + 4 * 4 - m * row) % 4] >> (8 * row));
    }
    for (std::size_t b = 0; b < kPlaneBlocks; ++b) std::memcpy(repeated + 16 * b, permuted, 16);
    frame::SecureWipe(permuted, sizeof permuted);
    PackInline(repeated, planes);
    for (int j = 0; j < 8; ++j) {
#if ZEL_BITSLICED_LANES == 2
      schedule.rounds[r][j] = Word{planes[j], planes[j]};
#else
      schedule.rounds[r][j] = planes[j];
#endif
    }
  }
  frame::SecureWipe(w, sizeof w);
  frame::SecureWipe(repeated, sizeof repeated);
  frame::SecureWipe(planes, sizeof planes);
}

void Encrypt(const KeySchedule& schedule, const std::uint8_t* in, std::size_t length, std::uint8_t* out) noexcept {
  Run<EncryptGroup>(schedule, in, length, out);
}

void Decrypt(const KeySchedule& schedule, const std::uint8_t* in, std::size_t length, std::uint8_t* out) noexcept {
  Run<DecryptGroup>(schedule, in, length, out);
}

void Pack(const std::uint8_t in[kPlaneBytes], Planes q) noexcept { PackInline(in, q); }
void Unpack(const Planes q, std::uint8_t out[kPlaneBytes]) noexcept { UnpackInline(q, out); }
void SubBytes(Planes q) noexcept { SBoxInline(q); }
void InvSubBytes(Planes q) noexcept { InvSBoxInline(q); }

}  // namespace zel::aes128::bitsliced
