// The library's own MD5 (RFC 1321).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel::digest {

inline constexpr std::size_t kMd5DigestSize = 16;

// Writes the MD5 digest of the `length` bytes at `data` to `digest`. `data` is not read
// when `length` is 0.
void Md5(const unsigned char* data, std::uint64_t length, unsigned char* digest) noexcept;

// Applies the compression function to `count` consecutive 64-byte blocks.
void Md5Blocks(std::uint32_t state[4], const unsigned char* blocks, std::size_t count) noexcept;

}  // namespace zel::digest
