// What the AES and DES streams share: the bytes of a message taken but not yet ciphered
// (a partial block, and the bytes held back for the end of the message), the whole blocks
// an update completes, and the argument checks of the Update and Final steps.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <zelencrypt/ZelResult.h>

#include "frame/CallFrame.h"
#include "frame/SecureWipe.h"

namespace zel::cipher {

// The checks every step makes before it consumes anything: the pointers it needs, then
// room for the `need` bytes it would write.
[[nodiscard]] inline int StepChecks(const void* data, std::size_t length, const void* output,
                                    std::size_t outputCapacity, std::size_t need) noexcept {
  frame::ArgumentChecks checks;
  checks.invalidParam = (data == nullptr && length != 0) || (output == nullptr && outputCapacity != 0);
  checks.invalidSize = outputCapacity < need;
  return checks.Result();
}

// The message bytes taken and not yet ciphered, `Block` bytes to a block. An update
// ciphers the whole blocks that lie before the last `hold` bytes taken so far and keeps
// the rest: at most `hold` + Block - 1 bytes, in the inline area or in memory taken once
// when the instance is made. Every byte kept is overwritten when it goes.
template <std::size_t Block>
class HeldBytes {
 public:
  // Room for `hold` + Block - 1 bytes, and for the block that an update completes from
  // them in place.
  explicit HeldBytes(std::size_t hold) : hold_(hold), capacity_(hold + 2 * Block) {
    if (capacity_ > sizeof inline_) {
      heap_.reset(new std::uint8_t[capacity_]);
      bytes_ = heap_.get();
    }
  }
  ~HeldBytes() { Clear(); }
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;

  // The bytes an update of `length` bytes would write: its whole blocks. A sum past
  // size_t saturates, and no capacity then suffices.
  [[nodiscard]] std::size_t UpdateOutput(std::size_t length) const noexcept { return Blocks(length) * Block; }

  // Takes `length` bytes at `in` (not read when 0), writing the UpdateOutput(length)
  // bytes of their whole blocks to `out` through cipher(in, out, blocks).
  template <typename Cipher>
  void Update(const std::uint8_t* in, std::size_t length, std::uint8_t* out, Cipher&& cipher) {
    std::size_t blocks = Blocks(length);
    std::size_t start = 0;
    // Whole blocks already in the buffer go first, then the one that the new bytes complete.
    const std::size_t buffered = std::min(count_ / Block, blocks);
    if (buffered != 0) {
      cipher(bytes_, out, buffered);
      start = buffered * Block;
      out += start;
      blocks -= buffered;
    }
    if (blocks != 0 && start < count_) {
      const std::size_t take = Block - (count_ - start);
      std::memcpy(bytes_ + count_, in, take);
      cipher(bytes_ + start, out, 1);
      in += take;
      length -= take;
      out += Block;
      start = count_ + take;
      count_ = start;
      --blocks;
    }
    if (blocks != 0) {
      cipher(in, out, blocks);
      in += blocks * Block;
      length -= blocks * Block;
    }
    Drop(start);
    if (length != 0) {
      std::memcpy(bytes_ + count_, in, length);
      count_ += length;
    }
  }

  [[nodiscard]] const std::uint8_t* bytes() const noexcept { return bytes_; }
  [[nodiscard]] std::uint8_t* bytes() noexcept { return bytes_; }
  [[nodiscard]] std::size_t count() const noexcept { return count_; }
  [[nodiscard]] std::size_t hold() const noexcept { return hold_; }

  // Forgets the bytes kept, overwriting them: no byte past count() is ever written.
  void Clear() noexcept {
    frame::SecureWipe(bytes_, count_);
    count_ = 0;
  }

 private:
  [[nodiscard]] std::size_t Blocks(std::size_t length) const noexcept {
    const std::size_t taken = length > SIZE_MAX - count_ ? SIZE_MAX : count_ + length;
    return taken > hold_ ? (taken - hold_) / Block : 0;
  }

  // Moves the bytes after the first `n` to the front and wipes what they leave behind.
  void Drop(std::size_t n) noexcept {
    if (n == 0) return;
    const std::size_t rest = count_ - n;
    std::memmove(bytes_, bytes_ + n, rest);
    frame::SecureWipe(bytes_ + rest, count_ - rest);
    count_ = rest;
  }

  std::size_t hold_;
  std::size_t capacity_;
  std::size_t count_ = 0;
  std::uint8_t inline_[16 + 2 * 16] = {};
  std::unique_ptr<std::uint8_t[]> heap_;
  std::uint8_t* bytes_ = inline_;
};

}  // namespace zel::cipher
