// The frame shared by MD5 and SHA-1: their 32-bit words in either byte order, and the
// streaming: a partial block buffered between updates, whole blocks straight from the
// caller's buffer, and the padded final block or blocks. The one-shot digests are one
// Absorb and one Finish over it, so the two cannot drift.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/SecureWipe.h"

namespace zel::digest {

inline constexpr std::size_t kBlockSize = 64;

// MD5 reads and writes its words and the message length little-endian, SHA-1 big-endian.
enum class ByteOrder { kLittleEndian, kBigEndian };

template <ByteOrder order>
constexpr int ByteShift(int i, int size) noexcept {
  return order == ByteOrder::kLittleEndian ? 8 * i : 8 * (size - 1 - i);
}

// Spelled out byte by byte in one expression, which the compiler turns into one load (and
// a byte swap); written as a loop it stays four byte loads.
template <ByteOrder order>
inline std::uint32_t LoadWord(const unsigned char* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) << ByteShift<order>(0, 4) |
         static_cast<std::uint32_t>(p[1]) << ByteShift<order>(1, 4) |
         static_cast<std::uint32_t>(p[2]) << ByteShift<order>(2, 4) |
         static_cast<std::uint32_t>(p[3]) << ByteShift<order>(3, 4);
}

template <ByteOrder order>
inline void StoreWord(unsigned char* p, std::uint32_t v) noexcept {
  p[0] = static_cast<unsigned char>(v >> ByteShift<order>(0, 4));
  p[1] = static_cast<unsigned char>(v >> ByteShift<order>(1, 4));
  p[2] = static_cast<unsigned char>(v >> ByteShift<order>(2, 4));
  p[3] = static_cast<unsigned char>(v >> ByteShift<order>(3, 4));
}

inline std::uint32_t Rotl(std::uint32_t x, int s) noexcept { return (x << s) | (x >> (32 - s)); }

#if defined(__GNUC__) || defined(__clang__)
#define ZEL_ABSORB_INLINE inline __attribute__((always_inline))
#else
#define ZEL_ABSORB_INLINE inline
#endif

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
// applies the block transform to `count` consecutive 64-byte blocks. Always inlined: left to
// itself the compiler may call it, which costs updates of a few bytes some 7 %.
template <typename Blocks>
ZEL_ABSORB_INLINE void Absorb(BlockBuffer& b, const unsigned char* data, std::size_t length, Blocks&& blocks) {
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
template <ByteOrder order, typename Blocks>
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
  for (int i = 0; i < 8; ++i) work[kBlockSize - 8 + i] = static_cast<unsigned char>(bits >> ByteShift<order>(i, 8));
  blocks(work, 1);
}

// The start and end of a digest's messages, over its `Traits`: `Stream`, a struct with the
// chaining state `state` and a BlockBuffer `buffer`; `kInitial`, the initial chaining
// state; `kOrder`; and `Blocks(stream, blocks, count)`, its transform.
template <typename Traits>
struct StreamCalls {
  using Stream = typename Traits::Stream;
  static constexpr std::size_t kWords = sizeof Traits::kInitial / sizeof Traits::kInitial[0];

  // A new message on a stream fresh on the stack: nothing to wipe yet.
  static void Start(Stream& s) noexcept {
    SetInitialState(s);
    StartBuffer(s.buffer);
  }

  // A new message on a stream that may hold one: its unfinished block is wiped.
  static void Reset(Stream& s) noexcept {
    SetInitialState(s);
    ResetBuffer(s.buffer);
  }

  // The digest words, then a new message.
  static void Final(Stream& s, unsigned char* digest) noexcept {
    Finish<Traits::kOrder>(s.buffer,
                           [&s](const unsigned char* blocks, std::size_t count) { Traits::Blocks(s, blocks, count); });
    for (std::size_t i = 0; i < kWords; ++i) StoreWord<Traits::kOrder>(digest + 4 * i, s.state[i]);
    Reset(s);
  }

 private:
  static void SetInitialState(Stream& s) noexcept {
    for (std::size_t i = 0; i < kWords; ++i) s.state[i] = Traits::kInitial[i];
  }
};

}  // namespace zel::digest
