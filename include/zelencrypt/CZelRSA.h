// An RSA key object that encrypts and decrypts byte buffers of any length in chunks.
#pragma once

#include <memory>
#include <string>

#include <zelencrypt/ZelExport.h>
#include <zelencrypt/ZelResult.h>

// How a key component given as text is read. Any value other than RSA_BIG_ENDIAN reads
// as RSA_LITTLE_ENDIAN.
enum RSAByteOrder : int {
  // Least significant part first. With a hexadecimal text ("0x..." or a final "h") the
  // digits are taken in pairs, one byte each, the first pair the least significant byte;
  // with any other radix the digits are read from the end of the text.
  RSA_LITTLE_ENDIAN = 0,
  // Most significant digit first: the ordinary way of writing numbers.
  RSA_BIG_ENDIAN = 1,
};

// CZelRSA holds one RSA key (modulus n, public exponent e, private exponent d and the
// private factors that belong to them) and its own random generator.
//
// Instances are made only by CreateInstance and released only by FreeInstance.
//
// Key component texts are read as follows (the characters up to the first zero byte):
//   - the radix comes from the last character: "h"/"H" 16, "o"/"O" 8, "b"/"B" 2, else 10;
//     a leading "0x"/"0X" (with more than two characters after the sign) means 16, "0o"
//     8 and "0n" 10, whatever the last character;
//   - a "-" as the very first character makes the value negative;
//   - every character that is no digit of the radix (blanks, commas, the radix letter)
//     is skipped; an empty text is 0. Reading never fails: a malformed text is some number.
//   So "ffh" is 255, but "ff" is 0 (decimal, both letters skipped).
// Getters return the value in decimal digits, "-" in front of a negative value, "0" for zero.
//
// Size bound: a component is stored with a magnitude of at most 2^16384, just above the
// largest modulus the operations take (16,384 bits). The bound counts the value a text
// gives under the rules above, not its characters: skipped characters and zeros in the
// most significant places cost nothing, so a text of any length whose value has at most
// 16,384 bits is read exactly. A text whose value has more is stored as 2^16384, with its
// "-" if it has one: the getters then give the 4,933 decimal digits of 2^16384, 16,385
// bits and 2,049 bytes, whatever the text, and the operations refuse it at once with the
// result they give any value above the bound: RESULT_INVALID_SIZE for such a modulus,
// RESULT_CRYPTO_EXCEPTION for such an e or d (not below n). Reading a text is one pass
// over its characters up to the first zero character plus arithmetic on at most 16,384
// bits; a getter's text costs under a millisecond. The int forms are always within the bound.
//
// Setters store the one component, without any other check. The decrypting operations
// work out p, q, dP, dQ and qInv from n, e and d again the first time they run after n, e
// or d changed, by Crypto++'s search (for bases a = 2, then random ones: a^(e·d - 1) mod n
// and the square roots of 1 on the way there) at one modular exponentiation per base,
// usually one or two in all: a few milliseconds for 2048 bits, about a second for 16,384
// (twice that with an e as long as n). A triple that is no RSA key makes them fail with
// RESULT_CRYPTO_EXCEPTION until a component changes again. It costs no exponentiation when
// n, e or d is even or not 1 < e < n, 1 < d < n, or when e·d - 1 shares with n a factor
// that shows n to have a repeated prime factor (a prime power n with a d that fits it, for
// one); one when n is prime and d fits it (a probable-prime test), or when base 2 shows
// that d does not fit (a^(e·d - 1) != 1 mod n); any other such triple is refused after
// each further base with probability at least 1/2. Refused too, with probability below
// 2^-63 for a real key, is a triple for which 64 bases all fail to factor n. The
// encrypting operations use n and e alone and follow every change at once.
//
// Thread safety: an instance is not synchronised; use it from one thread at a time (every
// operation advances its random generator). Separate instances are independent.
class ZEL_API CZelRSA {
 public:
  // Returns a new instance with a freshly generated key of `keyBits` bits and e = 17.
  // Throws CryptoPP::InvalidArgument for `keyBits` below 16 or of 2^31 and above; no
  // instance is made then. Generation takes milliseconds (1024 bits) to a second (4096).
  static CZelRSA* CreateInstance(unsigned int keyBits);
  // Returns a new instance holding n, e and d read from the three texts with `byteOrder`.
  // No key is generated; nothing is checked. A value above the size bound is stored as
  // 2^16384 (see above).
  static CZelRSA* CreateInstance(const std::string& modulus, const std::string& publicExponent,
                                 const std::string& privateExponent, RSAByteOrder byteOrder);
  // Returns a new instance holding the three signed values as n, e and d. A modulus of at
  // most 4 bytes is too short for every operation: such an instance serves the setters
  // and getters only.
  static CZelRSA* CreateInstance(int modulus, int publicExponent, int privateExponent);

