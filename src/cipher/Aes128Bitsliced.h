// Constant-time AES-128 on 64-bit bit planes (four blocks per plane, two planes side by
// side where the compiler has vector types), the S-box as a boolean circuit: no table
// lookup, branch or loop bound that depends on key or data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel::aes128::bitsliced {

// Plane j holds bit j of 64 bytes, four blocks: byte (row r, column c) of block b sits
// at bit 16r + 4c + b.
inline constexpr std::size_t kPlaneBlocks = 4;
inline constexpr std::size_t kPlaneBytes = 16 * kPlaneBlocks;
using Planes = std::uint64_t[8];

#if defined(__GNUC__) || defined(__clang__)
#define ZEL_BITSLICED_LANES 2
// Two planes side by side, so that one SSE2 (or NEON) register works on eight blocks.
typedef std::uint64_t Word __attribute__((vector_size(16)));
#else
#define ZEL_BITSLICED_LANES 1
typedef std::uint64_t Word;
#endif

// Blocks ciphered together in one pass.
inline constexpr std::size_t kGroupBlocks = kPlaneBlocks * ZEL_BITSLICED_LANES;
inline constexpr std::size_t kGroupBytes = 16 * kGroupBlocks;

enum class Direction { kEncrypt, kDecrypt };

// Round keys 0 to 10, each repeated for all blocks of a group, as planes, arranged for one
// direction (the rounds skip ShiftRows, so each key is stored permuted like the state).
struct KeySchedule {
  Word rounds[11][8];
};

void ExpandKey(const std::uint8_t key[16], Direction direction, KeySchedule& schedule) noexcept;

// Enciphers (resp. deciphers), with a schedule expanded for that direction, `length` bytes, zero-completing a partial
// last block; `out` holds `length` rounded up to a multiple of 16 bytes. `in` may equal `out`.
void Encrypt(const KeySchedule& schedule, const std::uint8_t* in, std::size_t length, std::uint8_t* out) noexcept;
void Decrypt(const KeySchedule& schedule, const std::uint8_t* in, std::size_t length, std::uint8_t* out) noexcept;

// The building blocks, exposed for white-box tests.
void Pack(const std::uint8_t in[kPlaneBytes], Planes q) noexcept;
void Unpack(const Planes q, std::uint8_t out[kPlaneBytes]) noexcept;
void SubBytes(Planes q) noexcept;
void InvSubBytes(Planes q) noexcept;

}  // namespace zel::aes128::bitsliced
