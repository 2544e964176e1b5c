// The body of CZelAESStream, with the IV as a parameter: the public class passes the
// deployment's IV, the white-box tests the IVs of published vectors.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zelencrypt/CZelAES.h>

#include "cipher/AesChain.h"
#include "cipher/AesPadding.h"
#include "cipher/AesPipeline.h"
#include "cipher/CipherPieces.h"

namespace zel::aes {

class AesStream {
 public:
  // RESULT_OK when a stream may be made with these settings, else the code
  // CZelAESStream::CreateInstance returns for them (the pointers are its own checks).
  [[nodiscard]] static int Check(bool encrypting, Mode mode, AESBlockPadding padding, std::size_t fillerCount) noexcept;

  // Settings that Check accepted. `key` is 16 bytes; both it and `iv` are copied.
  AesStream(bool encrypting, Mode mode, AESBlockPadding padding, const char* key, const unsigned char* iv,
            std::size_t fillerCount);
  // Overwrites the key schedule, the chain and every byte kept.
  ~AesStream();
  AesStream(const AesStream&) = delete;
  AesStream& operator=(const AesStream&) = delete;

  // CZelAESStream::Update and Final.
  [[nodiscard]] int Update(const char* data, std::size_t length, char* output, std::size_t outputCapacity,
                           std::size_t& outputLength);
  [[nodiscard]] int Final(char* output, std::size_t outputCapacity, std::size_t& outputLength,
                          std::size_t& fillerCount);

 private:
  // How the end of the message is treated.
  enum class End {
    kEncrypt,  // padding or filler added
    kExact,    // ECB/CBC decryption under a padding that records the length: it is checked and removed
    kCut,      // decryption that leaves the filler count off the end
  };

  int FinalEncrypt(std::uint8_t* out, std::size_t capacity, std::size_t& written, std::size_t& filler);
  int FinalExact(std::uint8_t* out, std::size_t capacity, std::size_t& written, std::size_t& filler);
  int FinalCut(std::uint8_t* out, std::size_t capacity, std::size_t& written, std::size_t& filler);
  // Ciphers the `n` (below 16) bytes at `in` as the leading bytes of a zero-completed block.
  void PartialBlock(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
  void Restart() noexcept;

  Mode mode_;
  Scheme scheme_;
  End end_;
  std::size_t filler_;
  AesChain chain_;
  cipher::HeldBytes<kBlockSize> held_;
  std::uint64_t total_ = 0;
  // kExact: the last block, decrypted by a Final that then lacked the room to write it (the
  // chain has moved past it; a retry or a further Update takes it from here).
  std::uint8_t lastPlain_[kBlockSize] = {};
  bool lastReady_ = false;
};

}  // namespace zel::aes
