// The raw Base64 routines under CZelBase64::BASE64_Encode/BASE64_Decode, with the code path
// chosen explicitly so that each path can be tested and measured on its own.
#pragma once

#include <cstddef>

#include <zelencrypt/CZelBase64.h>

namespace zel::base64 {

enum class Path {
  kPortable,    // plain C++, table-driven
  kAvx2,        // AVX2 kernels for the bulk, the portable code for the ends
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

// The code paths that pick the alphabet characters out of a text (for the decoding that
// skips every other character, line breaks first of all).
enum class CompactPath {
  kPortable,     // plain C++, one character at a time without a branch
  kAvx2,         // AVX2 alphabet check, whole blocks copied, the others through a shuffle
  kAvx512Vbmi2,  // AVX-512 VBMI lookup and a VBMI2 byte compress, 64 characters at a time
};

// True when this CPU and the operating system support AVX-512 VBMI2 along with VBMI.
[[nodiscard]] bool Avx512Vbmi2Supported() noexcept;
[[nodiscard]] bool Supported(CompactPath path) noexcept;
// AVX-512 VBMI2 when supported, else AVX2 when supported (never in a ZEL_PORTABLE_ONLY build).
[[nodiscard]] CompactPath SelectedCompactPath() noexcept;

// Copies the characters of in[0, length) that belong to the alphabet to `out`, in their
// order, and returns their count; `out` has room for `length` bytes, nothing past them is
// written. All paths give the same bytes.
std::size_t CompactAlphabet(CompactPath path, const char* in, std::size_t length, unsigned char* out);

// Decodes `groups` groups of alphabet characters only (as CompactAlphabet gives them) into
// exactly 3 * `groups` bytes at `out`, nothing around them.
void DecodeAlphabetGroups(Path path, const unsigned char* in, std::size_t groups, unsigned char* out);

}  // namespace zel::base64
