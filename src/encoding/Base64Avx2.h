// AVX2 kernels for the bulk of a Base64 text. Each handles whole blocks and returns how far
// it got; the caller finishes the rest with the portable code. Call only when AVX2 is
// supported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel::base64::avx2 {

// Encodes whole 24-byte blocks of `in` (reading at most `length` bytes) into `out`.
// Returns the number of input bytes consumed, a multiple of 24; `out` got 4/3 as many.
std::size_t EncodeBlocks(const std::uint8_t* in, std::size_t length, char* out);

// True when all `length` bytes at `in` belong to the alphabet.
bool AllInAlphabet(const std::uint8_t* in, std::size_t length);

// Decodes whole 32-character blocks of already validated text: at most `groups` 4-character
// groups, writing no byte at or past out + `outRoom`. Returns the number of groups decoded.
std::size_t DecodeBlocks(const std::uint8_t* in, std::size_t groups, std::uint8_t* out, std::size_t outRoom);

}  // namespace zel::base64::avx2
