#include "cipher/AesPadding.h"

#include <cstdint>
#include <cstring>

namespace zel::aes {
namespace {

using SchemeDef = CryptoPP::BlockPaddingSchemeDef;
using Mask = std::uint32_t;

constexpr Mask kBlock = kBlockSize;

// The masks below are all ones or all zeros, made from arithmetic alone: a comparison or a
// ?: on a padding byte could become a branch. The compiler must not see through them
// either, or it may turn a mask back into one.
inline Mask Opaque(Mask x) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  __asm__("" : "+r"(x));
#endif
  return x;
}

// All ones when `x` is 0. For x below 2^31, as every value here is.
inline Mask IsZero(Mask x) noexcept { return Opaque(0u - ((~x & (x - 1)) >> 31)); }

// All ones when a < b, both below 2^31.
inline Mask IsLess(Mask a, Mask b) noexcept { return Opaque(0u - ((a - b) >> 31)); }

inline Mask Select(Mask mask, Mask ifSet, Mask ifClear) noexcept { return (mask & ifSet) | (~mask & ifClear); }

// PKCS #7: the last byte p, 1 to 16, and the p bytes ending the block all equal to p.
// Every byte is compared; the mask keeps the comparisons that lie inside the padding.
PaddingCheck CheckPkcs(const unsigned char* last) noexcept {
  const Mask pad = last[kBlock - 1];
  Mask good = ~IsZero(pad) & IsLess(pad, kBlock + 1);
  for (Mask i = 0; i < kBlock; ++i) {
    const Mask inPadding = IsLess(kBlock - 1 - i, pad);
    good &= ~inPadding | IsZero(last[i] ^ pad);
  }
  return {pad & good, (good & 1) != 0};
}

// 0x80 then zero bytes: the last non-zero byte, found by a pass over all 16, must be 0x80.
// The padding runs from it to the end; a block without one (all zero) is refused.
PaddingCheck CheckOneAndZeros(const unsigned char* last) noexcept {
  Mask at = 0, marker = 0;
  for (Mask i = 0; i < kBlock; ++i) {
    const Mask nonZero = ~IsZero(last[i]);
    at = Select(nonZero, i, at);
    marker = Select(nonZero, last[i], marker);
  }
  const Mask good = IsZero(marker ^ 0x80);
  return {(kBlock - at) & good, (good & 1) != 0};
}

// W3C: only the count in the last byte, 1 to 16, is checked.
PaddingCheck CheckW3c(const unsigned char* last) noexcept {
  const Mask pad = last[kBlock - 1];
  const Mask good = ~IsZero(pad) & IsLess(pad, kBlock + 1);
  return {pad & good, (good & 1) != 0};
}

}  // namespace

Scheme ToScheme(AESBlockPadding padding) noexcept {
  switch (padding) {
    case AES_NO_PADDING:
      return SchemeDef::NO_PADDING;
    case AES_ZEROS_PADDING:
      return SchemeDef::ZEROS_PADDING;
    case AES_PKCS_PADDING:
      return SchemeDef::PKCS_PADDING;
    case AES_ONE_AND_ZEROS_PADDING:
      return SchemeDef::ONE_AND_ZEROS_PADDING;
    case AES_DEFAULT_PADDING:
    default:
      return SchemeDef::DEFAULT_PADDING;
  }
}

bool RemovesPadding(Scheme scheme) noexcept {
  return scheme == SchemeDef::PKCS_PADDING || scheme == SchemeDef::DEFAULT_PADDING ||
         scheme == SchemeDef::ONE_AND_ZEROS_PADDING || scheme == SchemeDef::W3C_PADDING;
}

bool PadLastBlock(Scheme scheme, const unsigned char* tail, std::size_t tailLength,
                  unsigned char block[kBlockSize]) noexcept {
  if (scheme == SchemeDef::NO_PADDING || (scheme == SchemeDef::ZEROS_PADDING && tailLength == 0)) return false;
  if (tailLength != 0) std::memcpy(block, tail, tailLength);
  unsigned char* padding = block + tailLength;
  const std::size_t count = kBlockSize - tailLength;
  const auto countByte = static_cast<unsigned char>(count);
  switch (scheme) {
    case SchemeDef::ZEROS_PADDING:
      std::memset(padding, 0, count);
      break;
    case SchemeDef::ONE_AND_ZEROS_PADDING:
      padding[0] = 0x80;
      std::memset(padding + 1, 0, count - 1);
      break;
    case SchemeDef::W3C_PADDING:
      std::memset(padding, 0, count - 1);
      block[kBlockSize - 1] = countByte;
      break;
    default:  // PKCS #7, which DEFAULT_PADDING is in a block mode: 1 to 16 bytes of the count
      std::memset(padding, countByte, count);
      break;
  }
  return true;
}

PaddingCheck CheckPadding(Scheme scheme, const unsigned char* lastBlock) noexcept {
  switch (scheme) {
    case SchemeDef::PKCS_PADDING:
    case SchemeDef::DEFAULT_PADDING:
      return CheckPkcs(lastBlock);
    case SchemeDef::ONE_AND_ZEROS_PADDING:
      return CheckOneAndZeros(lastBlock);
    case SchemeDef::W3C_PADDING:
      return CheckW3c(lastBlock);
    default:  // NO_PADDING and ZEROS_PADDING leave the block as it is
      return {0, true};
  }
}

std::size_t PaddingToRemove(Scheme scheme, const unsigned char* lastBlock) {
  const PaddingCheck check = CheckPadding(scheme, lastBlock);
  if (check.valid) return check.length;
  switch (scheme) {
    case SchemeDef::ONE_AND_ZEROS_PADDING:
      throw CryptoPP::InvalidCiphertext("StreamTransformationFilter: invalid ones-and-zeros padding found");
    case SchemeDef::W3C_PADDING:
      throw CryptoPP::InvalidCiphertext("StreamTransformationFilter: invalid W3C block padding found");
    default:
      throw CryptoPP::InvalidCiphertext("StreamTransformationFilter: invalid PKCS #7 block padding found");
  }
}

}  // namespace zel::aes
