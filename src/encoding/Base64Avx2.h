// AVX2 kernels for Base64. Each returns how far it got; the caller finishes the rest with
// the portable code. Call only when AVX2 is supported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel::base64::avx2 {

// Groups of four characters in one vector block.
inline constexpr std::size_t kBlockGroups = 8;

// Encodes the whole 3-byte groups of `in` (reading at most `length` bytes) into `out`, or
// nothing when there are fewer than 24 bytes. Returns the number of input bytes consumed, a
// multiple of 3; `out` got 4/3 as many characters.
std::size_t EncodeBlocks(const std::uint8_t* in, std::size_t length, char* out);

// True when all `length` bytes at `in` belong to the alphabet.
bool AllInAlphabet(const std::uint8_t* in, std::size_t length);

// Decodes `groups` 4-character groups of already validated text, three bytes each, writing
// no byte at or past out + `outRoom` (at least 3 * `groups`). Returns `groups`, or 0 when
// there are fewer than kBlockGroups.
std::size_t DecodeBlocks(const std::uint8_t* in, std::size_t groups, std::uint8_t* out, std::size_t outRoom);

// Copies the bytes of the whole 32-byte blocks of in[0, length) that belong to the alphabet
// to `out`, in their order; returns their count and sets `*consumed` to the bytes read (a
// multiple of 32). Writes nothing at or past out + *consumed; `out` may be `in`.
std::size_t CompactAlphabet(const std::uint8_t* in, std::size_t length, std::uint8_t* out, std::size_t* consumed);

}  // namespace zel::base64::avx2
