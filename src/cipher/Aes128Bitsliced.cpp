#include "cipher/Aes128Bitsliced.h"

#include <cstring>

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

ZEL_INLINE u64 Rotr(u64 x, unsigned s) { return (x >> s) | (x << (64 - s)); }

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
// the word number, two inside words give the layout [c1 c0 r1 r0 b1 b0].
ZEL_INLINE void PackInline(const std::uint8_t* in, u64 q[8]) {
  for (int w = 0; w < 8; ++w) {
    const std::uint8_t* block = in + 16 * (w & 3);
    const int c0 = w >> 2;
    q[w] = static_cast<u64>(Load32(block + 4 * c0)) | static_cast<u64>(Load32(block + 4 * (c0 + 2))) << 32;
  }
  for (int w = 0; w < 4; ++w) SwapAcross(q[w], q[w + 4], 4, 0x0F0F0F0F0F0F0F0FULL);
  for (int i = 0; i < 4; ++i) SwapAcross(q[(i & 1) | (i & 2) << 1], q[((i & 1) | (i & 2) << 1) + 2], 2, 0x3333333333333333ULL);
  for (int i = 0; i < 4; ++i) SwapAcross(q[2 * i], q[2 * i + 1], 1, 0x5555555555555555ULL);
  for (int w = 0; w < 8; ++w) {
    SwapInWord(q[w], 4, 0x00F000F000F000F0ULL);
    SwapInWord(q[w], 8, 0x0000FF000000FF00ULL);
  }
}

