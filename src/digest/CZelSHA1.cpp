/*
 * Runs the shared hex digest helpers with Crypto++'s SHA-1, one for an output pointer, one for a
 * string.
 */
#include <cryptopp/sha.h>

#include <zelencrypt/CZelSHA1.h>

#include "digest/HexDigest.h"

int CZelSHA1::Cipher20(const char* data, unsigned int length, char** output) {
  return zel::digest::HexDigestInto<CryptoPP::SHA1>(data, length, output);
}

std::string CZelSHA1::Cipher20(const char* data, unsigned int length) {
  return zel::digest::HexDigestText<CryptoPP::SHA1>(data, length);
}
