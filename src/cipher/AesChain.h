// AES-128 keyed for one mode and one direction, with the chaining value carried from call
// to call: the block engine under CZelAESStream. It works on whole 16-byte blocks only;
// padding, partial blocks and filler counts are the stream's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/AesPipeline.h"

namespace zel::aes {

class AesChain {
 public:
  // `iv` is ignored in ECB. Both are copied; nothing is kept of the caller's bytes.
  AesChain(Mode mode, bool encrypting, const std::uint8_t key[16], const std::uint8_t iv[16]);
  // Overwrites the key schedule and the chaining value.
  ~AesChain();
  AesChain(const AesChain&) = delete;
  AesChain& operator=(const AesChain&) = delete;

  // Ciphers `blocks` whole blocks from `in` to `out`, continuing the chain; `in` may equal
  // `out`.
  void Process(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);
  // Starts the chain again from the IV, under the same key.
  void Restart();

 private:
  struct State;
  State* state_;
};

}  // namespace zel::aes
