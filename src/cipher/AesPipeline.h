// The shared body of the sixteen CZelAES operations.
#pragma once

#include <zelencrypt/CZelAES.h>

namespace zel::aes {

enum class Mode { kECB, kCBC, kCFB, kOFB };

// `iv` is ignored in ECB. The public operations pass the deployment's IV; the tests pass
// the IVs of published vectors.
[[nodiscard]] int Encrypt(Mode mode, const char* data, unsigned int length, AESBlockPadding padding, const char* key,
                          const unsigned char* iv, char** output, unsigned int& outputLength,
                          unsigned int& fillerCount);

[[nodiscard]] int Decrypt(Mode mode, const char* data, unsigned int length, unsigned int fillerCount,
                          AESBlockPadding padding, const char* key, const unsigned char* iv, char** output,
                          unsigned int& outputLength);

// ECB and CBC under a padding that records its length: the last block is decrypted first,
// its checked padding gives the filler count, and Decrypt does the rest with it.
[[nodiscard]] int DecryptExact(Mode mode, const char* data, unsigned int length, AESBlockPadding padding,
                               const char* key, const unsigned char* iv, char** output, unsigned int& outputLength);

}  // namespace zel::aes
