// The streaming frame shared by MD5 and SHA-1: a partial block buffered between updates,
// whole blocks straight from the caller's buffer, and the padded final block or blocks.
// The one-shot digests are one Absorb and one Finish over it, so the two cannot drift.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/SecureWipe.h"

namespace zel::digest {

inline constexpr std::size_t kBlockSize = 64;

enum class LengthOrder { kLittleEndian, kBigEndian };

// The bytes of an unfinished block and the message length so far.
struct BlockBuffer {
  unsigned char bytes[kBlockSize];
  std::size_t used;     // 0..63 between calls
  std::uint64_t total;  // bytes absorbed; the padding holds 8 * total modulo 2^64
};

// An empty buffer whose bytes were never written: a new stream on the stack.
inline void StartBuffer(BlockBuffer& b) noexcept {
  b.used = 0;
  b.total = 0;
}

inline void ResetBuffer(BlockBuffer& b) noexcept {
  // The buffer may hold the tail of a message, which may be secret.
  frame::SecureWipe(b.bytes, sizeof b.bytes);
  StartBuffer(b);
}

// Appends the `length` bytes at `data` (not read when `length` is 0). `blocks(pointer, count)`
// applies the block transform to `count` consecutive 64-byte blocks.
template <typename Blocks>
void Absorb(BlockBuffer& b, const unsigned char* data, std::size_t length, Blocks&& blocks) {
  if (length == 0) return;
  b.total += length;
  if (b.used != 0) {
    const std::size_t take = length < kBlockSize - b.used ? length : kBlockSize - b.used;
    std::memcpy(b.bytes + b.used, data, take);
    b.used += take;
    data += take;
    length -= take;
    if (b.used < kBlockSize) return;
    blocks(b.bytes, 1);
    b.used = 0;
  }
  const std::size_t whole = length / kBlockSize;
  if (whole != 0) blocks(data, whole);
  const std::size_t tail = length % kBlockSize;
  if (tail != 0) std::memcpy(b.bytes, data + whole * kBlockSize, tail);
  b.used = tail;
}

// Pads the message with 0x80, zeros and its length in bits and runs the last block or
// blocks. The buffer then holds padding and part of the message: the caller starts the next
// message with ResetBuffer, which wipes it.
template <LengthOrder order, typename Blocks>
void Finish(BlockBuffer& b, Blocks&& blocks) {
  unsigned char* work = b.bytes;
  const std::size_t tail = b.used;
  work[tail] = 0x80;
  if (tail + 1 > kBlockSize - 8) {
    // No room left for the bit count: this block takes only padding.
    std::memset(work + tail + 1, 0, kBlockSize - tail - 1);
    blocks(work, 1);
    std::memset(work, 0, kBlockSize - 8);
  } else {
    std::memset(work + tail + 1, 0, kBlockSize - 8 - tail - 1);
  }
  const std::uint64_t bits = b.total * 8;
  for (int i = 0; i < 8; ++i) {
    const int shift = order == LengthOrder::kLittleEndian ? 8 * i : 8 * (7 - i);
    work[kBlockSize - 8 + i] = static_cast<unsigned char>(bits >> shift);
  }
  blocks(work, 1);
}

}  // namespace zel::digest
