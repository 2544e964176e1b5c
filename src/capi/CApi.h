// What every function of the C interface shares: the guard that keeps C++ exceptions
// from reaching a C caller, the size checks on size_t lengths, and the hand-over of
// results, which reach the caller's out-parameters only once a call has succeeded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include <zelencrypt/ZelCInterface.h>
#include <zelencrypt/ZelResult.h>

#include "frame/CallFrame.h"

namespace zel::capi {

using frame::AnyNull;

// Runs a function's body. Whatever it throws, std::bad_alloc included, ends the call with
// RESULT_CRYPTO_EXCEPTION: an exception that unwound into C code would be undefined.
template <typename Body>
[[nodiscard]] int Guarded(Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return RESULT_CRYPTO_EXCEPTION;
  }
}

// The classes take their lengths and filler counts as unsigned int: a size_t above that
// is refused before it could be cut short.
inline constexpr std::uint64_t kMaxClassLength = 0xFFFFFFFFu;

[[nodiscard]] constexpr bool ExceedsClassLength(std::size_t n) noexcept {
  return static_cast<std::uint64_t>(n) > kMaxClassLength;
}

// The buffers the interface hands out, in the one form zel_free releases: new char[],
// `length` bytes and a zero byte behind them.
[[nodiscard]] inline std::unique_ptr<char[]> NewBuffer(std::size_t length) {
  std::unique_ptr<char[]> bytes(new char[length + 1]);
  bytes[length] = 0;
  return bytes;
}

// A class operation's out-parameters, held back from the caller until it returned
// RESULT_OK: the classes write lengths, or a null `*output`, on some of their refusals,
// while a C caller's out-parameters keep what they held on every one.
class Held {
 public:
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  // Releases only what never reached the caller; the classes allocate new char[] too.
  ~Held() { delete[] bytes; }

  [[nodiscard]] int HandTo(int result, unsigned char** output, std::size_t* outputLength,
                           std::size_t* fillerCount = nullptr) noexcept {
    if (result != RESULT_OK) return result;
    *output = reinterpret_cast<unsigned char*>(std::exchange(bytes, nullptr));
    *outputLength = length;
    if (fillerCount != nullptr) *fillerCount = filler;
    return RESULT_OK;
  }

  char* bytes = nullptr;
  unsigned int length = 0;
  unsigned int filler = 0;
};

// The C interface's key objects and contexts: each owns one instance of a class made by
// its CreateInstance and given back by its FreeInstance, which overwrites it first.
template <typename Class>
struct Owner {
  Owner() = default;
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  ~Owner() { Class::FreeInstance(&instance); }
  Class* instance = nullptr;
};

// Hands a new handle over `make()`'s instance to `*handle`. The handle is made first, so
// that the instance never exists without an owner.
template <typename Handle, typename Make>
[[nodiscard]] int Adopt(Handle** handle, Make&& make) {
  auto made = std::make_unique<Handle>();
  made->instance = make();
  *handle = made.release();
  return RESULT_OK;
}

// The same for the classes whose CreateInstance returns a result code and writes the
// instance through its last parameter: create(&instance). The handle reaches `*handle`
// only when the instance was made.
template <typename Handle, typename Create>
[[nodiscard]] int AdoptCreated(Handle** handle, Create&& create) {
  auto made = std::make_unique<Handle>();
  if (const int result = create(&made->instance); result != RESULT_OK) return result;
  *handle = made.release();
  return RESULT_OK;
}

// The contexts over the cipher streams. The C one-shot functions refuse an empty input in
// both directions, where the class decryptions accept it: the context tracks whether the
// message has a byte.
template <typename Class>
struct StreamOwner : Owner<Class> {
  bool fed = false;
};

