// Small helpers shared by the tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zeltest {

using Bytes = std::vector<char>;

inline Bytes FromHex(std::string_view hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes out;
  int high = -1;
  for (char c : hex) {
    const int v = nibble(c);
    if (v < 0) continue;  // tolerate spaces between groups
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

inline std::string ToHex(const char* data, std::size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

inline std::string ToHex(const Bytes& bytes) { return ToHex(bytes.data(), bytes.size()); }

// Deterministic filler bytes, exactly `length` long so that AddressSanitizer sees any
// read past the end of an input.
inline Bytes Pattern(std::size_t length, unsigned seed = 1) {
  Bytes out(length);
  unsigned x = seed * 2654435761u + 12345u;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<char>(x >> 16);
  }
  return out;
}

// Owns a buffer that a library call handed back through `char**`.
class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { delete[] ptr_; }

  // The `char**` a library call writes its buffer into.
  char** slot() { return &ptr_; }
  char* get() const { return ptr_; }
  void Reset() {
    delete[] ptr_;
    ptr_ = nullptr;
  }
  Bytes Take(std::size_t length) const { return Bytes(ptr_, ptr_ + length); }

 private:
  char* ptr_ = nullptr;
};

}  // namespace zeltest
