// Single DES, two-key and three-key triple DES in ECB mode over byte buffers.
#pragma once

#include <zelencrypt/ZelExport.h>
#include <zelencrypt/ZelResult.h>

// CZelDES encrypts and decrypts byte buffers with single DES (`Des...`), two-key triple
// DES (`Des2...`, K1 K2, E(K1) D(K2) E(K1)) and three-key triple DES (`Des3...`, K1 K2 K3,
// E(K1) D(K2) E(K3)), block by block in electronic codebook mode.
//
// Every operation is static, keeps nothing between calls and may run on any number of
// threads at once.
//
// Keys: the operations read exactly the first 8 (Des), 16 (Des2) or 24 (Des3) bytes at
// `key`; bytes after them have no effect. Parity bits are ignored; weak keys are accepted.
// The short overloads without `key` use the deployment's default DES key (its first 8, 16
// or 24 bytes).
//
// Common contract of the encrypting operations (`...Cipher`):
//   - `data`/`length`: the input; any byte values, no terminator looked for.
//   - The input is cut into 8-byte blocks; a partial last block is completed with zero
//     bytes. The output length L is `length` rounded up to a multiple of 8 (no extra block
//     for an aligned input), and `fillerCount` = L - `length`, 0 to 7.
//   - On RESULT_OK, `*output` receives a new buffer of L + 1 bytes whose last byte is 0;
//     the caller owns it and releases it with `delete[]`. The previous value of `*output`
//     is neither read nor released. `fillerCount` must be kept beside the ciphertext and
//     handed back to the decrypting operation: it is not part of the ciphertext.
//   - Returns RESULT_INVALID_PARAM for a null `data`, `output` or `key` or a zero
//     `length`; RESULT_INVALID_SIZE for a `length` above 4,294,967,288 (L + 1 would not fit
//     in 32 bits). After these nothing is read, allocated or written.
//
// Common contract of the decrypting operations (`...InvCipher`):
//   - `data`/`length`: the ciphertext; a length of 0 is accepted. A partial last block is
//     completed with zero bytes before it is decrypted, as on the encrypting side.
//   - `fillerCount` f: the value the encrypting operation returned. The output is the first
//     L - f bytes of the decrypted data, L being `length` rounded up to a multiple of 8; no
//     padding is looked for in the decrypted bytes. On RESULT_OK `*output` receives a new
//     buffer of L - f + 1 bytes whose last byte is 0, owned by the caller (`delete[]`), and
//     `outputLength` = L - f.
//   - Returns RESULT_INVALID_PARAM for a null `data`, `output` or `key`;
//     RESULT_INVALID_SIZE when L - f + 1 would not fit in 32 bits; RESULT_NOT_BLOCK_ALIGNED
//     for f > L. After these nothing is read, allocated or written.
//
// Both: RESULT_CRYPTO_EXCEPTION if the cipher library refuses the work; `*output` is then
// null and no length is written. Exhausted memory is reported as std::bad_alloc.
//
// WARNING: single DES has a 56-bit key and is broken by exhaustive search; two-key triple
// DES gives about 80 bits of security and 64-bit blocks limit how much data one key may
// protect. ECB encrypts equal 8-byte blocks to equal ciphertext blocks and so shows the
// structure of the data. None of the operations authenticates the data. Use them only to
// exchange data with systems that require them.
class ZEL_API CZelDES {
 public:
  [[nodiscard]] static int DesCipher(const char* data, unsigned int length, const char* key, char** output,
                                     unsigned int& outputLength, unsigned int& fillerCount);
  [[nodiscard]] static int DesCipher(const char* data, unsigned int length, char** output, unsigned int& outputLength,
                                     unsigned int& fillerCount);
  [[nodiscard]] static int DesInvCipher(const char* data, unsigned int length, unsigned int fillerCount,
                                        const char* key, char** output, unsigned int& outputLength);
  [[nodiscard]] static int DesInvCipher(const char* data, unsigned int length, unsigned int fillerCount, char** output,
                                        unsigned int& outputLength);

  [[nodiscard]] static int Des2Cipher(const char* data, unsigned int length, const char* key, char** output,
                                      unsigned int& outputLength, unsigned int& fillerCount);
  [[nodiscard]] static int Des2Cipher(const char* data, unsigned int length, char** output, unsigned int& outputLength,
                                      unsigned int& fillerCount);
  [[nodiscard]] static int Des2InvCipher(const char* data, unsigned int length, unsigned int fillerCount,
                                         const char* key, char** output, unsigned int& outputLength);
  [[nodiscard]] static int Des2InvCipher(const char* data, unsigned int length, unsigned int fillerCount, char** output,
                                         unsigned int& outputLength);

  [[nodiscard]] static int Des3Cipher(const char* data, unsigned int length, const char* key, char** output,
                                      unsigned int& outputLength, unsigned int& fillerCount);
  [[nodiscard]] static int Des3Cipher(const char* data, unsigned int length, char** output, unsigned int& outputLength,
                                      unsigned int& fillerCount);
  [[nodiscard]] static int Des3InvCipher(const char* data, unsigned int length, unsigned int fillerCount,
                                         const char* key, char** output, unsigned int& outputLength);
  [[nodiscard]] static int Des3InvCipher(const char* data, unsigned int length, unsigned int fillerCount, char** output,
                                         unsigned int& outputLength);

  CZelDES& operator=(const CZelDES&) { return *this; }

 protected:
  CZelDES() {}
  ~CZelDES() {}
};
