// The body of the two CZelAES128 targets: Cipher or InvCipher with key, key length, input
// length and bytes taken from the input, on every engine, held to Crypto++'s AES over the
// zero-completed blocks. Each call reuses the output pointer of the one before, so a buffer
// released twice or not at all shows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <cryptopp/aes.h>

#include <zelencrypt/CZelAES128.h>

#include "FuzzSupport.h"
#include "cipher/Aes128Dispatch.h"
#include "zel_deployment_settings.h"

namespace zelfuzz {

using zel::aes128::Engine;

// Crypto++'s AES-128 over each 16-byte block of the zero-completed input, under the key
// completed with zero bytes or cut to 16.
inline std::vector<unsigned char> Reference(bool encrypt, const std::vector<char>& key, int keyLength,
                                            const std::vector<char>& data, std::size_t n) {
  unsigned char k[16] = {};
  for (int j = 0; j < 16 && j < keyLength; ++j) k[j] = static_cast<unsigned char>(key[static_cast<std::size_t>(j)]);
  std::vector<unsigned char> out((n + 15) / 16 * 16, 0);
  if (n != 0) std::memcpy(out.data(), data.data(), n);
  if (encrypt) {
    CryptoPP::AES::Encryption aes(k, 16);
    for (std::size_t i = 0; i < out.size(); i += 16) aes.ProcessBlock(out.data() + i);
  } else {
    CryptoPP::AES::Decryption aes(k, 16);
    for (std::size_t i = 0; i < out.size(); i += 16) aes.ProcessBlock(out.data() + i);
  }
  return out;
}

inline CZelAES128* Instance() {
  static CZelAES128* instance = CZelAES128::CreateInstance();
  return instance;
}

// `encrypt` picks Cipher or InvCipher.
inline int RunAes128(const std::uint8_t* bytes, std::size_t size, bool encrypt) {
  zelfuzz::Input in(bytes, size);
  const std::uint8_t selector = in.Byte();
  const bool keyless = selector % 8 == 0;
  const bool negative = selector % 8 == 1;  // a negative length counts as 0
  // Key lengths around 16, and now and then a wild one.
  int keyLength = static_cast<int>(in.Byte() % 34) - 1;  // -1 .. 32
  if (selector % 8 == 2) keyLength = static_cast<int>(in.U32());
  // The key area: as many bytes as the length says, at most 32 (only 16 are ever read).
  const std::size_t area = keyLength <= 0 ? 0 : std::min(keyLength, 32);
  std::vector<char> key = in.Take(area);
  key.resize(area);
  std::vector<char> data = in.Rest();
  const int length = negative ? -static_cast<int>(data.size()) - 1 : static_cast<int>(data.size());
  const std::size_t n = negative ? 0 : data.size();
  if (keyless) {
    key.assign(zel::settings::kDefaultAesKey, zel::settings::kDefaultAesKey + 16);
    keyLength = 16;
  }
  const std::vector<unsigned char> expected = Reference(encrypt, key, keyLength, data, n);

  CZelAES128* aes = Instance();
  unsigned char* output = nullptr;
  auto* input = reinterpret_cast<unsigned char*>(data.empty() ? nullptr : data.data());
  const auto* k = reinterpret_cast<const unsigned char*>(key.empty() ? nullptr : key.data());
  for (Engine engine : {Engine::kReference, Engine::kPortable, Engine::kAesNi, Engine::kVaes256, Engine::kVaes512}) {
    // The per-block reference process is slow: short inputs only, where its blocks differ.
    if (engine == Engine::kReference && n > 256) continue;
    if (!zel::aes128::OverrideEngine(engine)) continue;  // not on this processor
    unsigned int produced = 0;
    if (keyless) {
      produced = encrypt ? aes->Cipher(input, length, &output) : aes->InvCipher(input, length, &output);
    } else {
      produced = encrypt ? aes->Cipher(input, length, k, keyLength, &output)
                         : aes->InvCipher(input, length, k, keyLength, &output);
    }
    ZEL_FUZZ_CHECK(output != nullptr);
    ZEL_FUZZ_CHECK(produced == expected.size());
    ZEL_FUZZ_CHECK(zelfuzz::Equal(output, expected.data(), expected.size()));
  }
  zel::aes128::ClearEngineOverride();
  delete[] output;
  return 0;
}

}  // namespace zelfuzz
