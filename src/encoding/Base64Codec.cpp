#include "encoding/Base64Codec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "encoding/Base64Avx2.h"
#include "encoding/Base64Avx512.h"
#include "encoding/Base64Tables.h"
#include "frame/ConstantTime.h"
#include "platform/CpuFeatures.h"

namespace zel::base64 {
namespace {

using u8 = std::uint8_t;
using u64 = unsigned long long;

// Two output characters per 12 input bits, first character in the high byte.
constexpr std::array<std::uint16_t, 4096> kEncodePair = [] {
  std::array<std::uint16_t, 4096> t{};
  for (unsigned i = 0; i < 4096; ++i) {
    t[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(kAlphabet[i >> 6]) << 8 |
                                      static_cast<unsigned char>(kAlphabet[i & 63]));
  }
  return t;
}();

// Two characters c0 c1, indexed c0 | c1 << 8, to their 12 bits (s0 << 6 | s1) with kValidPair
// set; 0 for a pair with a character outside the alphabet, so only the 80 x 80 window of
// "+" .. "z" needs filling. Valid text only touches the 4096 valid pairs, a few kilobytes.
constexpr unsigned kValidPair = 0x8000;
constexpr std::array<std::uint16_t, 65536> kPairValue = [] {
  std::array<std::uint16_t, 65536> t{};
  for (unsigned c0 = '+'; c0 <= 'z'; ++c0) {
    for (unsigned c1 = '+'; c1 <= 'z'; ++c1) {
      const u8 s0 = kDecodeValue[c0], s1 = kDecodeValue[c1];
      if (s0 != kInvalid && s1 != kInvalid) t[c0 | c1 << 8] = static_cast<std::uint16_t>(kValidPair | s0 << 6 | s1);
    }
  }
  return t;
}();

inline unsigned PairAt(const u8* p) { return kPairValue[unsigned{p[0]} | unsigned{p[1]} << 8]; }

// Pairs are combined with XOR, so the kValidPair bits are taken out again by one XOR with
// these constants (for two groups and for one).
constexpr u64 kPairMarks4 = u64{kValidPair} << 36 ^ u64 { kValidPair } << 24 ^ u64 { kValidPair } << 12 ^ kValidPair;
constexpr unsigned kPairMarks2 = kValidPair << 12 ^ kValidPair;

// Value that a character outside the alphabet takes in the arithmetic of the last group,
// where only "=" can occur once the text is validated.
constexpr unsigned kPadValue = 99;

// Big-endian loads and stores of eight bytes: one move and a byte swap where the compiler
// allows, byte by byte elsewhere, correct on any byte order.
inline u64 LoadBE64(const u8* p) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  u64 v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
#else
  return u64{p[0]} << 56 | u64{p[1]} << 48 | u64{p[2]} << 40 | u64{p[3]} << 32 | u64{p[4]} << 24 | u64{p[5]} << 16 |
         u64{p[6]} << 8 | u64{p[7]};
#endif
}
inline void StoreBE64(u8* p, u64 v) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
#else
  for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<u8>(v);
#endif
}

// ---- encoding -----------------------------------------------------------------------------

// Encodes the whole 3-byte groups of `in`; returns the number of bytes consumed.
std::size_t EncodeGroupsPortable(const u8* in, std::size_t length, char* out) {
  auto* o = reinterpret_cast<u8*>(out);
  std::size_t i = 0;
  // Six bytes to eight characters per step, reading eight bytes while they are there.
  for (; i + 8 <= length; i += 6, o += 8) {
    const u64 v = LoadBE64(in + i) >> 16;
    StoreBE64(o, u64{kEncodePair[v >> 36]} << 48 | u64{kEncodePair[(v >> 24) & 0xFFF]} << 32 |
                     u64{kEncodePair[(v >> 12) & 0xFFF]} << 16 | kEncodePair[v & 0xFFF]);
  }
  for (; i + 3 <= length; i += 3, o += 4) {
    const unsigned v = unsigned{in[i]} << 16 | unsigned{in[i + 1]} << 8 | in[i + 2];
    const unsigned hi = kEncodePair[v >> 12], lo = kEncodePair[v & 0xFFF];
    o[0] = static_cast<u8>(hi >> 8);
    o[1] = static_cast<u8>(hi);
    o[2] = static_cast<u8>(lo >> 8);
    o[3] = static_cast<u8>(lo);
  }
  return i;
}

// A final group of one or two bytes, read through a zeroed three-byte temporary.
void EncodeFinalGroup(const u8* in, std::size_t count, char* out) {
  const u8 g[3] = {in[0], count == 2 ? in[1] : u8{0}, 0};
  out[0] = kAlphabet[g[0] >> 2];
  out[1] = kAlphabet[((g[0] & 3) << 4) | (g[1] >> 4)];
  out[2] = count == 1 ? kPad : kAlphabet[((g[1] & 15) << 2) | (g[2] >> 6)];
  out[3] = kPad;
}

