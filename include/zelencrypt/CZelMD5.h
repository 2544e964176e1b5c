// MD5 digest of a byte buffer as uppercase hexadecimal text.
#pragma once

#include <string>

#include <zelencrypt/ZelExport.h>
#include <zelencrypt/ZelResult.h>

// CZelMD5 hands back the MD5 digest (RFC 1321) of a buffer as 32 uppercase hexadecimal
// digits ("0"-"9", "A"-"F"), with no separator, terminator text or line break. The text
// equals CZelHashEncrypt::CalcMD5's.
//
// No argument is tested: `data` must address `length` readable bytes (it is not read when
// `length` is 0) and `output` must point to writable storage for one pointer. The bytes are
// hashed as they are; a zero byte is data, not a terminator.
//
// Every operation is static, keeps nothing between calls and may run on any number of
// threads at once.
//
// WARNING: MD5 is broken for collision resistance; never use it for signatures or to
// protect against a party who chooses the data.
class ZEL_API CZelMD5 {
 public:
  // Computes the digest of the `length` bytes at `data` and stores in `*output` a new
  // array of 33 bytes: the 32 digits and a zero byte. The caller owns it and releases it
  // with `delete[]`. Returns 32, or RESULT_CRYPTO_EXCEPTION if the cryptography library
  // refuses the work, with `*output` left as it was.
  [[nodiscard]] static int Cipher16(const char* data, unsigned int length, char** output);
  // Returns the 32 digits, or an empty string where the overload above fails.
  [[nodiscard]] static std::string Cipher16(const char* data, unsigned int length);

  CZelMD5& operator=(const CZelMD5&) { return *this; }

 protected:
  CZelMD5() {}
  ~CZelMD5() {}
};
