// MD5 lives in Crypto++'s Weak namespace, which exists only when asked for before md5.h.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

#include <zelencrypt/CZelMD5.h>

#include "digest/HexDigest.h"

int CZelMD5::Cipher16(const char* data, unsigned int length, char** output) {
  return zel::digest::HexDigestInto<CryptoPP::Weak1::MD5>(data, length, output);
}

std::string CZelMD5::Cipher16(const char* data, unsigned int length) {
  return zel::digest::HexDigestText<CryptoPP::Weak1::MD5>(data, length);
}
