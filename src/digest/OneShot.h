// The one-shot frame shared by MD5 and SHA-1: whole blocks straight from the caller's
// buffer, then the padded final block or blocks built in a 64-byte work block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zel::digest {

inline constexpr std::size_t kBlockSize = 64;

enum class LengthOrder { kLittleEndian, kBigEndian };

// `blocks(pointer, count)` applies the block transform to `count` consecutive 64-byte blocks.
template <LengthOrder order, typename Blocks>
void HashOneShot(const unsigned char* data, std::uint64_t length, Blocks&& blocks) {
  const std::uint64_t whole = length / kBlockSize;
  if (whole != 0) blocks(data, static_cast<std::size_t>(whole));

  const std::size_t tail = static_cast<std::size_t>(length % kBlockSize);
  unsigned char work[kBlockSize];
  if (tail != 0) std::memcpy(work, data + whole * kBlockSize, tail);
  work[tail] = 0x80;
  if (tail + 1 > kBlockSize - 8) {
    // No room left for the bit count: this block takes only padding.
    std::memset(work + tail + 1, 0, kBlockSize - tail - 1);
    blocks(work, 1);
    std::memset(work, 0, kBlockSize - 8);
  } else {
    std::memset(work + tail + 1, 0, kBlockSize - 8 - tail - 1);
  }
  const std::uint64_t bits = length * 8;
  for (int i = 0; i < 8; ++i) {
    const int shift = order == LengthOrder::kLittleEndian ? 8 * i : 8 * (7 - i);
    work[kBlockSize - 8 + i] = static_cast<unsigned char>(bits >> shift);
  }
  blocks(work, 1);
}

}  // namespace zel::digest
