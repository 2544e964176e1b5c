// The shared body of the CZelDES operations: ECB over 8-byte blocks with a zero-filled last
// block, on a cipher object that the caller creates for the one call.
#pragma once

#include <cryptopp/cryptlib.h>

namespace zel::des {

// `cipher` is unkeyed; it is keyed here with its own key length (8, 16 or 24) from `key`
// once the arguments have passed, and its direction decides what the call does.
[[nodiscard]] int Encrypt(CryptoPP::BlockCipher& cipher, const char* data, unsigned int length, const char* key,
                          char** output, unsigned int& outputLength, unsigned int& fillerCount);

[[nodiscard]] int Decrypt(CryptoPP::BlockCipher& cipher, const char* data, unsigned int length,
                          unsigned int fillerCount, const char* key, char** output, unsigned int& outputLength);

}  // namespace zel::des
