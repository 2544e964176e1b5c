/*
 * Round-trips one string, terminator included, through AES-CBC; the exit code tells which step
 * failed: 1 encryption, 2 decryption, 3 comparison.
 */
#include <cstring>
#include <memory>

#include <zelencrypt/ZelEncrypt.h>

int main() {
  const char message[] = "installed package";
  const char key[17] = "0123456789abcdef";
  char* cipher = nullptr;
  unsigned int length = 0, filler = 0;
  if (CZelAES::AesCBCCipher(message, sizeof message, AES_PKCS_PADDING, key, &cipher, length, filler) != RESULT_OK)
    return 1;
  // The caller owns the buffer; this releases it with delete[], on the early return too.
  std::unique_ptr<char[]> owned(cipher);
  char* plain = nullptr;
  unsigned int plainLength = 0;
  if (CZelAES::AesCBCInvCipher(cipher, length, filler, AES_PKCS_PADDING, key, &plain, plainLength) != RESULT_OK)
    return 2;
  std::unique_ptr<char[]> ownedPlain(plain);
  return plainLength == sizeof message && std::memcmp(plain, message, sizeof message) == 0 ? 0 : 3;
}