ZEL_INLINE void UnpackInline(const u64 planes[8], std::uint8_t* out) {
  u64 q[8];
  for (int w = 0; w < 8; ++w) {
    q[w] = planes[w];
    SwapInWord(q[w], 8, 0x0000FF000000FF00ULL);
    SwapInWord(q[w], 4, 0x00F000F000F000F0ULL);
  }
  for (int i = 0; i < 4; ++i) SwapAcross(q[2 * i], q[2 * i + 1], 1, 0x5555555555555555ULL);
  for (int i = 0; i < 4; ++i) SwapAcross(q[(i & 1) | (i & 2) << 1], q[((i & 1) | (i & 2) << 1) + 2], 2, 0x3333333333333333ULL);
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
ZEL_INLINE void SBoxInline(u64 q[8]) {
  const u64 x0 = q[7], x1 = q[6], x2 = q[5], x3 = q[4], x4 = q[3], x5 = q[2], x6 = q[1], x7 = q[0];

  const u64 y14 = x3 ^ x5;
  const u64 y13 = x0 ^ x6;
  const u64 y9 = x0 ^ x3;
  const u64 y8 = x0 ^ x5;
  const u64 t0 = x1 ^ x2;
  const u64 y1 = t0 ^ x7;
  const u64 y4 = y1 ^ x3;
  const u64 y12 = y13 ^ y14;
  const u64 y2 = y1 ^ x0;
  const u64 y5 = y1 ^ x6;
  const u64 y3 = y5 ^ y8;
  const u64 t1 = x4 ^ y12;
  const u64 y15 = t1 ^ x5;
  const u64 y20 = t1 ^ x1;
  const u64 y6 = y15 ^ x7;
  const u64 y10 = y15 ^ t0;
  const u64 y11 = y20 ^ y9;
  const u64 y7 = x7 ^ y11;
  const u64 y17 = y10 ^ y11;
  const u64 y19 = y10 ^ y8;
  const u64 y16 = t0 ^ y11;
  const u64 y21 = y13 ^ y16;
  const u64 y18 = x0 ^ y16;

  const u64 t2 = y12 & y15;
  const u64 t3 = y3 & y6;
  const u64 t4 = t3 ^ t2;
  const u64 t5 = y4 & x7;
  const u64 t6 = t5 ^ t2;
  const u64 t7 = y13 & y16;
  const u64 t8 = y5 & y1;
  const u64 t9 = t8 ^ t7;
  const u64 t10 = y2 & y7;
  const u64 t11 = t10 ^ t7;
  const u64 t12 = y9 & y11;
  const u64 t13 = y14 & y17;
  const u64 t14 = t13 ^ t12;
  const u64 t15 = y8 & y10;
  const u64 t16 = t15 ^ t12;
  const u64 t17 = t4 ^ t14;
  const u64 t18 = t6 ^ t16;
  const u64 t19 = t9 ^ t14;
  const u64 t20 = t11 ^ t16;
  const u64 t21 = t17 ^ y20;
  const u64 t22 = t18 ^ y19;
  const u64 t23 = t19 ^ y21;
  const u64 t24 = t20 ^ y18;

  const u64 t25 = t21 ^ t22;
  const u64 t26 = t21 & t23;
  const u64 t27 = t24 ^ t26;
  const u64 t28 = t25 & t27;
  const u64 t29 = t28 ^ t22;
  const u64 t30 = t23 ^ t24;
  const u64 t31 = t22 ^ t26;
  const u64 t32 = t31 & t30;
  const u64 t33 = t32 ^ t24;
  const u64 t34 = t23 ^ t33;
  const u64 t35 = t27 ^ t33;
  const u64 t36 = t24 & t35;
  const u64 t37 = t36 ^ t34;
  const u64 t38 = t27 ^ t36;
  const u64 t39 = t29 & t38;
  const u64 t40 = t25 ^ t39;

  const u64 t41 = t40 ^ t37;
  const u64 t42 = t29 ^ t33;
  const u64 t43 = t29 ^ t40;
  const u64 t44 = t33 ^ t37;
  const u64 t45 = t42 ^ t41;
  const u64 z0 = t44 & y15;
  const u64 z1 = t37 & y6;
  const u64 z2 = t33 & x7;
  const u64 z3 = t43 & y16;
  const u64 z4 = t40 & y1;
  const u64 z5 = t29 & y7;
  const u64 z6 = t42 & y11;
  const u64 z7 = t45 & y17;
  const u64 z8 = t41 & y10;
  const u64 z9 = t44 & y12;
  const u64 z10 = t37 & y3;
  const u64 z11 = t33 & y4;
  const u64 z12 = t43 & y13;
  const u64 z13 = t40 & y5;
  const u64 z14 = t29 & y2;
  const u64 z15 = t42 & y9;
  const u64 z16 = t45 & y14;
  const u64 z17 = t41 & y8;

  const u64 t46 = z15 ^ z16;
  const u64 t47 = z10 ^ z11;
  const u64 t48 = z5 ^ z13;
  const u64 t49 = z9 ^ z10;
  const u64 t50 = z2 ^ z12;
  const u64 t51 = z2 ^ z5;
  const u64 t52 = z7 ^ z8;
  const u64 t53 = z0 ^ z3;
  const u64 t54 = z6 ^ z7;
  const u64 t55 = z16 ^ z17;
  const u64 t56 = z12 ^ t48;
  const u64 t57 = t50 ^ t53;
  const u64 t58 = z4 ^ t46;
  const u64 t59 = z3 ^ t54;
  const u64 t60 = t46 ^ t57;
  const u64 t61 = z14 ^ t57;
  const u64 t62 = t52 ^ t58;
  const u64 t63 = t49 ^ t58;
  const u64 t64 = z4 ^ t59;
  const u64 t65 = t61 ^ t62;
  const u64 t66 = z1 ^ t63;
  const u64 s0 = t59 ^ t63;
  const u64 s6 = t56 ^ ~t62;
  const u64 s7 = t48 ^ ~t60;
  const u64 t67 = t64 ^ t65;
  const u64 s3 = t53 ^ t66;
  const u64 s4 = t51 ^ t66;
  const u64 s5 = t47 ^ t65;
  const u64 s1 = t64 ^ ~s3;
  const u64 s2 = t55 ^ ~t67;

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
ZEL_INLINE void InvAffine(u64 q[8]) {
  u64 r[8];
  for (int i = 0; i < 8; ++i) r[i] = q[(i + 2) & 7] ^ q[(i + 5) & 7] ^ q[(i + 7) & 7];
  r[0] = ~r[0];
  r[2] = ~r[2];
  for (int i = 0; i < 8; ++i) q[i] = r[i];
}

ZEL_INLINE void InvSBoxInline(u64 q[8]) {
  InvAffine(q);
  SBoxInline(q);
  InvAffine(q);
}

// Row r of every column sits in nibble r of a 16-bit lane; columns are the lanes. Rotating
// the word by 16r moves row r by r columns.
constexpr u64 kRow0 = 0x000F000F000F000FULL, kRow1 = 0x00F000F000F000F0ULL;
constexpr u64 kRow2 = 0x0F000F000F000F00ULL, kRow3 = 0xF000F000F000F000ULL;

ZEL_INLINE void ShiftRowsInline(u64 q[8]) {
  for (int i = 0; i < 8; ++i) {
    const u64 x = q[i];
    q[i] = (x & kRow0) | (Rotr(x, 16) & kRow1) | (Rotr(x, 32) & kRow2) | (Rotr(x, 48) & kRow3);
  }
}

ZEL_INLINE void InvShiftRowsInline(u64 q[8]) {
  for (int i = 0; i < 8; ++i) {
    const u64 x = q[i];
    q[i] = (x & kRow0) | (Rotr(x, 48) & kRow1) | (Rotr(x, 32) & kRow2) | (Rotr(x, 16) & kRow3);
  }
}

// Row r takes the value of row r + 1 (resp. r + 2) of the same column.
ZEL_INLINE u64 RowsUp1(u64 x) { return ((x >> 4) & 0x0FFF0FFF0FFF0FFFULL) | ((x << 12) & 0xF000F000F000F000ULL); }
ZEL_INLINE u64 RowsUp2(u64 x) { return ((x >> 8) & 0x00FF00FF00FF00FFULL) | ((x << 8) & 0xFF00FF00FF00FF00ULL); }

// Multiplication by x in GF(2^8), plane-wise.
ZEL_INLINE void XTime(const u64 t[8], u64 r[8]) {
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
ZEL_INLINE void MixColumnsInline(u64 q[8]) {
  u64 up[8], t[8], x2[8];
  for (int i = 0; i < 8; ++i) {
    up[i] = RowsUp1(q[i]);
    t[i] = q[i] ^ up[i];
  }
  XTime(t, x2);
  for (int i = 0; i < 8; ++i) q[i] = x2[i] ^ up[i] ^ RowsUp2(t[i]);
}

// The inverse matrix is the forward one times the circulant (05 00 04 00):
// a'_r = a_r + 4 (a_r + a_(r+2)).
ZEL_INLINE void InvMixColumnsInline(u64 q[8]) {
  u64 u[8], x2[8], x4[8];
  for (int i = 0; i < 8; ++i) u[i] = q[i] ^ RowsUp2(q[i]);
  XTime(u, x2);
  XTime(x2, x4);
  for (int i = 0; i < 8; ++i) q[i] ^= x4[i];
  MixColumnsInline(q);
}

ZEL_INLINE void AddRoundKeyInline(u64 q[8], const u64 k[8]) {
  for (int i = 0; i < 8; ++i) q[i] ^= k[i];
}

void EncryptGroup(const KeySchedule& ks, const std::uint8_t* in, std::uint8_t* out) {
  u64 q[8];
  PackInline(in, q);
  AddRoundKeyInline(q, ks.rounds[0]);
  for (int r = 1; r < 10; ++r) {
    SBoxInline(q);
    ShiftRowsInline(q);
    MixColumnsInline(q);
    AddRoundKeyInline(q, ks.rounds[r]);
  }
  SBoxInline(q);
  ShiftRowsInline(q);
  AddRoundKeyInline(q, ks.rounds[10]);
  UnpackInline(q, out);
}

void DecryptGroup(const KeySchedule& ks, const std::uint8_t* in, std::uint8_t* out) {
  u64 q[8];
  PackInline(in, q);
  AddRoundKeyInline(q, ks.rounds[10]);
  for (int r = 9; r >= 1; --r) {
    InvShiftRowsInline(q);
    InvSBoxInline(q);
    AddRoundKeyInline(q, ks.rounds[r]);
    InvMixColumnsInline(q);
  }
  InvShiftRowsInline(q);
  InvSBoxInline(q);
  AddRoundKeyInline(q, ks.rounds[0]);
  UnpackInline(q, out);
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
    Wipe(buffer, sizeof buffer);
  }
}

}  // namespace

void ExpandKey(const std::uint8_t key[16], KeySchedule& schedule) noexcept {
  static constexpr std::uint8_t kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};
  std::uint32_t w[44];
  for (int i = 0; i < 4; ++i) w[i] = Load32(key + 4 * i);
  for (int i = 4; i < 44; ++i) {
    std::uint32_t t = w[i - 1];
    if (i % 4 == 0) t = SubWord((t >> 8) | (t << 24)) ^ kRcon[i / 4 - 1];
    w[i] = w[i - 4] ^ t;
  }
  std::uint8_t repeated[kGroupBytes];
  for (int r = 0; r <= 10; ++r) {
    for (std::size_t b = 0; b < kGroupBlocks; ++b) {
      for (int c = 0; c < 4; ++c) Store32(repeated + 16 * b + 4 * c, w[4 * r + c]);
    }
    PackInline(repeated, schedule.rounds[r]);
  }
  Wipe(w, sizeof w);
  Wipe(repeated, sizeof repeated);
}

void Encrypt(const KeySchedule& schedule, const std::uint8_t* in, std::size_t length, std::uint8_t* out) noexcept {
  Run<EncryptGroup>(schedule, in, length, out);
}

void Decrypt(const KeySchedule& schedule, const std::uint8_t* in, std::size_t length, std::uint8_t* out) noexcept {
  Run<DecryptGroup>(schedule, in, length, out);
}

void Pack(const std::uint8_t in[kGroupBytes], Planes q) noexcept { PackInline(in, q); }
void Unpack(const Planes q, std::uint8_t out[kGroupBytes]) noexcept { UnpackInline(q, out); }
void SubBytes(Planes q) noexcept { SBoxInline(q); }
void InvSubBytes(Planes q) noexcept { InvSBoxInline(q); }

void Wipe(void* p, std::size_t size) noexcept {
  volatile std::uint8_t* bytes = static_cast<volatile std::uint8_t*>(p);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

}  // namespace zel::aes128::bitsliced
