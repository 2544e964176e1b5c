/*
 * Offers AES encryption and decryption of whole messages in ECB, CBC, CFB and OFB, holding no
 * state and doing no cipher work here. Each call narrows towards one keyed overload per operation:
 * the short form adds a padding, the keyless form adds a key, and the keyed form adds the mode and
 * the IV and calls the shared pipeline. Result codes and output parameters pass back through these
 * layers unchanged. A message must be decrypted with the mode, key and padding that encrypted it,
 * and the plain inverse calls also need the filler count that encryption reported.
 */
#include <zelencrypt/CZelAES.h>

#include "cipher/AesPipeline.h"
#include "frame/DeploymentSettings.h"

using zel::aes::Mode;

namespace {

// CBC, CFB and OFB chain from the deployment's fixed IV; ECB is handed it and ignores it.
// The keyless overloads are the keyed ones under the default key, the short ones the
// keyless ones under AES_DEFAULT_PADDING.
constexpr const unsigned char* kIv = zel::settings::kAesIv;

}  // namespace

// ECB -----------------------------------------------------------------------------------

int CZelAES::AesECBCipher(const char* data, unsigned int length, AESBlockPadding padding, const char* key,
                          char** output, unsigned int& outputLength, unsigned int& fillerCount) {
  // No key length travels with the pointer, so the key has to be a full 16-byte AES-128 key. The
  // pipeline reports through `fillerCount` how many bytes it added: 20 bytes under a padding
  // scheme become 32 with a filler count of 12.
  return zel::aes::Encrypt(Mode::kECB, data, length, padding, key, kIv, output, outputLength, fillerCount);
}

// A message that already fills its blocks still grows under a padding scheme: 16 bytes come out as
// 32 with a filler count of 16.
int CZelAES::AesECBCipher(const char* data, unsigned int length, AESBlockPadding padding, char** output,
                          unsigned int& outputLength, unsigned int& fillerCount) {
  // The key argument is what selects the keyed overload. Without it this call would match its own
  // signature and recurse without end.
  return AesECBCipher(data, length, padding, zel::settings::DefaultAesKey(), output, outputLength, fillerCount);
}

// The padding is fixed here and not reported back, so the matching decryption is the short form or
// one given AES_DEFAULT_PADDING explicitly.
int CZelAES::AesECBCipher(const char* data, unsigned int length, char** output, unsigned int& outputLength,
                          unsigned int& fillerCount) {
  return AesECBCipher(data, length, AES_DEFAULT_PADDING, output, outputLength, fillerCount);
}

int CZelAES::AesECBInvCipher(const char* data, unsigned int length, unsigned int fillerCount, AESBlockPadding padding,
                             const char* key, char** output, unsigned int& outputLength) {
  // The filler count is cut off the end: 32 bytes with a count of 12 give 20 bytes of plaintext.
  return zel::aes::Decrypt(Mode::kECB, data, length, fillerCount, padding, key, kIv, output, outputLength);
}

int CZelAES::AesECBInvCipher(const char* data, unsigned int length, unsigned int fillerCount, AESBlockPadding padding,
                             char** output, unsigned int& outputLength) {
  // `fillerCount` stays ahead of `padding` here, the reverse of where encryption reports it,
  // because the order follows zel::aes::Decrypt.
  return AesECBInvCipher(data, length, fillerCount, padding, zel::settings::DefaultAesKey(), output, outputLength);
}

int CZelAES::AesECBInvCipher(const char* data, unsigned int length, unsigned int fillerCount, char** output,
                             unsigned int& outputLength) {
  // Even with the padding defaulted, the caller has to keep the filler count from encryption and
  // supply it here.
  return AesECBInvCipher(data, length, fillerCount, AES_DEFAULT_PADDING, output, outputLength);
}

int CZelAES::AesECBInvCipherExact(const char* data, unsigned int length, AESBlockPadding padding, const char* key,
                                  char** output, unsigned int& outputLength) {
  // No filler count is taken because the last block's own padding supplies it. If that padding
  // does not check out, the call fails instead of returning a guessed length.
  return zel::aes::DecryptExact(Mode::kECB, data, length, padding, key, kIv, output, outputLength);
}

