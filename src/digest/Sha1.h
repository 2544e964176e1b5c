// The library's own SHA-1 (FIPS 180), with an SHA-NI transform chosen at run time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "digest/DigestPath.h"

namespace zel::digest {

inline constexpr std::size_t kSha1DigestSize = 20;

// Writes the SHA-1 digest of the `length` bytes at `data` to `digest`. `data` is not read
// when `length` is 0.
void Sha1(const unsigned char* data, std::uint64_t length, unsigned char* digest, Path path = Path::kBest) noexcept;

// True when kBest runs the SHA-NI transform on this CPU.
bool Sha1Accelerated() noexcept;

// Compression function over `count` consecutive 64-byte blocks.
void Sha1BlocksPortable(std::uint32_t state[5], const unsigned char* blocks, std::size_t count) noexcept;
// The same with the SHA extensions; only to be called when platform::Cpu().shaNi is true.
void Sha1BlocksShaNi(std::uint32_t state[5], const unsigned char* blocks, std::size_t count) noexcept;

}  // namespace zel::digest
