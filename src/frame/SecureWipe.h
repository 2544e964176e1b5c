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

inline void SecureWipe(void* p, std::size_t n) noexcept {
  if (p == nullptr || n == 0) return;
#if defined(_WIN32)
  SecureZeroMemory(p, n);
#elif defined(__GNUC__) || defined(__clang__)
  std::memset(p, 0, n);
  // The compiler must assume the asm reads the zeros, so the memset stays.
  __asm__ __volatile__("" : : "r"(p) : "memory");
#else
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  while (n--) *v++ = 0;
#endif
}

}  // namespace zel::frame
