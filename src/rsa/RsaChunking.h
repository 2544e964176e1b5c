// The chunked RSA encryption of CZelRSA: the sizes, the argument checks and the block loop.
#pragma once

#include <cstdint>

#include "rsa/RsaKey.h"

namespace zel::rsa {

enum class Scheme { kOaepSha1, kPkcs1v15 };

// Bytes a block of the scheme spends on its encoding: two SHA-1 digests and 2 for OAEP.
[[nodiscard]] constexpr std::uint32_t Overhead(Scheme scheme) noexcept {
  return scheme == Scheme::kOaepSha1 ? 42 : 11;
}

// The sizes of one call, from the modulus byte count m: k plaintext bytes per chunk.
struct Chunking {
  std::uint64_t m = 0;
  std::uint64_t k = 0;

  Chunking(Scheme scheme, std::uint64_t modulusBytes) noexcept
      : m(modulusBytes), k(modulusBytes > Overhead(scheme) ? modulusBytes - Overhead(scheme) : 0) {}

  // No message fits a block of this modulus.
  [[nodiscard]] bool TooShort() const noexcept { return k == 0; }
  // c·m for `length` plaintext bytes; in 64 bits, so that the frame can refuse it.
  [[nodiscard]] std::uint64_t CipherLength(std::uint32_t length) const noexcept {
    return (length + k - 1) / k * m;
  }
  // c·k for `length` ciphertext bytes, a trailing partial block counted as a block.
  [[nodiscard]] std::uint64_t Capacity(std::uint32_t length) const noexcept {
    return (length + m - 1) / m * k;
  }
};

[[nodiscard]] int Encrypt(Scheme scheme, RsaKey& key, const char* data, unsigned int length, char** output,
                          unsigned int& outputLength, unsigned int& fillerCount);

[[nodiscard]] int Decrypt(Scheme scheme, RsaKey& key, const char* data, unsigned int length,
                          unsigned int fillerCount, char** output, unsigned int& outputLength);

}  // namespace zel::rsa
