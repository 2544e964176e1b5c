#include "encoding/Base64Codec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "encoding/Base64Avx2.h"
#include "encoding/Base64Tables.h"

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

// The 6-bit value of a character already moved to its place in the 24-bit group, one table
// per position, so a group is four lookups and three ORs.
template <unsigned Shift>
constexpr std::array<std::uint32_t, 256> ShiftedValues() {
  std::array<std::uint32_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) t[c] = static_cast<std::uint32_t>(kDecodeValue[c] & 63) << Shift;
  return t;
}
constexpr auto kDecode0 = ShiftedValues<18>();
constexpr auto kDecode1 = ShiftedValues<12>();
constexpr auto kDecode2 = ShiftedValues<6>();
constexpr auto kDecode3 = ShiftedValues<0>();

// Value that a character outside the alphabet takes in the arithmetic of the last group,
// where only "=" can occur once the text is validated.
constexpr unsigned kPadValue = 99;

// Big-endian loads and stores written byte by byte; compilers turn them into one move and
// a byte swap, and they stay correct on any byte order.
inline u64 LoadBE64(const u8* p) {
  u64 v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}
inline void StoreBE64(u8* p, u64 v) {
  for (int i = 7; i >= 0; --i) {
    p[i] = static_cast<u8>(v);
    v >>= 8;
  }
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
  u8 g[3] = {0, 0, 0};
  std::memcpy(g, in, count);
  out[0] = kAlphabet[g[0] >> 2];
  out[1] = kAlphabet[((g[0] & 3) << 4) | (g[1] >> 4)];
  out[2] = count == 1 ? kPad : kAlphabet[((g[1] & 15) << 2) | (g[2] >> 6)];
  out[3] = kPad;
}

// ---- decoding -----------------------------------------------------------------------------

bool AllInAlphabetPortable(const u8* in, std::size_t length) {
  // Several accumulators keep the lookups independent; the top bit marks a bad byte.
  u8 a = 0, b = 0, c = 0, d = 0;
  std::size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    a |= kDecodeValue[in[i]];
    b |= kDecodeValue[in[i + 1]];
    c |= kDecodeValue[in[i + 2]];
    d |= kDecodeValue[in[i + 3]];
  }
  for (; i < length; ++i) a |= kDecodeValue[in[i]];
  return ((a | b | c | d) & 0x80) == 0;
}

inline std::uint32_t DecodeGroup(const u8* g) {
  return kDecode0[g[0]] | kDecode1[g[1]] | kDecode2[g[2]] | kDecode3[g[3]];
}

// Decodes `groups` groups of validated alphabet characters, three bytes each.
void DecodeGroupsPortable(const u8* in, std::size_t groups, u8* out) {
  std::size_t g = 0;
  // Two groups to six bytes per step, stored as eight while the room is there.
  for (; g + 3 <= groups; g += 2, in += 8, out += 6) {
    StoreBE64(out, (u64{DecodeGroup(in)} << 24 | DecodeGroup(in + 4)) << 16);
  }
  for (; g < groups; ++g, in += 4, out += 3) {
    const std::uint32_t v = DecodeGroup(in);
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

// Number of trailing "=" of a text whose length is a multiple of 4.
unsigned PadCount(const u8* in, u64 length) {
  unsigned pad = 0;
  if (length >= 1 && in[length - 1] == kPad) ++pad;
  if (length >= 2 && in[length - 2] == kPad) ++pad;
  return pad;
}

bool ValidText(Path path, const u8* in, u64 length) {
  // Everything but up to two final "=" must be alphabet characters. A "=" before the last
  // two, or at the second-to-last place before a non-"=", is then caught as a bad byte.
  unsigned pad = 0;
  if (length >= 1 && in[length - 1] == kPad) pad = (length >= 2 && in[length - 2] == kPad) ? 2 : 1;
  const auto body = static_cast<std::size_t>(length - pad);
  if (path == Path::kAvx2) return avx2::AllInAlphabet(in, body);
  return AllInAlphabetPortable(in, body);
}

}  // namespace

bool Avx2Supported() noexcept {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // Checks the CPU flag and that the OS saves the YMM registers.
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return supported;
#else
  return false;
#endif
}

Path SelectedPath() noexcept {
  static const Path path = [] {
    const char* force = std::getenv("ZEL_FORCE_PORTABLE");
    if (force != nullptr && std::strcmp(force, "1") == 0) return Path::kPortable;
    return Avx2Supported() ? Path::kAvx2 : Path::kPortable;
  }();
  return path;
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
  // The whole text is checked before the first byte is written, so a refused text leaves
  // the output untouched.
  if (!ValidText(path, src, inLength)) return RB_INVALID_CHARACTER;

  auto* dst = reinterpret_cast<u8*>(out);
  const auto groups = static_cast<std::size_t>(inLength / 4);
  // All groups but the last hold alphabet characters only.
  std::size_t done = 0;
  if (path == Path::kAvx2) done = avx2::DecodeBlocks(src, groups - 1, dst, static_cast<std::size_t>(decoded));
  DecodeGroupsPortable(src + 4 * done, groups - 1 - done, dst + 3 * done);
  DecodeLastGroup(src + 4 * (groups - 1), dst + 3 * (groups - 1));
  *outLength = decoded - PadCount(src, inLength);
  return RB_OK;
}

}  // namespace zel::base64
