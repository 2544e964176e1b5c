// Uppercase hexadecimal digest through Crypto++, shared by CZelMD5 and CZelSHA1.
#pragma once

#include <cstddef>
#include <string>

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>

#include "frame/CallFrame.h"
#include "frame/OutputBuffer.h"

namespace zel::digest {

// Hashes the `length` bytes at `data` with a fresh `Hash` and hands the digest to `*output`
// as 2 * DIGESTSIZE uppercase digits plus a zero byte. Returns the number of digits, or
// RESULT_CRYPTO_EXCEPTION with `*output` left as it was.
template <typename Hash>
int HexDigestInto(const char* data, unsigned int length, char** output) {
  constexpr std::size_t kDigits = 2 * Hash::DIGESTSIZE;
  return frame::GuardedKeepingOutput([&] {
    frame::OutputBuffer text(kDigits);
    Hash hash;
    auto* sink = new CryptoPP::ArraySink(text.bytes(), kDigits);
    // Uppercase, no group separators, no terminator text: exactly two digits per byte.
    CryptoPP::StringSource source(reinterpret_cast<const CryptoPP::byte*>(data), length, true,
                                  new CryptoPP::HashFilter(hash, new CryptoPP::HexEncoder(sink, true, 0, ":", "")));
    text.ZeroFrom(static_cast<std::size_t>(sink->TotalPutLength()));
    text.HandTo(output);
    return static_cast<int>(kDigits);
  });
}

// The string form: the digits, or an empty string where HexDigestInto fails.
template <typename Hash>
std::string HexDigestText(const char* data, unsigned int length) {
  char* text = nullptr;
  const int result = HexDigestInto<Hash>(data, length, &text);
  if (result < 0) return std::string();
  std::string digits(text, static_cast<std::size_t>(result));
  delete[] text;
  return digits;
}

}  // namespace zel::digest
