// Our AES-128 engine (reference, bitsliced, AES-NI and VAES paths) against Crypto++'s AES.
#include "reference/Aes128Run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  return zelfuzz::RunAes128(bytes, size, true);
}
