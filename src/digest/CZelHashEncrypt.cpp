/*
 * Computes MD5 and SHA-1 digests in a single call, either as a newly allocated byte array or as
 * hex text. Each public overload only picks a digest size and a hash function; two shared
 * templates then do the buffer handling and run the hash.
 */
#include <zelencrypt/CZelHashEncrypt.h>

#include "digest/Md5.h"
#include "digest/Sha1.h"
#include "platform/COsConverter.h"

namespace {

template <std::size_t size, typename Hash>
unsigned int RawDigest(const unsigned char* data, unsigned int length, unsigned char** digest, Hash hash) {
  // The caller's pointer is set before hashing; new[] throwing leaves it untouched.
  *digest = new unsigned char[size]();
  // The array now belongs to the caller, who must release it with delete[].
  hash(data, length, *digest);
  return static_cast<unsigned int>(size);
}

template <std::size_t size, typename Hash>
std::string HexDigest(const char* data, unsigned int length, Hash hash) {
  unsigned char digest[size];
  hash(reinterpret_cast<const unsigned char*>(data), length, digest);
  return COsConverter::BytesToHexString(digest, size, "");
}

// The templates take the hash as a plain function with this signature; their 32-bit length widens
// to 64 bits in the call.
void Md5(const unsigned char* data, std::uint64_t length, unsigned char* digest) {
  zel::digest::Md5(data, length, digest);
}

void Sha1(const unsigned char* data, std::uint64_t length, unsigned char* digest) {
  zel::digest::Sha1(data, length, digest);
}

}  // namespace

unsigned int CZelHashEncrypt::CalcMD5(const unsigned char* data, unsigned int length, unsigned char** digest) {
  return RawDigest<zel::digest::kMd5DigestSize>(data, length, digest, Md5);
}

std::string CZelHashEncrypt::CalcMD5(const char* data, unsigned int length) {
  return HexDigest<zel::digest::kMd5DigestSize>(data, length, Md5);
}

unsigned int CZelHashEncrypt::CalcSHA1(const unsigned char* data, unsigned int length, unsigned char** digest) {
  return RawDigest<zel::digest::kSha1DigestSize>(data, length, digest, Sha1);
}

std::string CZelHashEncrypt::CalcSHA1(const char* data, unsigned int length) {
  return HexDigest<zel::digest::kSha1DigestSize>(data, length, Sha1);
}
