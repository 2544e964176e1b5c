// Read-only tables shared by the Base64 kernels.
#pragma once

#include <array>
#include <cstdint>

namespace zel::base64 {

inline constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr char kPad = '=';
// Marks a byte outside the alphabet in kDecodeValue; its top bit makes validation one OR.
inline constexpr std::uint8_t kInvalid = 0xFF;

// Each byte's position in the alphabet, or kInvalid.
inline constexpr std::array<std::uint8_t, 256> kDecodeValue = [] {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}();

}  // namespace zel::base64
