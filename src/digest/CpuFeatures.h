// Run-time choice between the portable transforms and the ones that use CPU instructions.
#pragma once

namespace zel::digest {

// Which implementation an internal entry point runs. kBest picks the fastest one this CPU
// supports; kPortable forces the plain C++ code (tests run both and compare them).
enum class Path { kBest, kPortable };

// The instruction-set extensions the accelerated transforms need, detected once with CPUID.
struct CpuFeatures {
  bool shaNi = false;   // SHA extensions with SSE4.1 (SHA-1)
  bool pclmul = false;  // PCLMULQDQ with SSSE3 (CRC-16 folding)
};

const CpuFeatures& Cpu() noexcept;

}  // namespace zel::digest
