// Our MD5 and SHA-1 against OpenSSL's, on every path: the raw and hex one-shot digests, the
// portable transforms beside the accelerated ones, and the hex digests through Crypto++.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <openssl/evp.h>

#include <zelencrypt/CZelHashEncrypt.h>
#include <zelencrypt/CZelMD5.h>
#include <zelencrypt/CZelSHA1.h>

#include "FuzzSupport.h"
#include "ZelFamilies.h"
#include "digest/Sha1.h"

namespace {

// The digest is trimmed from the largest size OpenSSL may write to the size it reports, 16 bytes
// for MD5 and 20 for SHA-1, and callers take the expected length from it.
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
    // The high four bits go first, so 0x3C gives "3" and then "C". The unsigned element type keeps
    // both indexes within 0 to 15.
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// The raw overload: a digest array of exactly `size` bytes, which the caller releases.
void CheckRaw(const zel::families::DigestKind& kind, const std::vector<char>& data,
              const std::vector<unsigned char>& expected) {
  // Starting from null lets the check below tell an output that was never set.
  unsigned char* digest = nullptr;
  // Empty data goes in as a null pointer here, whereas the hex calls get DataOrEmpty, so null with
  // length 0 must still give the digest of the empty message.
  const unsigned int size = kind.bytes(data.empty() ? nullptr : reinterpret_cast<const unsigned char*>(data.data()),
                                       static_cast<unsigned int>(data.size()), &digest);
  ZEL_FUZZ_CHECK(size == expected.size() && digest != nullptr);
  // The sizes were matched above, so this comparison stays inside the expected digest.
  ZEL_FUZZ_CHECK(zelfuzz::Equal(digest, expected.data(), size));
  delete[] digest;
}

// Cipher16 / Cipher20: the digits plus a zero byte, or the same as a string.
void CheckHexDigest(const zel::families::DigestKind& kind, const std::vector<char>& data, const std::string& expected) {
  const auto n = static_cast<unsigned int>(data.size());
  zelfuzz::OutSlots slots;
  const int result = kind.hexOut(zelfuzz::DataOrEmpty(data), n, &slots.output);
  // The return value counts the digits without the closing zero byte: 32 for MD5, 40 for SHA-1.
  ZEL_FUZZ_CHECK(result == static_cast<int>(expected.size()));
  ZEL_FUZZ_CHECK(zelfuzz::Equal(slots.output, expected.data(), expected.size()));
  ZEL_FUZZ_CHECK(slots.output[expected.size()] == 0);
  ZEL_FUZZ_CHECK(kind.hexString(zelfuzz::DataOrEmpty(data), n) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::vector<char> data(bytes, bytes + size);
  const auto n = static_cast<unsigned int>(size);
  const std::vector<unsigned char> md5 = OpenSsl(EVP_md5(), data);
  const std::vector<unsigned char> sha1 = OpenSsl(EVP_sha1(), data);

  using zel::families::kMd5;
  using zel::families::kSha1;
  // The pairs hold pointers, so neither the table entries nor the digests are copied, and both
  // algorithms go through the same three checks.
  for (const auto& [kind, expected] : {std::pair{&kMd5, &md5}, std::pair{&kSha1, &sha1}}) {
    CheckRaw(*kind, data, *expected);
    ZEL_FUZZ_CHECK(kind->hex(zelfuzz::DataOrEmpty(data), n) == UpperHex(*expected));
    CheckHexDigest(*kind, data, UpperHex(*expected));
  }

  // The calls in the loop name no path, so the portable SHA-1 is asked for explicitly and held to
  // OpenSSL's digest rather than to our other results.
  unsigned char portable[zel::digest::kSha1DigestSize];
  zel::digest::Sha1(reinterpret_cast<const unsigned char*>(zelfuzz::DataOrEmpty(data)), n, portable,
                    zel::digest::Path::kPortable);
  ZEL_FUZZ_CHECK(zelfuzz::Equal(portable, sha1.data(), sizeof portable));
  return 0;
}
