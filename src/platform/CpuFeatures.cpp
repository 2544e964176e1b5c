#include "platform/CpuFeatures.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ZEL_PORTABLE_ONLY)
#define ZEL_DETECT_X86 1
#include <cpuid.h>
#endif

namespace zel::platform {
namespace {

CpuFeatures Detect() noexcept {
  CpuFeatures features;
#if defined(ZEL_DETECT_X86)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return features;
  const bool ssse3 = (ecx & bit_SSSE3) != 0;
  const bool sse41 = (ecx & bit_SSE4_1) != 0;
  features.aesNi = (ecx & bit_AES) != 0 && sse41;
  features.pclmul = (ecx & bit_PCLMUL) != 0 && ssse3;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
    features.shaNi = (ebx & bit_SHA) != 0 && sse41 && ssse3;
  }
  // AVX2 also needs the OS to save the YMM registers; the compiler's check covers both.
  __builtin_cpu_init();
  features.avx2 = __builtin_cpu_supports("avx2") != 0;
#endif
  return features;
}

}  // namespace

const CpuFeatures& Cpu() noexcept {
  static const CpuFeatures features = Detect();
  return features;
}

}  // namespace zel::platform