// zel_..._update over a stream context.
template <typename Context>
[[nodiscard]] int StreamUpdate(Context* ctx, const void* data, std::size_t length, unsigned char* out,
                               std::size_t outCapacity, std::size_t* outLength) noexcept {
  return Guarded([&] {
    if (AnyNull(ctx, outLength)) return RESULT_INVALID_PARAM;
    std::size_t written = 0;
    const int result = ctx->instance->Update(static_cast<const char*>(data), length, reinterpret_cast<char*>(out),
                                             outCapacity, written);
    if (result != RESULT_OK) return result;
    ctx->fed = ctx->fed || length != 0;
    *outLength = written;
    return RESULT_OK;
  });
}

// zel_..._final over a stream context. An empty message is refused with
// RESULT_INVALID_PARAM, as the one-shot functions refuse it, and the context starts a new one.
template <typename Context>
[[nodiscard]] int StreamFinal(Context* ctx, unsigned char* out, std::size_t outCapacity, std::size_t* outLength,
                              std::size_t* fillerCount) noexcept {
  return Guarded([&] {
    if (AnyNull(ctx, outLength) || (out == nullptr && outCapacity != 0)) return RESULT_INVALID_PARAM;
    std::size_t written = 0, filler = 0;
    const int result = ctx->instance->Final(reinterpret_cast<char*>(out), outCapacity, written, filler);
    if (result == RESULT_INVALID_SIZE) return result;  // nothing consumed
    if (!std::exchange(ctx->fed, false)) return RESULT_INVALID_PARAM;
    if (result != RESULT_OK) return result;
    *outLength = written;
    if (fillerCount != nullptr) *fillerCount = filler;
    return RESULT_OK;
  });
}

[[nodiscard]] inline const char* Chars(const void* data) noexcept { return static_cast<const char*>(data); }

// The three shapes of the class ciphers (CZelAES, CZelDES, CZelRSA) as C functions. Each
// first makes the checks the C interface adds, in the frame's order: the caller's
// `invalidParam` (a mode, variant, scheme or key object), a null pointer or an empty input,
// then a length or filler count the class cannot take; then `op` runs the class
// operation over 32-bit lengths.
//
// op(data, length, &bytes, outputLength, fillerCount)
template <typename Op>
[[nodiscard]] int EncryptCall(bool invalidParam, const void* data, std::size_t length, unsigned char** output,
                              std::size_t* outputLength, std::size_t* fillerCount, Op&& op) noexcept {
  return Guarded([&] {
    if (invalidParam || AnyNull(data, output, outputLength, fillerCount) || length == 0) return RESULT_INVALID_PARAM;
    if (ExceedsClassLength(length)) return RESULT_INVALID_SIZE;
    Held held;
    return held.HandTo(op(Chars(data), static_cast<unsigned int>(length), &held.bytes, held.length, held.filler),
                       output, outputLength, fillerCount);
  });
}

// op(data, length, fillerCount, &bytes, outputLength)
template <typename Op>
[[nodiscard]] int DecryptCall(bool invalidParam, const void* data, std::size_t length, std::size_t fillerCount,
                              unsigned char** output, std::size_t* outputLength, Op&& op) noexcept {
  return Guarded([&] {
    if (invalidParam || AnyNull(data, output, outputLength) || length == 0) return RESULT_INVALID_PARAM;
    if (ExceedsClassLength(length) || ExceedsClassLength(fillerCount)) return RESULT_INVALID_SIZE;
    Held held;
    return held.HandTo(op(Chars(data), static_cast<unsigned int>(length), static_cast<unsigned int>(fillerCount),
                          &held.bytes, held.length),
                       output, outputLength);
  });
}

// op(data, length, &bytes, outputLength)
template <typename Op>
[[nodiscard]] int ExactCall(bool invalidParam, const void* data, std::size_t length, unsigned char** output,
                            std::size_t* outputLength, Op&& op) noexcept {
  return DecryptCall(invalidParam, data, length, 0, output, outputLength,
                     [&](const char* in, unsigned int n, unsigned int, char** out, unsigned int& outLength) {
                       return op(in, n, out, outLength);
                     });
}

}  // namespace zel::capi
