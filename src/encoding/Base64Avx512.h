// AVX-512 VBMI kernels for Base64: 48 bytes to 64 characters per step and back, with byte
// permutes doing the table lookups. Call only when Cpu().avx512vbmi is set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel::base64::avx512 {

// Groups of four characters in one vector block.
inline constexpr std::size_t kBlockGroups = 16;

// Encodes all whole 3-byte groups of `in` (reading no byte past `length`) into `out`,
// writing exactly 4/3 as many characters. Returns the number of input bytes consumed,
// `length` rounded down to a multiple of 3.
std::size_t EncodeBlocks(const std::uint8_t* in, std::size_t length, char* out);

// True when all `length` bytes at `in` belong to the alphabet. Reads no byte past the end.
bool AllInAlphabet(const std::uint8_t* in, std::size_t length);

// Decodes `groups` 4-character groups of already validated text, three bytes each, writing
// exactly the 3 * `groups` bytes at `out` and nothing around them. Returns `groups`.
std::size_t DecodeBlocks(const std::uint8_t* in, std::size_t groups, std::uint8_t* out);

// AVX-512 VBMI2: copies the bytes of in[0, length) that belong to the alphabet to `out`, in
// their order, and returns their count. Writes nothing at or past out + length; `out` may be
// `in`. Call only when Cpu().avx512vbmi2 is set.
std::size_t CompactAlphabet(const std::uint8_t* in, std::size_t length, std::uint8_t* out);

}  // namespace zel::base64::avx512
