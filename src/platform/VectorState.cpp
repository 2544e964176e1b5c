#include "platform/VectorState.h"

#include "platform/CpuFeatures.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(ZEL_PORTABLE_ONLY)
#define ZEL_HAVE_VZEROUPPER 1
#include <immintrin.h>
#endif

namespace zel::platform {

#if defined(ZEL_HAVE_VZEROUPPER)

namespace {

// The one function here built for AVX; reached only after the CPUID and XGETBV checks.
__attribute__((target("avx"), noinline)) void ZeroUpper() noexcept { _mm256_zeroupper(); }

}  // namespace

void ClearUpperVectorState() noexcept {
  static const bool avx = Cpu().avx;
  if (avx) ZeroUpper();
}

#else

void ClearUpperVectorState() noexcept {}

#endif

}  // namespace zel::platform
