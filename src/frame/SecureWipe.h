// Overwrites memory that held key material or plaintext before it is released, in a way the
// optimiser may not drop as a dead store. The system's wipe is a file of its own per system
// (SecureWipePosix.cpp, SecureWipeWin32.cpp), chosen by CMake.
#pragma once

#include <cstddef>
#include <cstring>

namespace zel::frame {

// The system's wipe, of any size: a call out of line, which the compiler cannot see into.
void SystemWipe(void* p, std::size_t n) noexcept;

inline void SecureWipe(void* p, std::size_t n) noexcept {
  if (p == nullptr || n == 0) return;
#if defined(__GNUC__) || defined(__clang__)
  // Small wipes stay in place. Above 64 bytes GCC expands a fill of known size as rep stos,
  // slow to start next to the C library's vector stores: those go out through the call.
  if (n <= 64) {
    std::memset(p, 0, n);
    // The compiler must assume the asm reads the zeros, so the memset stays.
    __asm__ __volatile__("" : : "r"(p) : "memory");
    return;
  }
#endif
  SystemWipe(p, n);
}

}  // namespace zel::frame
