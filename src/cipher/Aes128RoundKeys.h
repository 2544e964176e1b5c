// An expanded AES-128 key schedule as the AES instructions take it: eleven 16-byte round
// keys, aligned for the load instructions. Kept by an object that ciphers many calls under
// one key (AesChain), so that the schedule is not expanded again in each.
#pragma once

#include <cstdint>

namespace zel::aes128 {

struct alignas(16) RoundKeys {
  std::uint8_t bytes[11][16];
};

}  // namespace zel::aes128
