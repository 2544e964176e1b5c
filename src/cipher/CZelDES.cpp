/*
 * Offers single, two-key and three-key DES over buffers, with the variants differing only in the
 * Crypto++ cipher type they name. Each long overload has WithCipher create that cipher and pass it
 * with the arguments to the shared ECB body, which checks them, sets the key and fills the output.
 * The short overloads supply the deployment's default key and call the long ones. Encryption
 * reports a filler count that decryption needs back.
 */
#include <zelencrypt/CZelDES.h>

#include <utility>

#include <cryptopp/des.h>

#include "cipher/DesEcb.h"
#include "frame/DeploymentSettings.h"

namespace {

// One cipher object per call, on the stack, handed to `body` (zel::des::Encrypt or Decrypt)
// with the call's arguments; its type fixes the variant, the direction and the number of
// key bytes read.
template <typename Cipher, typename Body, typename... Arguments>
int WithCipher(Body body, Arguments&&... arguments) {
  // Forwarding keeps outputLength and fillerCount as references, so what the body writes reaches
  // the caller. Body is deduced from a plain function name, so overloading zel::des::Encrypt or
  // Decrypt would make the calls ambiguous.
  Cipher cipher;
  return body(cipher, std::forward<Arguments>(arguments)...);
}

}  // namespace

// Single DES --------------------------------------------------------------------------

int CZelDES::DesCipher(const char* data, unsigned int length, const char* key, char** output,
                       unsigned int& outputLength, unsigned int& fillerCount) {
  // Reads 8 key bytes. For 13 data bytes the output is 16 long and fillerCount is 3; a length of 0
  // is refused.
  return WithCipher<CryptoPP::DES::Encryption>(zel::des::Encrypt, data, length, key, output, outputLength, fillerCount);
}

int CZelDES::DesCipher(const char* data, unsigned int length, char** output, unsigned int& outputLength,
                       unsigned int& fillerCount) {
  return DesCipher(data, length, zel::settings::DefaultDesKey(), output, outputLength, fillerCount);
}

// The filler count is cut from the rounded length: 16 bytes with a count of 3 give 13. A count
// above the rounded length is refused, so 20 with 16 bytes fails.
int CZelDES::DesInvCipher(const char* data, unsigned int length, unsigned int fillerCount, const char* key,
                          char** output, unsigned int& outputLength) {
  return WithCipher<CryptoPP::DES::Decryption>(zel::des::Decrypt, data, length, fillerCount, key, output, outputLength);
}

int CZelDES::DesInvCipher(const char* data, unsigned int length, unsigned int fillerCount, char** output,
                          unsigned int& outputLength) {
  return DesInvCipher(data, length, fillerCount, zel::settings::DefaultDesKey(), output, outputLength);
}

// Two-key triple DES ------------------------------------------------------------------

int CZelDES::Des2Cipher(const char* data, unsigned int length, const char* key, char** output,
                        unsigned int& outputLength, unsigned int& fillerCount) {
  // Reads 16 key bytes, two DES keys, and uses the first again for the third pass.
  return WithCipher<CryptoPP::DES_EDE2::Encryption>(zel::des::Encrypt, data, length, key, output, outputLength,
                                                    fillerCount);
}

int CZelDES::Des2Cipher(const char* data, unsigned int length, char** output, unsigned int& outputLength,
                        unsigned int& fillerCount) {
  return Des2Cipher(data, length, zel::settings::DefaultDesKey(), output, outputLength, fillerCount);
}

int CZelDES::Des2InvCipher(const char* data, unsigned int length, unsigned int fillerCount, const char* key,
                           char** output, unsigned int& outputLength) {
  return WithCipher<CryptoPP::DES_EDE2::Decryption>(zel::des::Decrypt, data, length, fillerCount, key, output,
                                                    outputLength);
}

int CZelDES::Des2InvCipher(const char* data, unsigned int length, unsigned int fillerCount, char** output,
                           unsigned int& outputLength) {
  return Des2InvCipher(data, length, fillerCount, zel::settings::DefaultDesKey(), output, outputLength);
}

// Three-key triple DES ----------------------------------------------------------------

int CZelDES::Des3Cipher(const char* data, unsigned int length, const char* key, char** output,
                        unsigned int& outputLength, unsigned int& fillerCount) {
  // Reads 24 key bytes. If the last 8 repeat the first 8, the result equals that of Des2Cipher
  // with the first 16.
  return WithCipher<CryptoPP::DES_EDE3::Encryption>(zel::des::Encrypt, data, length, key, output, outputLength,
                                                    fillerCount);
}

// All three variants take their default from the same pointer, so that key must hold at least the
// 24 bytes read here; the other two use its first 8 or 16.
int CZelDES::Des3Cipher(const char* data, unsigned int length, char** output, unsigned int& outputLength,
                        unsigned int& fillerCount) {
  return Des3Cipher(data, length, zel::settings::DefaultDesKey(), output, outputLength, fillerCount);
}

int CZelDES::Des3InvCipher(const char* data, unsigned int length, unsigned int fillerCount, const char* key,
                           char** output, unsigned int& outputLength) {
  return WithCipher<CryptoPP::DES_EDE3::Decryption>(zel::des::Decrypt, data, length, fillerCount, key, output,
                                                    outputLength);
}

int CZelDES::Des3InvCipher(const char* data, unsigned int length, unsigned int fillerCount, char** output,
                           unsigned int& outputLength) {
  return Des3InvCipher(data, length, fillerCount, zel::settings::DefaultDesKey(), output, outputLength);
}