int CZelAES::AesECBInvCipherExact(const char* data, unsigned int length, AESBlockPadding padding, char** output,
                                  unsigned int& outputLength) {
  // A wrong key generally shows up as a padding failure, so data encrypted under another key must
  // go through the keyed overload.
  return AesECBInvCipherExact(data, length, padding, zel::settings::DefaultAesKey(), output, outputLength);
}

int CZelAES::AesECBInvCipherExact(const char* data, unsigned int length, char** output, unsigned int& outputLength) {
  return AesECBInvCipherExact(data, length, AES_DEFAULT_PADDING, output, outputLength);
}

// CBC -----------------------------------------------------------------------------------

int CZelAES::AesCBCCipher(const char* data, unsigned int length, AESBlockPadding padding, const char* key,
                          char** output, unsigned int& outputLength, unsigned int& fillerCount) {
  // Each ciphertext block feeds the next one, and the IV stands in for the block before the first.
  // Both directions pass the same kIv, so the caller has no IV to store or send.
  return zel::aes::Encrypt(Mode::kCBC, data, length, padding, key, kIv, output, outputLength, fillerCount);
}

int CZelAES::AesCBCCipher(const char* data, unsigned int length, AESBlockPadding padding, char** output,
                          unsigned int& outputLength, unsigned int& fillerCount) {
  return AesCBCCipher(data, length, padding, zel::settings::DefaultAesKey(), output, outputLength, fillerCount);
}

int CZelAES::AesCBCCipher(const char* data, unsigned int length, char** output, unsigned int& outputLength,
                          unsigned int& fillerCount) {
  return AesCBCCipher(data, length, AES_DEFAULT_PADDING, output, outputLength, fillerCount);
}

int CZelAES::AesCBCInvCipher(const char* data, unsigned int length, unsigned int fillerCount, AESBlockPadding padding,
                             const char* key, char** output, unsigned int& outputLength) {
  // Blocks are chained through the ciphertext, so the data must start at the message's first
  // block. A later piece passed alone would have its first block combined with the IV instead of
  // its real predecessor.
  return zel::aes::Decrypt(Mode::kCBC, data, length, fillerCount, padding, key, kIv, output, outputLength);
}

int CZelAES::AesCBCInvCipher(const char* data, unsigned int length, unsigned int fillerCount, AESBlockPadding padding,
                             char** output, unsigned int& outputLength) {
  return AesCBCInvCipher(data, length, fillerCount, padding, zel::settings::DefaultAesKey(), output, outputLength);
}

int CZelAES::AesCBCInvCipher(const char* data, unsigned int length, unsigned int fillerCount, char** output,
                             unsigned int& outputLength) {
  return AesCBCInvCipher(data, length, fillerCount, AES_DEFAULT_PADDING, output, outputLength);
}

int CZelAES::AesCBCInvCipherExact(const char* data, unsigned int length, AESBlockPadding padding, const char* key,
                                  char** output, unsigned int& outputLength) {
  // The exact form exists for ECB and CBC because their padding is enciphered as part of a block
  // and can be read back and checked.
  return zel::aes::DecryptExact(Mode::kCBC, data, length, padding, key, kIv, output, outputLength);
}

int CZelAES::AesCBCInvCipherExact(const char* data, unsigned int length, AESBlockPadding padding, char** output,
                                  unsigned int& outputLength) {
  return AesCBCInvCipherExact(data, length, padding, zel::settings::DefaultAesKey(), output, outputLength);
}

int CZelAES::AesCBCInvCipherExact(const char* data, unsigned int length, char** output, unsigned int& outputLength) {
  return AesCBCInvCipherExact(data, length, AES_DEFAULT_PADDING, output, outputLength);
}

// CFB -----------------------------------------------------------------------------------

