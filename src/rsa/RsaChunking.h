// The chunked RSA encryption of CZelRSA: the sizes, the argument checks and the block loop.
#pragma once

#include <cstdint>
#include <memory>

#include <cryptopp/cryptlib.h>

#include "rsa/RsaKey.h"

namespace zel::rsa {

enum class Scheme { kOaepSha1, kPkcs1v15 };

// Bytes a block of the scheme spends on its encoding: two SHA-1 digests and 2 for OAEP.
[[nodiscard]] constexpr std::uint32_t Overhead(Scheme scheme) noexcept { return scheme == Scheme::kOaepSha1 ? 42 : 11; }

// kMaxModulusBytes (RsaKey.h) is the largest modulus the operations take: 16,384 bits. The
// setters store nothing larger in magnitude than 2^16384, which is above it.

// The sizes of one call, from the modulus byte count m: k plaintext bytes per chunk.
struct Chunking {
  std::uint64_t m = 0;
  std::uint64_t k = 0;

  Chunking(Scheme scheme, std::uint64_t modulusBytes) noexcept
      : m(modulusBytes), k(modulusBytes > Overhead(scheme) ? modulusBytes - Overhead(scheme) : 0) {}

  // No message fits a block of this modulus.
  [[nodiscard]] bool TooShort() const noexcept { return k == 0; }
  [[nodiscard]] bool TooLong() const noexcept { return m > kMaxModulusBytes; }
  // c·m for `length` plaintext bytes; in 64 bits, so that the frame can refuse it.
  [[nodiscard]] std::uint64_t CipherLength(std::uint32_t length) const noexcept { return (length + k - 1) / k * m; }
  // c·k for `length` ciphertext bytes, a trailing partial block counted as a block.
  [[nodiscard]] std::uint64_t Capacity(std::uint32_t length) const noexcept { return (length + m - 1) / m * k; }
};

// An instance's key with the encryptor and decryptor objects built from it. They are
// kept between calls and built again only after the key changed: one RSA block costs tens
// of microseconds, copying the key into new objects for every call a measurable part.
class ChunkedRsa {
 public:
  RsaKey& Key() { return key_; }
  const RsaKey& Key() const { return key_; }

  [[nodiscard]] int Encrypt(Scheme scheme, const char* data, unsigned int length, char** output,
                            unsigned int& outputLength, unsigned int& fillerCount);

  [[nodiscard]] int Decrypt(Scheme scheme, const char* data, unsigned int length, unsigned int fillerCount,
                            char** output, unsigned int& outputLength);

  // Each block's own message, end to end: no filler count needed.
  [[nodiscard]] int DecryptExact(Scheme scheme, const char* data, unsigned int length, char** output,
                                 unsigned int& outputLength);

 private:
  template <typename T>
  struct Built {
    std::unique_ptr<T> object;
    std::uint64_t version = 0;
  };

  const CryptoPP::PK_Encryptor& EncryptorFor(Scheme scheme);
  // Works out the private factors first when n, e or d changed; throws when refused.
  const CryptoPP::PK_Decryptor& DecryptorFor(Scheme scheme);

  RsaKey key_;
  Built<CryptoPP::PK_Encryptor> encryptors_[2];
  Built<CryptoPP::PK_Decryptor> decryptors_[2];
};

}  // namespace zel::rsa
