// The processor features that the accelerated code paths need, detected once with CPUID.
#pragma once

namespace zel::platform {

struct CpuFeatures {
  bool aesNi = false;   // AES-NI with SSE4.1 (CZelAES128)
  bool pclmul = false;  // PCLMULQDQ with SSSE3 (CRC-16 folding)
  bool shaNi = false;   // SHA extensions with SSE4.1 (SHA-1)
  bool avx2 = false;    // AVX2, with the OS saving the YMM registers (Base64)
  bool avx = false;     // AVX, with the OS saving the YMM registers (VEX-encoded variants)
  // AVX-512 F, BW and VL, with the OS saving the opmask and ZMM registers (XGETBV).
  bool avx512 = false;
  bool avx512vbmi = false;   // AVX-512 VBMI, on top of avx512 (Base64)
  bool avx512vbmi2 = false;  // AVX-512 VBMI2, on top of avx512vbmi (Base64 text with line breaks)
  bool vaes = false;         // VAES; 256-bit with avx2, 512-bit with avx512 (CZelAES128)
  bool vpclmulqdq = false;   // VPCLMULQDQ; 256-bit with avx2, 512-bit with avx512 (CRC-16)
};

// What this processor offers. A build with ZEL_PORTABLE_ONLY reports nothing, so every
// operation runs its portable C++ path; the test suite is run that way too.
const CpuFeatures& Cpu() noexcept;

}  // namespace zel::platform
