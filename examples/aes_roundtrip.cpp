// Encrypts a message with CZelAES in every mode and decrypts it again.
//
// The output buffer belongs to the caller: release it with delete[]. Keep the filler count
// beside the ciphertext; the decrypting call needs it back.
#include <cstdio>
#include <cstring>
#include <memory>

#include <zelencrypt/ZelEncrypt.h>

// The source tree's table of the library's families (src/families): for each AES mode
// its name and its functions, e.g. CZelAES::AesECBCipher and CZelAES::AesECBInvCipher.
#include "ZelFamilies.h"

namespace {

using zel::families::AesMode;

// Takes ownership of a buffer the library allocated.
using Buffer = std::unique_ptr<char[]>;

void PrintHex(const char* data, unsigned int length) {
  for (unsigned int i = 0; i < length; ++i) std::printf("%02x", static_cast<unsigned char>(data[i]));
}

bool RoundTrip(const AesMode& mode, const char* message, unsigned int length) {
  char* raw = nullptr;
  unsigned int cipherLength = 0;
  unsigned int fillerCount = 0;
  // Short overloads: the deployment's default key and AES_DEFAULT_PADDING.
  int result = mode.shortCipher(message, length, &raw, cipherLength, fillerCount);
  if (result != RESULT_OK) {
    std::printf("%s: encryption failed with %d\n", mode.label, result);
    return false;
  }
  Buffer cipherText(raw);

  raw = nullptr;
  unsigned int plainLength = 0;
  result = mode.shortInvCipher(cipherText.get(), cipherLength, fillerCount, &raw, plainLength);
  if (result != RESULT_OK) {
    std::printf("%s: decryption failed with %d\n", mode.label, result);
    return false;
  }
  Buffer plainText(raw);

  const bool same = plainLength == length && std::memcmp(plainText.get(), message, length) == 0;
  std::printf("%s  %u bytes -> %u bytes (filler %u): ", mode.label, length, cipherLength, fillerCount);
  PrintHex(cipherText.get(), cipherLength);
  std::printf("\n     decrypted: \"%s\" %s\n", plainText.get(), same ? "(matches)" : "(DIFFERS)");
  return same;
}

}  // namespace

int main() {
  const char message[] = "Attack at dawn: ZelEncrypt round trip";
  const auto length = static_cast<unsigned int>(std::strlen(message));
  bool ok = true;
  for (const AesMode& mode : zel::families::kAesModes) ok = RoundTrip(mode, message, length) && ok;
  return ok ? 0 : 1;
}