  // Destroys the instance `*handle` points to and sets `*handle` to null. Does nothing when
  // `handle` or `*handle` is null. The key is overwritten with zeros on release.
  static void FreeInstance(CZelRSA** handle);

  // Replace one key component: from text read with `byteOrder`, or from a signed value.
  // A text whose value has more than 16,384 bits stores 2^16384 with its sign (see above).
  void SetModulus(const std::string& modulus, RSAByteOrder byteOrder);
  void SetModulus(int modulus);
  void SetPublicExponent(const std::string& publicExponent, RSAByteOrder byteOrder);
  void SetPublicExponent(int publicExponent);
  void SetPrivateExponent(const std::string& privateExponent, RSAByteOrder byteOrder);
  void SetPrivateExponent(int privateExponent);

  // The components in decimal digits.
  std::string GetModulus() const;
  std::string GetPublicExponent() const;
  std::string GetPrivateExponent() const;

  // Significant bits and bytes of each component's magnitude (0 for zero).
  unsigned int GetModulusBitCount() const;
  unsigned int GetPublicExponentBitCount() const;
  unsigned int GetPrivateExponentBitCount() const;
  unsigned int GetModulusByteCount() const;
  unsigned int GetPublicExponentByteCount() const;
  unsigned int GetPrivateExponentByteCount() const;

  // Chunked encryption. With m = GetModulusByteCount() and k = m - 42 (OAEP) or m - 11
  // (PKCS #1 v1.5), the input is cut into c = ceil(`length` / k) chunks of k bytes, the
  // last one shorter, and each is encrypted into one block of exactly m bytes; the blocks
  // follow each other with nothing in between.
  //
  // On RESULT_OK, `*output` receives a new buffer of `outputLength` = c·m bytes plus one
  // zero byte; the caller owns it and releases it with `delete[]`. `fillerCount` = c·k -
  // `length`, the room left in the last chunk, is not part of the ciphertext: keep it
  // beside the ciphertext and hand it to the decrypting operation.
  //
  // Returns RESULT_INVALID_PARAM for a null `data` or `output` or a zero `length`;
  // RESULT_INVALID_SIZE when m <= 42 (OAEP, i.e. a modulus below 337 bits) or m <= 11
  // (PKCS #1 v1.5, below 89 bits), when m > 2048 (a modulus above 16,384 bits: the
  // setters store 2^16384 for any longer one), or when c·m + 1 does not fit in 32 bits.
  // After these nothing is written. RESULT_CRYPTO_EXCEPTION when the key is refused (n
  // even or below 2, e even, below 2 or not below n): `*output` is then null and the
  // lengths unwritten.
  //
  // Every encryption draws fresh random padding: encrypting the same data twice gives
  // different ciphertexts.
  //
  // CipherOAEP uses RSAES-OAEP with SHA-1 and MGF1-SHA-1 and an empty label.
  [[nodiscard]] int CipherOAEP(const char* data, unsigned int length, char** output, unsigned int& outputLength,
                               unsigned int& fillerCount);
  // CipherPK1v15 uses RSAES-PKCS1-v1_5. Prefer CipherOAEP; see InvCipherPK1v15.
  [[nodiscard]] int CipherPK1v15(const char* data, unsigned int length, char** output, unsigned int& outputLength,
                                 unsigned int& fillerCount);

