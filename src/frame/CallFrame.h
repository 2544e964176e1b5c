// The call frame that every byte-buffer operation shares: argument checks in their
// fixed order, and the guarded region that turns the cryptography library's exceptions
// into a result code.
#pragma once

#include <cstdint>
#include <utility>

#include <cryptopp/cryptlib.h>

#include <zelencrypt/ZelResult.h>

#include "platform/VectorState.h"

namespace zel::frame {

// True when any of the required pointers is null.
template <typename... Pointers>
[[nodiscard]] constexpr bool AnyNull(const Pointers*... pointers) noexcept {
  return ((pointers == nullptr) || ...);
}

// The argument checks, tested in the frame's order: missing parameters, then size limits,
// then block alignment and filler count. The first that fails decides the result; the
// caller returns it before allocating or writing anything.
struct ArgumentChecks {
  bool invalidParam = false;
  bool invalidSize = false;
  bool notBlockAligned = false;

  [[nodiscard]] constexpr int Result() const noexcept {
    if (invalidParam) return RESULT_INVALID_PARAM;
    if (invalidSize) return RESULT_INVALID_SIZE;
    if (notBlockAligned) return RESULT_NOT_BLOCK_ALIGNED;
    return RESULT_OK;
  }
};

// Largest buffer the frame hands out: its length plus the terminating zero byte must fit in
// 32 bits, as every length the caller sees is an unsigned int.
inline constexpr std::uint64_t kMaxOutputLength = 0xFFFFFFFEu;

[[nodiscard]] constexpr bool ExceedsOutputLimit(std::uint64_t length) noexcept { return length > kMaxOutputLength; }

// Runs the work of a cipher-family call. A CryptoPP::Exception (and only that: bad_alloc
// passes through) ends the call with RESULT_CRYPTO_EXCEPTION and a null `*output`; the
// work's own locals, output buffer included, are released by unwinding.
// Crypto++'s AES and SHA code is legacy SSE: the upper vector state is cleaned first.
template <typename Work>
[[nodiscard]] int Guarded(char** output, Work&& work) {
  platform::ClearUpperVectorState();
  try {
    return std::forward<Work>(work)();
  } catch (const CryptoPP::Exception&) {
    *output = nullptr;
    return RESULT_CRYPTO_EXCEPTION;
  }
}

// The same for the single-output operations, which leave `*output` as it was on failure.
template <typename Work>
[[nodiscard]] int GuardedKeepingOutput(Work&& work) {
  platform::ClearUpperVectorState();
  try {
    return std::forward<Work>(work)();
  } catch (const CryptoPP::Exception&) {
    return RESULT_CRYPTO_EXCEPTION;
  }
}

}  // namespace zel::frame
