// CZelAES128::InvCipher on hostile input, against Crypto++'s AES decryption.
#include "reference/Aes128Run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  return zelfuzz::RunAes128(bytes, size, false);
}
