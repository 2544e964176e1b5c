/*
 * Asks CPUID which instruction sets the accelerated digest code may use and keeps the answer for
 * the life of the process.
 */
#include "digest/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace zel::digest {
namespace {

CpuFeatures Detect() noexcept {
  CpuFeatures features;
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return features;
  const bool ssse3 = (ecx & (1u << 9)) != 0;
  const bool sse41 = (ecx & (1u << 19)) != 0;
  const bool pclmul = (ecx & (1u << 1)) != 0;
  features.pclmul = pclmul && ssse3;
  // Without leaf 7, shaNi stays false while the pclmul result from leaf 1 is kept.
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
    const bool sha = (ebx & (1u << 29)) != 0;
    features.shaNi = sha && sse41 && ssse3;
  }
#endif
  return features;
}

}  // namespace

const CpuFeatures& Cpu() noexcept {
  static const CpuFeatures features = Detect();
  return features;
}

}  // namespace zel::digest
