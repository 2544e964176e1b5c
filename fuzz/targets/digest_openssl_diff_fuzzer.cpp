// Our MD5 and SHA-1 against OpenSSL's, on every path: the raw and hex one-shot digests, the
// portable transforms beside the accelerated ones, and the hex digests through Crypto++.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include <zelencrypt/CZelHashEncrypt.h>
#include <zelencrypt/CZelMD5.h>
#include <zelencrypt/CZelSHA1.h>

#include "FuzzSupport.h"
#include "digest/Sha1.h"

namespace {

std::vector<unsigned char> OpenSsl(const EVP_MD* md, const std::vector<char>& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  ZEL_FUZZ_CHECK(EVP_Digest(data.data(), data.size(), digest, &size, md, nullptr) == 1);
  return std::vector<unsigned char>(digest, digest + size);
}

std::string UpperHex(const std::vector<unsigned char>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// The raw overload: a digest array of exactly `size` bytes, which the caller releases.
void CheckRaw(unsigned int (*calc)(const unsigned char*, unsigned int, unsigned char**), const std::vector<char>& data,
              const std::vector<unsigned char>& expected) {
  unsigned char* digest = nullptr;
  const unsigned int size =
      calc(data.empty() ? nullptr : reinterpret_cast<const unsigned char*>(data.data()),
           static_cast<unsigned int>(data.size()), &digest);
  ZEL_FUZZ_CHECK(size == expected.size() && digest != nullptr);
  ZEL_FUZZ_CHECK(zelfuzz::Equal(digest, expected.data(), size));
  delete[] digest;
}

// Cipher16 / Cipher20: the digits plus a zero byte, or the same as a string.
void CheckHexDigest(int (*intoArray)(const char*, unsigned int, char**),
                    std::string (*asString)(const char*, unsigned int), const std::vector<char>& data,
                    const std::string& expected) {
  const auto n = static_cast<unsigned int>(data.size());
  zelfuzz::OutSlots slots;
  const int result = intoArray(zelfuzz::DataOrEmpty(data), n, &slots.output);
  ZEL_FUZZ_CHECK(result == static_cast<int>(expected.size()));
  ZEL_FUZZ_CHECK(zelfuzz::Equal(slots.output, expected.data(), expected.size()));
  ZEL_FUZZ_CHECK(slots.output[expected.size()] == 0);
  ZEL_FUZZ_CHECK(asString(zelfuzz::DataOrEmpty(data), n) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::vector<char> data(bytes, bytes + size);
  const auto n = static_cast<unsigned int>(size);
  const std::vector<unsigned char> md5 = OpenSsl(EVP_md5(), data);
  const std::vector<unsigned char> sha1 = OpenSsl(EVP_sha1(), data);

  CheckRaw(&CZelHashEncrypt::CalcMD5, data, md5);
  CheckRaw(&CZelHashEncrypt::CalcSHA1, data, sha1);
  ZEL_FUZZ_CHECK(CZelHashEncrypt::CalcMD5(zelfuzz::DataOrEmpty(data), n) == UpperHex(md5));
  ZEL_FUZZ_CHECK(CZelHashEncrypt::CalcSHA1(zelfuzz::DataOrEmpty(data), n) == UpperHex(sha1));

  unsigned char portable[zel::digest::kSha1DigestSize];
  zel::digest::Sha1(reinterpret_cast<const unsigned char*>(zelfuzz::DataOrEmpty(data)), n, portable,
                    zel::digest::Path::kPortable);
  ZEL_FUZZ_CHECK(zelfuzz::Equal(portable, sha1.data(), sizeof portable));

  CheckHexDigest(&CZelMD5::Cipher16, &CZelMD5::Cipher16, data, UpperHex(md5));
  CheckHexDigest(&CZelSHA1::Cipher20, &CZelSHA1::Cipher20, data, UpperHex(sha1));
  return 0;
}
