// The buffer an operation allocates for its caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "frame/SecureWipe.h"

namespace zel::frame {

// Output of `length` bytes plus one terminating zero byte, allocated with the array form
// of new so that the caller releases it with delete[]. The call owns it until HandTo();
// on any exception it is released with the call.
//
// The bytes are not zero-filled on allocation: the producer writes its result and then
// ZeroFrom() clears only what it did not write, so large outputs are touched once.
class OutputBuffer {
 public:
  explicit OutputBuffer(std::uint32_t length)
      : length_(length), bytes_(new char[static_cast<std::size_t>(length) + 1], Wiping{length}) {}

  unsigned char* bytes() noexcept { return reinterpret_cast<unsigned char*>(bytes_.get()); }
  std::uint32_t length() const noexcept { return length_; }

  // Zero-fills from `offset` to the end, the terminating byte included.
  void ZeroFrom(std::size_t offset) noexcept {
    const std::size_t size = static_cast<std::size_t>(length_) + 1;
    if (offset < size) std::memset(bytes_.get() + offset, 0, size - offset);
  }

  // Passes ownership to the caller's output pointer.
  void HandTo(char** output) noexcept { *output = bytes_.release(); }

 private:
  // A buffer that never reaches the caller may already hold plaintext of a call that then
  // failed (a decryption refused at its last block): it is wiped before it is released.
  struct Wiping {
    std::uint32_t length;
    void operator()(char* p) const noexcept {
      SecureWipe(p, static_cast<std::size_t>(length) + 1);
      delete[] p;
    }
  };

  std::uint32_t length_;
  std::unique_ptr<char[], Wiping> bytes_;
};

}  // namespace zel::frame