  // Chunked decryption of what the matching encrypting operation produced. The input is
  // read as c = ceil(`length` / m) blocks of m bytes; each is decrypted into k bytes (a
  // shorter message is followed by zero bytes), laid end to end, and the output is the
  // first c·k - `fillerCount` bytes of that: with the encrypting side's `fillerCount`,
  // exactly the data that was encrypted. Every block is decrypted and checked, also one
  // whose bytes fall beyond the output.
  //
  // On RESULT_OK, `*output` receives a new buffer of `outputLength` bytes plus one zero
  // byte; the caller owns it and releases it with `delete[]`.
  //
  // Returns RESULT_INVALID_PARAM for a null `data` or `output` or a zero `length`;
  // RESULT_INVALID_SIZE when m <= 42 (OAEP), m <= 11 (PKCS #1 v1.5) or m > 2048;
  // RESULT_NOT_BLOCK_ALIGNED when `fillerCount` > c·k. After these nothing is written.
  // RESULT_CRYPTO_EXCEPTION, with `*output` set to null and `outputLength` unwritten, for
  // every refused ciphertext or key, whatever the cause: a `length` that is no multiple of
  // m, a block that does not decode under the scheme, a block not below n, a key whose n,
  // e and d do not belong together.
  [[nodiscard]] int InvCipherOAEP(const char* data, unsigned int length, unsigned int fillerCount, char** output,
                                  unsigned int& outputLength);
  // As InvCipherOAEP, for RSAES-PKCS1-v1_5.
  //
  // WARNING: PKCS #1 v1.5 decryption that tells the caller whether the padding was valid
  // is a padding oracle (Bleichenbacher's attack): whoever can submit ciphertexts and see
  // the result code, or time the call, can decrypt other ciphertexts under the same key.
  // Never expose its result to untrusted parties; use OAEP for new designs.
  [[nodiscard]] int InvCipherPK1v15(const char* data, unsigned int length, unsigned int fillerCount, char** output,
                                    unsigned int& outputLength);

  // Exact chunked decryption: as InvCipherOAEP and InvCipherPK1v15, but without a filler
  // count. Each block gives back exactly the message it carries (0 to k bytes), and the
  // output is those messages end to end: for any ciphertext of the encrypting operation,
  // or any sequence of blocks another RSAES implementation made, exactly the data that
  // was encrypted. On RESULT_OK `*output` receives a new buffer of exactly `outputLength`
  // + 1 bytes, the plaintext followed by one zero byte, owned by the caller (`delete[]`).
  //
  // Returns RESULT_INVALID_PARAM for a null `data` or `output` or a zero `length`;
  // RESULT_INVALID_SIZE when m <= 42 (OAEP), m <= 11 (PKCS #1 v1.5) or m > 2048. After
  // these nothing is written. RESULT_CRYPTO_EXCEPTION, with `*output` null and
  // `outputLength` unwritten, for every refused ciphertext or key, as InvCipherOAEP.
  // The WARNING of InvCipherPK1v15 applies to InvCipherPK1v15Exact as well.
  [[nodiscard]] int InvCipherOAEPExact(const char* data, unsigned int length, char** output,
                                       unsigned int& outputLength);
  [[nodiscard]] int InvCipherPK1v15Exact(const char* data, unsigned int length, char** output,
                                         unsigned int& outputLength);

  CZelRSA(const CZelRSA&) = delete;
  CZelRSA& operator=(const CZelRSA&) = delete;

 protected:
  explicit CZelRSA(unsigned int keyBits = 1024);
  CZelRSA(const std::string& modulus, const std::string& publicExponent, const std::string& privateExponent,
          RSAByteOrder byteOrder);
  CZelRSA(int modulus, int publicExponent, int privateExponent);
  ~CZelRSA();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
