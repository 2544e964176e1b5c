// The padding schemes of CZelAES's block modes, over the last 16-byte block alone: the
// public enum mapped onto Crypto++'s, the last block completed on encryption, and the
// padding checked and measured on decryption, decided as Crypto++'s
// StreamTransformationFilter decides it.
#pragma once

#include <cstddef>

#include <cryptopp/filters.h>

#include <zelencrypt/CZelAES.h>

namespace zel::aes {

using Scheme = CryptoPP::BlockPaddingSchemeDef::BlockPaddingScheme;

inline constexpr std::size_t kBlockSize = 16;

// Maps the public padding value onto Crypto++'s scheme by name: Crypto++ numbers its schemes
// differently (its 4 is W3C_PADDING), so the integer is never passed through. Every value
// outside 0..4 selects DEFAULT_PADDING.
[[nodiscard]] Scheme ToScheme(AESBlockPadding padding) noexcept;

// Whether decryption under `scheme` takes padding off the last block (PKCS, DEFAULT,
// ONE_AND_ZEROS, W3C), and so refuses a ciphertext with no block at all.
[[nodiscard]] bool RemovesPadding(Scheme scheme) noexcept;

// Writes the last block of an encryption to `block`: the `tailLength` (0 to 15) bytes at
// `tail` (not read when `tailLength` is 0), then the scheme's padding. Returns false,
// writing nothing, where the scheme adds no block: always under NO_PADDING, and under
// ZEROS_PADDING when there is no tail.
[[nodiscard]] bool PadLastBlock(Scheme scheme, const unsigned char* tail, std::size_t tailLength,
                                unsigned char block[kBlockSize]) noexcept;

// The padding found at the end of a decrypted last block: `length` bytes of it (0 for the
// schemes that remove nothing), `valid` false where the scheme's padding is not there, and
// `length` then 0. All 16 bytes are read, with no branch or memory index on their values,
// so the time taken does not tell where a bad byte sits or how long the padding is.
struct PaddingCheck {
  std::size_t length;
  bool valid;
};
[[nodiscard]] PaddingCheck CheckPadding(Scheme scheme, const unsigned char* lastBlock) noexcept;

// How many bytes the scheme removes from the decrypted last block; throws
// CryptoPP::InvalidCiphertext with the filter's message for padding that is not there.
[[nodiscard]] std::size_t PaddingToRemove(Scheme scheme, const unsigned char* lastBlock);

}  // namespace zel::aes
