// The raw Base64 routines under CZelBase64::BASE64_Encode/BASE64_Decode, with the code path
// chosen explicitly so that each path can be tested and measured on its own.
#pragma once

#include <zelencrypt/CZelBase64.h>

namespace zel::base64 {

enum class Path {
  kPortable,  // plain C++, table-driven
  kAvx2,      // AVX2 kernels for the bulk, the portable code for the ends
  kAvx512Vbmi,  // AVX-512 VBMI kernels for every whole group, masked at the ends
};

// True when this CPU and the operating system support AVX2.
[[nodiscard]] bool Avx2Supported() noexcept;

// True when this CPU and the operating system support AVX-512 (F, BW, VL) with VBMI.
[[nodiscard]] bool Avx512VbmiSupported() noexcept;

// True when `path` can run here: the portable one always, the others with their feature.
[[nodiscard]] bool Supported(Path path) noexcept;

// The path the public routines take: AVX-512 VBMI when supported, else AVX2 when supported
// (never either in a ZEL_PORTABLE_ONLY build).
[[nodiscard]] Path SelectedPath() noexcept;

// BASE64_Encode / BASE64_Decode on a given path, which must be Supported(); all paths give
// identical results and write identical bytes.
[[nodiscard]] RB_DECL_TYPE Encode(Path path, char* out, const char* in, unsigned long long outCapacity,
                                  unsigned long long inLength, unsigned long long* outLength);
[[nodiscard]] RB_DECL_TYPE Decode(Path path, char* out, const char* in, unsigned long long outCapacity,
                                  unsigned long long inLength, unsigned long long* outLength);

}  // namespace zel::base64
