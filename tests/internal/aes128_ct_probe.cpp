// Runs CZelAES128 under Valgrind memcheck with the key and the data marked undefined, so
// that any branch or memory address computed from them is reported. "portable" runs the
// bitsliced path and must come out clean; "reference" runs the per-block process, whose
// S-box lookups index tables by data, and must be flagged.
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstring>

#include <zelencrypt/CZelAES128.h>

#include "cipher/Aes128Dispatch.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s portable|reference\n", argv[0]);
    return 2;
  }
  const bool portable = std::strcmp(argv[1], "portable") == 0;
  if (!portable && std::strcmp(argv[1], "reference") != 0) return 2;
  if (!zel::aes128::OverrideEngine(portable ? zel::aes128::Engine::kPortable : zel::aes128::Engine::kReference)) {
    return 2;
  }

  // A few blocks: one whole bitsliced group, a partial one and a partial last block.
  unsigned char key[20];
  unsigned char data[16 * 9 + 5];
  for (unsigned i = 0; i < sizeof key; ++i) key[i] = static_cast<unsigned char>(7 * i + 1);
  for (unsigned i = 0; i < sizeof data; ++i) data[i] = static_cast<unsigned char>(i);
  VALGRIND_MAKE_MEM_UNDEFINED(key, sizeof key);
  VALGRIND_MAKE_MEM_UNDEFINED(data, sizeof data);

  CZelAES128* aes = CZelAES128::CreateInstance();
  unsigned char* enc = nullptr;
  unsigned char* dec = nullptr;
  const unsigned int n = aes->Cipher(data, sizeof data, key, 16, &enc);
  const unsigned int m = aes->InvCipher(data, sizeof data, key, 20, &dec);
  // Lengths depend on the public length only; the output bytes are never looked at.
  const int rc = (n == 160 && m == 160) ? 0 : 3;
  delete[] enc;
  delete[] dec;
  CZelAES128::FreeInstance(&aes);
  return rc;
}
