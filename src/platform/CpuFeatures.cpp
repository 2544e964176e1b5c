/*
 * Turns CPUID leaves 1 and 7 and the XCR0 register into flags, combining an instruction bit with
 * the helper extensions or OS register state its code needs. Cpu() runs Detect() on its first call
 * and hands out the same object afterwards.
 */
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
  const bool osxsave = (ecx & bit_OSXSAVE) != 0;
  const bool avxBit = (ecx & bit_AVX) != 0;
  // Which register states the OS saves on a context switch: SSE and YMM (bits 1-2), and
  // for AVX-512 the opmask and both halves of the ZMM registers (bits 5-7).
  unsigned long long xcr0 = 0;
  // XGETBV raises an invalid-opcode fault unless OSXSAVE is set; without it xcr0 stays 0, which
  // keeps the AVX flags false.
  if (osxsave) {
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    xcr0 = (static_cast<unsigned long long>(hi) << 32) | lo;
  }
  // All bits of a mask must be set: xcr0 = 0x07 gives ymmState alone, 0xE7 gives both.
  const bool ymmState = (xcr0 & 0x6) == 0x6;
  const bool zmmState = ymmState && (xcr0 & 0xE0) == 0xE0;
  features.avx = avxBit && ymmState;
  // Overwrites ecx, so the leaf 1 bits are copied out beforehand; without leaf 7 the flags set
  // here stay false.
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
    features.shaNi = (ebx & bit_SHA) != 0 && sse41 && ssse3;
    features.avx2 = features.avx && (ebx & bit_AVX2) != 0;
    features.avx512 = zmmState && (ebx & bit_AVX512F) != 0 && (ebx & bit_AVX512BW) != 0 && (ebx & bit_AVX512VL) != 0;
    features.avx512vbmi = features.avx512 && (ecx & bit_AVX512VBMI) != 0;
    features.avx512vbmi2 = features.avx512vbmi && (ecx & bit_AVX512VBMI2) != 0;
    features.vaes = features.avx2 && features.aesNi && (ecx & bit_VAES) != 0;
    features.vpclmulqdq = features.avx2 && features.pclmul && (ecx & bit_VPCLMULQDQ) != 0;
  }
#endif
  return features;
}

}  // namespace

const CpuFeatures& Cpu() noexcept {
  // Initialization of a local static is thread-safe, so concurrent first callers share one
  // detection.
  static const CpuFeatures features = Detect();
  return features;
}

}  // namespace zel::platform
