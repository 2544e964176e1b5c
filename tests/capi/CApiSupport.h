// What the C interface tests share: the caller's out-parameters primed with values that
// no call writes, released with zel_free once a call handed a buffer over, and lengths
// that are refused before any byte is read.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <zelencrypt/zelencrypt.h>

#include "support/TestSupport.h"

namespace zeltest {

static_assert(sizeof(std::size_t) == 8, "the C interface tests pass lengths of 4 GiB and more");

// Lengths no class operation takes: refused from the length alone, so that the tests can
// pass them with a buffer of a few bytes and allocate nothing of that size.
inline constexpr std::size_t kFourGiB = std::size_t{1} << 32;
inline constexpr std::size_t kSizeMax = SIZE_MAX;

// The out-parameters of one call; `Byte` is the element of its output buffer.
template <typename Byte>
class CSlots {
 public:
  static constexpr std::size_t kUntouched = 0xA5A5A5A5A5A5A5A5u;

  CSlots() = default;
  CSlots(const CSlots&) = delete;
  CSlots& operator=(const CSlots&) = delete;
  ~CSlots() { Release(); }

  static Byte* Sentinel() {
    static Byte sentinel = 's';
    return &sentinel;
  }

  bool Untouched() const { return output == Sentinel() && length == kUntouched && filler == kUntouched; }

  // The `length` bytes handed over, once their zero byte is checked.
  Bytes Take() const {
    EXPECT_NE(Sentinel(), output);
    if (output == Sentinel() || output == nullptr) return {};
    EXPECT_EQ(0, output[length]) << "no zero byte behind the output";
    const auto* p = reinterpret_cast<const char*>(output);
    return Bytes(p, p + length);
  }

  // Gives the buffer back (zel_free alone: LeakSanitizer and AddressSanitizer's
  // mismatch check see to the rest) and primes the slots again.
  void Release() {
    if (output != Sentinel()) zel_free(output);
    output = Sentinel();
    length = kUntouched;
    filler = kUntouched;
  }

  Byte* output = Sentinel();
  std::size_t length = kUntouched;
  std::size_t filler = kUntouched;
};

using COut = CSlots<unsigned char>;
using CText = CSlots<char>;

// Owns a zel_rsa for the length of a test or of the test binary.
struct CKeyFree {
  void operator()(zel_rsa* key) const { zel_rsa_free(key); }
};
using CKey = std::unique_ptr<zel_rsa, CKeyFree>;

inline CKey Generated(unsigned bits) {
  zel_rsa* key = nullptr;
  EXPECT_EQ(RESULT_OK, zel_rsa_generate(bits, &key));
  return CKey(key);
}

// A text the interface handed over, copied and released.
inline std::string TakeText(char* text) {
  std::string copy = text != nullptr ? text : "";
  zel_free(text);
  return copy;
}

struct ExportedKey {
  std::string n, e, d;
};

inline ExportedKey Export(const zel_rsa* key) {
  char *n = nullptr, *e = nullptr, *d = nullptr;
  EXPECT_EQ(RESULT_OK, zel_rsa_export(key, &n, &e, &d));
  return {TakeText(n), TakeText(e), TakeText(d)};
}

inline const unsigned char* U8(const Bytes& bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

// A null pointer for an empty piece, so that the tests also pass what C callers pass.
inline const char* DataOrNull(const Bytes& bytes) { return bytes.empty() ? nullptr : bytes.data(); }

}  // namespace zeltest
