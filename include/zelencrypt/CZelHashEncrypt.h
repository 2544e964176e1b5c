// One-shot MD5 and SHA-1 digests of a byte buffer, computed by the library's own code.
#pragma once

#include <string>

#include <zelencrypt/ZelExport.h>

// CZelHashEncrypt computes the MD5 (RFC 1321) or SHA-1 (FIPS 180) digest of one whole
// buffer in a single call, equal to the standards' digests for every length.
//
// The operations test no argument and report no result code. `data` must address `length`
// readable bytes; with `length` 0 it is never read and may be null (the digest of the empty
// message). Nothing is caught: std::bad_alloc from the allocation reaches the caller, and
// `*digest` is then left unwritten.
//
// Every operation is static, keeps nothing between calls and may run on any number of
// threads at once.
//
// WARNING: MD5 and SHA-1 are broken for collision resistance. Use them to identify data or
// to interoperate with systems that need them, never for signatures or to protect against
// a party who chooses the data.
class ZEL_API CZelHashEncrypt {
 public:
  // Computes the MD5 digest of the `length` bytes at `data` and stores in `*digest` a new
  // array of exactly 16 bytes holding it (no terminating byte). The caller owns the array
  // and releases it with `delete[]`. Returns 16.
  static unsigned int CalcMD5(const unsigned char* data, unsigned int length, unsigned char** digest);
  // Returns the MD5 digest of the `length` bytes at `data` as 32 uppercase hexadecimal
  // digits, the same text as CZelMD5::Cipher16.
  [[nodiscard]] static std::string CalcMD5(const char* data, unsigned int length);

  // Computes the SHA-1 digest of the `length` bytes at `data` and stores in `*digest` a new
  // array of exactly 20 bytes holding it (no terminating byte). The caller owns the array
  // and releases it with `delete[]`. Returns 20.
  static unsigned int CalcSHA1(const unsigned char* data, unsigned int length, unsigned char** digest);
  // Returns the SHA-1 digest of the `length` bytes at `data` as 40 uppercase hexadecimal
  // digits, the same text as CZelSHA1::Cipher20.
  [[nodiscard]] static std::string CalcSHA1(const char* data, unsigned int length);

  CZelHashEncrypt& operator=(const CZelHashEncrypt&) { return *this; }

 protected:
  CZelHashEncrypt() {}
  ~CZelHashEncrypt() {}
};
