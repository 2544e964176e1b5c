// The shared body of the sixteen CZelAES operations.
#pragma once

#include <zelencrypt/CZelAES.h>

namespace zel::aes {

enum class Mode { kECB, kCBC, kCFB, kOFB };

// `iv` is ignored in ECB. The public operations pass the deployment's IV; the tests pass
// the IVs of published vectors.
[[nodiscard]] int Encrypt(Mode mode, const char* data, unsigned int length, AESBlockPadding padding,
                          const char* key, const unsigned char* iv, char** output,
                          unsigned int& outputLength, unsigned int& fillerCount);

[[nodiscard]] int Decrypt(Mode mode, const char* data, unsigned int length, unsigned int fillerCount,
                          AESBlockPadding padding, const char* key, const unsigned char* iv,
                          char** output, unsigned int& outputLength);

}  // namespace zel::aes