// ---- decoding -----------------------------------------------------------------------------

bool AllInAlphabetPortable(const u8* in, std::size_t length) {
  // Two characters per lookup, several accumulators to keep the lookups independent; a
  // single invalid pair clears kValidPair for good.
  unsigned a = kValidPair, b = kValidPair, c = kValidPair, d = kValidPair;
  std::size_t i = 0;
  for (; i + 16 <= length; i += 16) {
    a &= PairAt(in + i) & PairAt(in + i + 2);
    b &= PairAt(in + i + 4) & PairAt(in + i + 6);
    c &= PairAt(in + i + 8) & PairAt(in + i + 10);
    d &= PairAt(in + i + 12) & PairAt(in + i + 14);
  }
  for (; i + 2 <= length; i += 2) a &= PairAt(in + i);
  if (i < length && kDecodeValue[in[i]] == kInvalid) return false;
  return (a & b & c & d) != 0;
}

// Decodes `groups` groups of validated alphabet characters, three bytes each.
void DecodeGroupsPortable(const u8* in, std::size_t groups, u8* out) {
  // Two groups give six bytes, stored as eight while the room is there; four per step.
  auto twoGroups = [](const u8* p) {
    return ((u64{PairAt(p)} << 36 ^ u64{PairAt(p + 2)} << 24 ^ u64{PairAt(p + 4)} << 12 ^ PairAt(p + 6)) ^ kPairMarks4)
           << 16;
  };
  std::size_t g = 0;
  for (; g + 5 <= groups; g += 4, in += 16, out += 12) {
    const u64 v = twoGroups(in), w = twoGroups(in + 8);
    StoreBE64(out, v);
    StoreBE64(out + 6, w);
  }
  for (; g + 3 <= groups; g += 2, in += 8, out += 6) StoreBE64(out, twoGroups(in));
  for (; g < groups; ++g, in += 4, out += 3) {
    const unsigned v = (PairAt(in) << 12 ^ PairAt(in + 2)) ^ kPairMarks2;
    out[0] = static_cast<u8>(v >> 16);
    out[1] = static_cast<u8>(v >> 8);
    out[2] = static_cast<u8>(v);
  }
}

// The last group keeps the arithmetic of every group: an "=" enters it as the value 99 and
// all three bytes are written, so the routine writes the same bytes whatever the padding.
void DecodeLastGroup(const u8* g, u8* out) {
  unsigned s[4];
  for (int i = 0; i < 4; ++i) s[i] = kDecodeValue[g[i]] == kInvalid ? kPadValue : kDecodeValue[g[i]];
  out[0] = static_cast<u8>((s[0] << 2) | (s[1] >> 4));
  out[1] = static_cast<u8>((s[1] << 4) | (s[2] >> 2));
  out[2] = static_cast<u8>((s[2] << 6) | s[3]);
}

// The number of final "=" (0, 1 or 2) of the last group, or -1 when the group is not
// alphabet characters followed by that many "=": an "=" at the second-to-last place before a
// non-"=" is thus refused.
int LastGroupPadding(const u8* g) {
  int pad = 0;
  if (g[3] == kPad) pad = g[2] == kPad ? 2 : 1;
  for (int i = 0; i < 4 - pad; ++i)
    if (kDecodeValue[g[i]] == kInvalid) return -1;
  return pad;
}

// All groups but the last, from a validated text, into `out` with `room` bytes.
void DecodeBody(Path path, const u8* in, std::size_t groups, u8* out, std::size_t room) {
  std::size_t done = 0;
  if (path == Path::kAvx512Vbmi) done = avx512::DecodeBlocks(in, groups, out);
  if (path == Path::kAvx2) done = avx2::DecodeBlocks(in, groups, out, room);
  DecodeGroupsPortable(in + 4 * done, groups - done, out + 3 * done);
}

// Every character is written and kept only when it is in the alphabet: no branch to
// mispredict, and the write at `kept` (never past `i`) stays inside the room.
std::size_t CompactAlphabetPortable(const u8* in, std::size_t length, u8* out) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const u8 c = in[i];
    out[kept] = c;
    kept += kDecodeValue[c] != kInvalid;
  }
  return kept;
}

}  // namespace

bool Avx2Supported() noexcept { return platform::Cpu().avx2; }

bool Avx512VbmiSupported() noexcept { return platform::Cpu().avx512vbmi; }

bool Supported(Path path) noexcept {
  switch (path) {
    case Path::kAvx512Vbmi:
      return Avx512VbmiSupported();
    case Path::kAvx2:
      return Avx2Supported();
    case Path::kPortable:
      return true;
  }
  return false;
}

