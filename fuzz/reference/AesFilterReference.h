// The CZelAES operations as their contract describes them, built from Crypto++'s
// StreamTransformationFilter: the reference the fuzz targets hold the library to.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

namespace zelfuzz {

enum class AesMode { kECB, kCBC, kCFB, kOFB };

// The padding value mapped onto the filter's scheme by name; 4 and every value outside 0..4
// are the default scheme.
inline CryptoPP::BlockPaddingSchemeDef::BlockPaddingScheme SchemeOf(int padding) {
  using S = CryptoPP::BlockPaddingSchemeDef;
  switch (padding) {
    case 0:
      return S::NO_PADDING;
    case 1:
      return S::ZEROS_PADDING;
    case 2:
      return S::PKCS_PADDING;
    case 3:
      return S::ONE_AND_ZEROS_PADDING;
    default:
      return S::DEFAULT_PADDING;
  }
}

inline std::unique_ptr<CryptoPP::StreamTransformation> MakeAes(AesMode mode, bool encrypt, const char* key,
                                                               const unsigned char* iv) {
  using CryptoPP::AES;
  const auto* k = reinterpret_cast<const CryptoPP::byte*>(key);
  switch (mode) {
    case AesMode::kECB:
      if (encrypt) return std::make_unique<CryptoPP::ECB_Mode<AES>::Encryption>(k, 16);
      return std::make_unique<CryptoPP::ECB_Mode<AES>::Decryption>(k, 16);
    case AesMode::kCBC:
      if (encrypt) return std::make_unique<CryptoPP::CBC_Mode<AES>::Encryption>(k, 16, iv);
      return std::make_unique<CryptoPP::CBC_Mode<AES>::Decryption>(k, 16, iv);
    case AesMode::kCFB:
      if (encrypt) return std::make_unique<CryptoPP::CFB_Mode<AES>::Encryption>(k, 16, iv);
      return std::make_unique<CryptoPP::CFB_Mode<AES>::Decryption>(k, 16, iv);
    default:
      return std::make_unique<CryptoPP::OFB_Mode<AES>::Encryption>(k, 16, iv);
  }
}

struct Expected {
  bool threw = false;
  std::vector<char> bytes;  // the caller's buffer: the result and its terminating zero byte
};

// Runs `data` through the filter into a zero-filled area of `area` bytes and keeps the
// first `kept` of them, as the operation's output buffer holds them.
inline Expected ThroughFilter(AesMode mode, bool encrypt, int padding, const char* key, const unsigned char* iv,
                              const char* data, std::size_t length, std::size_t area, std::size_t kept) {
  Expected e;
  try {
    auto cipher = MakeAes(mode, encrypt, key, iv);
    std::string produced;
    CryptoPP::StringSource(
        reinterpret_cast<const CryptoPP::byte*>(data), length, true,
        new CryptoPP::StreamTransformationFilter(*cipher, new CryptoPP::StringSink(produced), SchemeOf(padding)));
    produced.resize(std::min(produced.size(), area));
    e.bytes.assign(kept + 1, 0);
    std::copy_n(produced.begin(), std::min(produced.size(), kept), e.bytes.begin());
  } catch (const CryptoPP::Exception&) {
    e.threw = true;
  }
  return e;
}

}  // namespace zelfuzz