int CZelAES::AesCFBCipher(const char* data, unsigned int length, AESBlockPadding padding, const char* key,
                          char** output, unsigned int& outputLength, unsigned int& fillerCount) {
  // PKCS and one-and-zeros padding are refused in this mode. Under zero padding the filler follows
  // the ciphertext unencrypted, so 20 bytes give 20 enciphered bytes and 12 zeros.
  return zel::aes::Encrypt(Mode::kCFB, data, length, padding, key, kIv, output, outputLength, fillerCount);
}

int CZelAES::AesCFBCipher(const char* data, unsigned int length, AESBlockPadding padding, char** output,
                          unsigned int& outputLength, unsigned int& fillerCount) {
  return AesCFBCipher(data, length, padding, zel::settings::DefaultAesKey(), output, outputLength, fillerCount);
}

int CZelAES::AesCFBCipher(const char* data, unsigned int length, char** output, unsigned int& outputLength,
                          unsigned int& fillerCount) {
  return AesCFBCipher(data, length, AES_DEFAULT_PADDING, output, outputLength, fillerCount);
}

int CZelAES::AesCFBInvCipher(const char* data, unsigned int length, unsigned int fillerCount, AESBlockPadding padding,
                             const char* key, char** output, unsigned int& outputLength) {
  // CFB has no exact form, so the filler count is the one way to tell message bytes from trailing
  // filler. A count of 0 keeps the whole length.
  return zel::aes::Decrypt(Mode::kCFB, data, length, fillerCount, padding, key, kIv, output, outputLength);
}

int CZelAES::AesCFBInvCipher(const char* data, unsigned int length, unsigned int fillerCount, AESBlockPadding padding,
                             char** output, unsigned int& outputLength) {
  return AesCFBInvCipher(data, length, fillerCount, padding, zel::settings::DefaultAesKey(), output, outputLength);
}

int CZelAES::AesCFBInvCipher(const char* data, unsigned int length, unsigned int fillerCount, char** output,
                             unsigned int& outputLength) {
  return AesCFBInvCipher(data, length, fillerCount, AES_DEFAULT_PADDING, output, outputLength);
}

// OFB -----------------------------------------------------------------------------------

int CZelAES::AesOFBCipher(const char* data, unsigned int length, AESBlockPadding padding, const char* key,
                          char** output, unsigned int& outputLength, unsigned int& fillerCount) {
  // OFB makes a keystream from the key and IV alone and XORs it with the data, so an error in one
  // ciphertext byte affects just that plaintext byte.
  return zel::aes::Encrypt(Mode::kOFB, data, length, padding, key, kIv, output, outputLength, fillerCount);
}

int CZelAES::AesOFBCipher(const char* data, unsigned int length, AESBlockPadding padding, char** output,
                          unsigned int& outputLength, unsigned int& fillerCount) {
  return AesOFBCipher(data, length, padding, zel::settings::DefaultAesKey(), output, outputLength, fillerCount);
}

int CZelAES::AesOFBCipher(const char* data, unsigned int length, char** output, unsigned int& outputLength,
                          unsigned int& fillerCount) {
  return AesOFBCipher(data, length, AES_DEFAULT_PADDING, output, outputLength, fillerCount);
}

int CZelAES::AesOFBInvCipher(const char* data, unsigned int length, unsigned int fillerCount, AESBlockPadding padding,
                             const char* key, char** output, unsigned int& outputLength) {
  // The keystream is the same as for encryption, yet this is not a second Encrypt call: the filler
  // has to be dropped, where Encrypt could add more.
  return zel::aes::Decrypt(Mode::kOFB, data, length, fillerCount, padding, key, kIv, output, outputLength);
}

int CZelAES::AesOFBInvCipher(const char* data, unsigned int length, unsigned int fillerCount, AESBlockPadding padding,
                             char** output, unsigned int& outputLength) {
  return AesOFBInvCipher(data, length, fillerCount, padding, zel::settings::DefaultAesKey(), output, outputLength);
}

int CZelAES::AesOFBInvCipher(const char* data, unsigned int length, unsigned int fillerCount, char** output,
                             unsigned int& outputLength) {
  return AesOFBInvCipher(data, length, fillerCount, AES_DEFAULT_PADDING, output, outputLength);
}
