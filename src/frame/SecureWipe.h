// Overwrites memory that held key material or plaintext before it is released, in a way the
// optimiser may not drop as a dead store.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace zel::frame {

#if !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
namespace detail {
inline void* ZeroFill(void* p, std::size_t n) noexcept { return std::memset(p, 0, n); }
// Called through this pointer, the fill can be neither dropped nor expanded in place.
inline void* (*const volatile kZeroFill)(void*, std::size_t) noexcept = &ZeroFill;
}  // namespace detail
#endif

inline void SecureWipe(void* p, std::size_t n) noexcept {
  if (p == nullptr || n == 0) return;
#if defined(_WIN32)
  SecureZeroMemory(p, n);
#elif defined(__GNUC__) || defined(__clang__)
  // Above 64 bytes GCC expands a fill of known size as rep stos, slow to start next to the
  // C library's vector stores: those wipes go out through a call.
  if (n > 64) {
    detail::kZeroFill(p, n);
    return;
  }
  std::memset(p, 0, n);
  // The compiler must assume the asm reads the zeros, so the memset stays.
  __asm__ __volatile__("" : : "r"(p) : "memory");
#else
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  while (n--) *v++ = 0;
#endif
}

}  // namespace zel::frame