Path SelectedPath() noexcept {
  if (Avx512VbmiSupported()) return Path::kAvx512Vbmi;
  return Avx2Supported() ? Path::kAvx2 : Path::kPortable;
}

bool Avx512Vbmi2Supported() noexcept { return platform::Cpu().avx512vbmi2; }

bool Supported(CompactPath path) noexcept {
  switch (path) {
    case CompactPath::kAvx512Vbmi2:
      return Avx512Vbmi2Supported();
    case CompactPath::kAvx2:
      return Avx2Supported();
    case CompactPath::kPortable:
      return true;
  }
  return false;
}

CompactPath SelectedCompactPath() noexcept {
  if (Avx512Vbmi2Supported()) return CompactPath::kAvx512Vbmi2;
  return Avx2Supported() ? CompactPath::kAvx2 : CompactPath::kPortable;
}

std::size_t CompactAlphabet(CompactPath path, const char* text, std::size_t length, unsigned char* out) {
  const auto* in = reinterpret_cast<const u8*>(text);
  if (path == CompactPath::kAvx512Vbmi2) return avx512::CompactAlphabet(in, length, out);
  std::size_t done = 0, kept = 0;
  if (path == CompactPath::kAvx2) kept = avx2::CompactAlphabet(in, length, out, &done);
  return kept + CompactAlphabetPortable(in + done, length - done, out + kept);
}

void DecodeAlphabetGroups(Path path, const unsigned char* in, std::size_t groups, unsigned char* out) {
  DecodeBody(path, in, groups, out, 3 * groups);
}

RB_DECL_TYPE Encode(Path path, char* out, const char* in, u64 outCapacity, u64 inLength, u64* outLength) {
  // N = 4 * ceil(inLength / 3), saturated instead of wrapping for lengths no buffer can have.
  const u64 groups = inLength / 3 + (inLength % 3 != 0 ? 1 : 0);
  const u64 needed = groups > std::numeric_limits<u64>::max() / 4 ? std::numeric_limits<u64>::max() : groups * 4;
  *outLength = needed;
  // Room for the terminator too; written so that N + 1 cannot wrap.
  if (outCapacity == 0 || needed > outCapacity - 1) return RB_OUTPUT_TOO_SMALL;

  const auto* src = reinterpret_cast<const u8*>(in);
  const auto length = static_cast<std::size_t>(inLength);
  std::size_t done = 0;
  if (path == Path::kAvx512Vbmi) done = avx512::EncodeBlocks(src, length, out);
  if (path == Path::kAvx2) done = avx2::EncodeBlocks(src, length, out);
  done += EncodeGroupsPortable(src + done, length - done, out + done / 3 * 4);
  if (done < length) EncodeFinalGroup(src + done, length - done, out + done / 3 * 4);
  out[needed] = '\0';
  return RB_OK;
}

RB_DECL_TYPE Decode(Path path, char* out, const char* in, u64 outCapacity, u64 inLength, u64* outLength) {
  const u64 decoded = 3 * (inLength / 4);
  *outLength = decoded;
  if (decoded > outCapacity) return RB_OUTPUT_TOO_SMALL;
  if (inLength % 4 != 0) return RB_INVALID_LENGTH;
  if (inLength == 0) return RB_OK;

  const auto* src = reinterpret_cast<const u8*>(in);
  auto* dst = reinterpret_cast<u8*>(out);
  const auto groups = static_cast<std::size_t>(inLength / 4);
  const u8* last = src + 4 * (groups - 1);
  // The whole text is checked before the first byte is written, so a refused text leaves
  // the output untouched. The padding is public: the result code and *outLength tell it.
  const int pad = frame::Declassified(LastGroupPadding(last));
  if (pad < 0) return RB_INVALID_CHARACTER;
  const std::size_t body = 4 * (groups - 1);
  // One pass over the text that writes nothing would need room for D bytes elsewhere, which
  // this routine may not allocate; the VBMI decoder reads the cached end of the text first.
  // Whether the text is valid is public: the result code tells it.
  const bool valid = frame::Declassified(path == Path::kAvx512Vbmi ? avx512::AllInAlphabet(src, body)
                                         : path == Path::kAvx2     ? avx2::AllInAlphabet(src, body)
                                                                   : AllInAlphabetPortable(src, body));
  if (!valid) return RB_INVALID_CHARACTER;
  DecodeBody(path, src, groups - 1, dst, static_cast<std::size_t>(decoded));
  DecodeLastGroup(last, dst + 3 * (groups - 1));
  *outLength = decoded - static_cast<unsigned>(pad);
  return RB_OK;
}

}  // namespace zel::base64
