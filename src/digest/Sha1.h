// The library's own SHA-1 (FIPS 180), with an SHA-NI transform chosen at run time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "digest/BlockStream.h"
#include "digest/DigestPath.h"

namespace zel::digest {

inline constexpr std::size_t kSha1DigestSize = 20;

// Writes the SHA-1 digest of the `length` bytes at `data` to `digest`. `data` is not read
// when `length` is 0.
void Sha1(const unsigned char* data, std::uint64_t length, unsigned char* digest, Path path = Path::kBest) noexcept;

using Sha1BlocksFunction = void (*)(std::uint32_t state[5], const unsigned char* blocks, std::size_t count) noexcept;

// The state of an SHA-1 digest over a message handed in pieces.
struct Sha1Stream {
  std::uint32_t state[5];
  BlockBuffer buffer;
  Sha1BlocksFunction blocks;  // the transform chosen at Sha1Init, for the whole message
};

// Starts a new message (also discards and wipes an unfinished one) on the transform `path`
// selects.
void Sha1Init(Sha1Stream& s, Path path = Path::kBest) noexcept;
// Appends the `length` bytes at `data`; `data` is not read when `length` is 0.
void Sha1Update(Sha1Stream& s, const unsigned char* data, std::size_t length) noexcept;
// Writes the digest of the message to `digest` and starts a new message on the same path,
// the chaining state and buffered bytes overwritten.
void Sha1Final(Sha1Stream& s, unsigned char digest[kSha1DigestSize]) noexcept;

// True when kBest runs the SHA-NI transform on this CPU.
bool Sha1Accelerated() noexcept;

// Compression function over `count` consecutive 64-byte blocks.
void Sha1BlocksPortable(std::uint32_t state[5], const unsigned char* blocks, std::size_t count) noexcept;
// The same with the SHA extensions; only to be called when platform::Cpu().shaNi is true.
void Sha1BlocksShaNi(std::uint32_t state[5], const unsigned char* blocks, std::size_t count) noexcept;

}  // namespace zel::digest
