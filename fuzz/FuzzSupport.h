// Shared pieces of the fuzz targets: reading parameters out of the fuzzer's bytes, and
// checking the promises every result-code operation makes to its caller. A broken promise
// stops the process at once, so libFuzzer (or the corpus replay) reports the input.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include <zelencrypt/ZelResult.h>

#include "ZelFamilies.h"

namespace zelfuzz {

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
  std::fflush(stderr);
  __builtin_trap();
}

#define ZEL_FUZZ_CHECK(condition) ((condition) ? static_cast<void>(0) : ::zelfuzz::Fail(#condition, __FILE__, __LINE__))

// Reads parameters from the front of the fuzzer's input; what is left is the data. Reads
// past the end give zeros, so every input, however short, selects something.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }
  bool Flag() { return Byte() & 1; }

  // The next `n` bytes (fewer at the end), in a buffer of exactly that size.
  std::vector<char> Take(std::size_t n) {
    n = n < size_ ? n : size_;
    std::vector<char> out(data_, data_ + n);
    data_ += n;
    size_ -= n;
    return out;
  }
  // Everything left, in a buffer of exactly that size so that AddressSanitizer sees a read
  // one byte past the end.
  std::vector<char> Rest() { return Take(size_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A padding value: one of the named ones, one of the out-of-range values callers get wrong,
// or any int at all.
inline int PaddingValue(Input& in) {
  using zel::families::kAesPaddings;
  static const int kOutOfRange[] = {5, 7, -1, INT_MIN, INT_MAX};
  constexpr std::size_t kNamed = std::size(kAesPaddings);
  const std::uint8_t b = in.Byte();
  if (b >= 200) return static_cast<int>(in.U32());
  const std::size_t pick = b % (kNamed + std::size(kOutOfRange));
  return pick < kNamed ? kAesPaddings[pick].value : kOutOfRange[pick - kNamed];
}

// A filler count, chosen before the data's length is known: the boundaries around 0, one
// block, the length and UINT_MAX, or any value.
class FillerChoice {
 public:
  explicit FillerChoice(Input& in) : selector_(in.Byte()), raw_(in.U32()) {}

  unsigned int Resolve(unsigned int length, unsigned int block) const {
    const unsigned int small = selector_ / 10u;
    switch (selector_ % 10) {
      case 0:
        return 0;
      case 1:
        return 1;
      case 2:
        return block;
      case 3:
        return block + 1;
      case 4:
        return length;
      case 5:
        return length + 1;
      case 6:
        return UINT_MAX;
      case 7:
        return length > small ? length - small : 0;  // a little below the length
      case 8:
        return small % (block + 1);  // within one block
      default:
        return raw_;
    }
  }

 private:
  std::uint8_t selector_;
  std::uint32_t raw_;
};

// Which pointer argument, if any, a call gets as null.
enum class Null { kNone, kData, kOutput, kKey };

inline Null NullArgument(Input& in) {
  switch (in.Byte()) {
    case 1:
      return Null::kData;
    case 2:
      return Null::kOutput;
    case 3:
      return Null::kKey;
    default:
      return Null::kNone;
  }
}

// The caller's out-parameters, filled with recognisable values before the call so that the
// checks below can tell what the operation wrote.
struct OutSlots {
  static constexpr unsigned int kUntouched = 0xA5A5A5A5u;
  char sentinel = 's';
  char* output = &sentinel;
  unsigned int outputLength = kUntouched;
  unsigned int fillerCount = kUntouched;

  OutSlots() = default;
  OutSlots(const OutSlots&) = delete;
  OutSlots& operator=(const OutSlots&) = delete;
  // Whatever a successful call handed over is released with delete[], as the caller must.
  ~OutSlots() {
    if (output != &sentinel) delete[] output;
  }

  bool OutputUntouched() const { return output == &sentinel; }
  bool LengthUntouched() const { return outputLength == kUntouched; }
  bool FillerUntouched() const { return fillerCount == kUntouched; }
};

inline bool OneOf(int result, std::initializer_list<int> allowed) {
  for (int a : allowed)
    if (a == result) return true;
  return false;
}

// The frame's promises for a decrypting operation of a cipher family: after a refused
// argument check nothing is written; after RESULT_CRYPTO_EXCEPTION `*output` is null and
// `outputLength` untouched; after RESULT_OK the buffer holds `outputLength` bytes and a
// zero byte behind them.
inline void CheckDecryptFrame(int result, const OutSlots& slots) {
  if (result == RESULT_OK) {
    ZEL_FUZZ_CHECK(slots.output != nullptr && !slots.OutputUntouched());
    ZEL_FUZZ_CHECK(slots.output[slots.outputLength] == 0);
  } else if (result == RESULT_CRYPTO_EXCEPTION) {
    ZEL_FUZZ_CHECK(slots.output == nullptr);
    ZEL_FUZZ_CHECK(slots.LengthUntouched());
  } else {
    ZEL_FUZZ_CHECK(slots.OutputUntouched());
    ZEL_FUZZ_CHECK(slots.LengthUntouched());
  }
}

// memcmp that accepts empty ranges with null pointers.
inline bool Equal(const void* a, const void* b, std::size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

// A pointer that is never read: the operations must refuse a zero length or a null
// argument before touching the data.
inline const char* DataOrEmpty(const std::vector<char>& v) {
  static const char kEmpty = 0;
  return v.empty() ? &kEmpty : v.data();
}

}  // namespace zelfuzz
