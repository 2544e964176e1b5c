// AES-128 with the vector AES instructions (VAES): the AES-NI rounds on two blocks per
// 256-bit register, or four per 512-bit register where AVX-512 is usable. Compiled for
// baseline x86-64: only these functions carry the instruction-set attributes, and they
// must be called only when Supported() is true for the width.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/Aes128RoundKeys.h"

namespace zel::aes128::vaes {

enum class Width {
  k256,  // AVX2 registers, two blocks each
  k512,  // AVX-512 registers, four blocks each
};

// Whether the processor has VAES at this width (with AES-NI, AVX2 and, for k512, AVX-512
// F, BW and VL, the OS saving the registers) and this build carries the code.
bool Supported(Width width) noexcept;

// Enciphers (resp. deciphers) `length` bytes with the 16-byte key, zero-completing a partial
// last block; `out` holds `length` rounded up to a multiple of 16 bytes. `in` may equal `out`.
void Encrypt(Width width, const std::uint8_t key[16], const std::uint8_t* in, std::size_t length,
             std::uint8_t* out) noexcept;
void Decrypt(Width width, const std::uint8_t key[16], const std::uint8_t* in, std::size_t length,
             std::uint8_t* out) noexcept;

// The parallel modes under a schedule expanded once (ni::ExpandKeys), as in Aes128Ni.h:
// ECB both ways, CBC and CFB decryption; whole blocks, `in` may equal `out`.
void EncryptBlocks(Width width, const RoundKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t blocks) noexcept;
void DecryptBlocks(Width width, const RoundKeys& inverseKeys, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t blocks) noexcept;
void CbcDecrypt(Width width, const RoundKeys& inverseKeys, std::uint8_t chain[16], const std::uint8_t* in,
                std::uint8_t* out, std::size_t blocks) noexcept;
void CfbDecrypt(Width width, const RoundKeys& keys, std::uint8_t chain[16], const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks) noexcept;

}  // namespace zel::aes128::vaes
