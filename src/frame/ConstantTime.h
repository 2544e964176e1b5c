// Marks for checking constant time under Valgrind memcheck. In a ZEL_CT_VALIDATION build,
// Secret() makes bytes "undefined" to memcheck, so that a branch or a memory address
// computed from them is reported; Declassify() ends that for a value the caller is told
// anyway (a result code, an output length). In every other build both compile to nothing,
// and outside Valgrind they cost a few instructions.
#pragma once

#include <cstddef>

#if defined(ZEL_CT_VALIDATION)
#include <valgrind/memcheck.h>
#endif

namespace zel::frame {

inline void Secret(const void* p, std::size_t n) noexcept {
#if defined(ZEL_CT_VALIDATION)
  VALGRIND_MAKE_MEM_UNDEFINED(p, n);
#else
  static_cast<void>(p);
  static_cast<void>(n);
#endif
}

inline void Declassify(const void* p, std::size_t n) noexcept {
#if defined(ZEL_CT_VALIDATION)
  VALGRIND_MAKE_MEM_DEFINED(p, n);
#else
  static_cast<void>(p);
  static_cast<void>(n);
#endif
}

// `value`, no longer secret: for a result computed without branches that is about to be
// returned or branched on.
template <typename T>
[[nodiscard]] inline T Declassified(T value) noexcept {
  Declassify(&value, sizeof value);
  return value;
}

}  // namespace zel::frame
