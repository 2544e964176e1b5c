// Constant-time AES-128 on 64-bit bit planes: four blocks at a time, the S-box as a
// boolean circuit, no table lookup, branch or loop bound that depends on key or data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel::aes128::bitsliced {

// Blocks ciphered together in one pass.
inline constexpr std::size_t kGroupBlocks = 4;
inline constexpr std::size_t kGroupBytes = 16 * kGroupBlocks;

// Plane j holds bit j of 64 bytes: byte (row r, column c) of block b sits at bit
// 16c + 4r + b.
using Planes = std::uint64_t[8];

// Round keys 0 to 10, each repeated for the four blocks of a group, as planes.
struct KeySchedule {
  std::uint64_t rounds[11][8];
};

void ExpandKey(const std::uint8_t key[16], KeySchedule& schedule) noexcept;

// Enciphers (resp. deciphers) `length` bytes, zero-completing a partial last block; `out`
// holds `length` rounded up to a multiple of 16 bytes. `in` may equal `out`.
void Encrypt(const KeySchedule& schedule, const std::uint8_t* in, std::size_t length, std::uint8_t* out) noexcept;
void Decrypt(const KeySchedule& schedule, const std::uint8_t* in, std::size_t length, std::uint8_t* out) noexcept;

// The building blocks, exposed for white-box tests.
void Pack(const std::uint8_t in[kGroupBytes], Planes q) noexcept;
void Unpack(const Planes q, std::uint8_t out[kGroupBytes]) noexcept;
void SubBytes(Planes q) noexcept;
void InvSubBytes(Planes q) noexcept;

// Overwrites `size` bytes in a way the compiler may not drop.
void Wipe(void* p, std::size_t size) noexcept;

}  // namespace zel::aes128::bitsliced
