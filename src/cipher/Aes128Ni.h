// AES-128 with the x86-64 AES instructions, eight blocks in flight. Compiled for baseline
// x86-64: only these functions carry the instruction-set attributes, and they must be
// called only when Supported() is true.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel::aes128::ni {

// Whether the processor has AES-NI and SSE4.1 and this build carries the code.
bool Supported() noexcept;

// Enciphers (resp. deciphers) `length` bytes with the 16-byte key, zero-completing a partial
// last block; `out` holds `length` rounded up to a multiple of 16 bytes. `in` may equal `out`.
void Encrypt(const std::uint8_t key[16], const std::uint8_t* in, std::size_t length, std::uint8_t* out) noexcept;
void Decrypt(const std::uint8_t key[16], const std::uint8_t* in, std::size_t length, std::uint8_t* out) noexcept;

}  // namespace zel::aes128::ni
