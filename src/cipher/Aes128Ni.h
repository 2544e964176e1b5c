// AES-128 with the x86-64 AES instructions, twelve blocks in flight. Compiled for baseline
// x86-64: only these functions carry the instruction-set attributes, and they must be
// called only when Supported() is true.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/Aes128RoundKeys.h"

namespace zel::aes128::ni {

// Whether the processor has AES-NI and SSE4.1 and this build carries the code.
bool Supported() noexcept;

// Enciphers (resp. deciphers) `length` bytes with the 16-byte key, zero-completing a partial
// last block; `out` holds `length` rounded up to a multiple of 16 bytes. `in` may equal `out`.
void Encrypt(const std::uint8_t key[16], const std::uint8_t* in, std::size_t length, std::uint8_t* out) noexcept;
void Decrypt(const std::uint8_t key[16], const std::uint8_t* in, std::size_t length, std::uint8_t* out) noexcept;

// The chained modes under a schedule expanded once (AesChain): whole blocks, `in` may equal
// `out`, `chain` the 16-byte chaining value, read and left for the next call.

// The cipher's round keys, or with `inverse` those of the equivalent inverse cipher.
void ExpandKeys(const std::uint8_t key[16], bool inverse, RoundKeys& keys) noexcept;
// ECB over `blocks` blocks with keys expanded for that direction.
void EncryptBlocks(const RoundKeys& keys, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept;
void DecryptBlocks(const RoundKeys& inverseKeys, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t blocks) noexcept;
// The serial modes, one block at a time on the shortest dependency chain: ten rounds.
void CbcEncrypt(const RoundKeys& keys, std::uint8_t chain[16], const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks) noexcept;
void CfbEncrypt(const RoundKeys& keys, std::uint8_t chain[16], const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks) noexcept;
void Ofb(const RoundKeys& keys, std::uint8_t chain[16], const std::uint8_t* in, std::uint8_t* out,
         std::size_t blocks) noexcept;
// The parallel chained decryptions, twelve blocks in flight.
void CbcDecrypt(const RoundKeys& inverseKeys, std::uint8_t chain[16], const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks) noexcept;
void CfbDecrypt(const RoundKeys& keys, std::uint8_t chain[16], const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks) noexcept;

}  // namespace zel::aes128::ni
