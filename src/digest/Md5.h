// The library's own MD5 (RFC 1321).
#pragma once

#include <cstddef>
#include <cstdint>

#include "digest/BlockStream.h"

namespace zel::digest {

inline constexpr std::size_t kMd5DigestSize = 16;

// Writes the MD5 digest of the `length` bytes at `data` to `digest`. `data` is not read
// when `length` is 0.
void Md5(const unsigned char* data, std::uint64_t length, unsigned char* digest) noexcept;

// The state of an MD5 digest over a message handed in pieces.
struct Md5Stream {
  std::uint32_t state[4];
  BlockBuffer buffer;
};

// Starts a new message (also discards and wipes an unfinished one).
void Md5Init(Md5Stream& s) noexcept;
// Appends the `length` bytes at `data`; `data` is not read when `length` is 0.
void Md5Update(Md5Stream& s, const unsigned char* data, std::size_t length) noexcept;
// Writes the digest of the message to `digest` and starts a new message, the chaining
// state and buffered bytes overwritten.
void Md5Final(Md5Stream& s, unsigned char digest[kMd5DigestSize]) noexcept;

// Applies the compression function to `count` consecutive 64-byte blocks.
void Md5Blocks(std::uint32_t state[4], const unsigned char* blocks, std::size_t count) noexcept;

}  // namespace zel::digest
