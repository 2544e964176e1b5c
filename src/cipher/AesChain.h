// AES-128 keyed for one mode and one direction, with the chaining value carried from call
// to call: the block engine under CZelAESStream. It works on whole 16-byte blocks only;
// padding, partial blocks and filler counts are the stream's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/Aes128Dispatch.h"
#include "cipher/AesPipeline.h"

namespace zel::aes {

class AesChain {
 public:
  // `iv` is ignored in ECB. Both are copied; nothing is kept of the caller's bytes. The key
  // schedule is expanded here, once, for `engine`; an engine this processor or build cannot
  // run (or kReference) gives the portable one. Parallel work (ECB, CBC and CFB decryption)
  // goes to the engine itself, the serial modes to the AES instructions one block at a time
  // (on any of the three instruction engines), or the bitsliced code one block per group.
  AesChain(Mode mode, bool encrypting, const std::uint8_t key[16], const std::uint8_t iv[16],
           aes128::Engine engine = aes128::SelectedEngine());
  // Overwrites the key schedule and the chaining value.
  ~AesChain();
  AesChain(const AesChain&) = delete;
  AesChain& operator=(const AesChain&) = delete;

  // Ciphers `blocks` whole blocks from `in` to `out`, continuing the chain; `in` may equal
  // `out`.
  void Process(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);
  // Starts the chain again from the IV, under the same key.
  void Restart();

  // The engine the instance runs on.
  aes128::Engine engine() const;

 private:
  struct State;
  State* state_;
};

}  // namespace zel::aes
