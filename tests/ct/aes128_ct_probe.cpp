// CZelAES128 on each engine, the key and the data secret. The bitsliced, AES-NI and VAES
// engines must come out clean; "reference" runs the per-block process, whose S-box
// lookups index tables by data, and must be flagged: it proves the check is working.
#include <cstring>
#include <vector>

#include <zelencrypt/CZelAES128.h>

#include "cipher/Aes128Dispatch.h"
#include "ct/CtProbe.h"

namespace {

using zel::aes128::Engine;

// One whole bitsliced group, a partial one and a partial last block.
constexpr std::size_t kDataLength = 16 * 9 + 5;
constexpr std::size_t kRounded = 16 * 10;

// Cipher with a 16-byte key and InvCipher with a 20-byte one (of which 16 count), both
// outputs made public again and appended.
std::vector<unsigned char> Run(Engine engine, const std::vector<unsigned char>& key,
                               const std::vector<unsigned char>& data) {
  if (!zel::aes128::OverrideEngine(engine)) return {};
  std::vector<unsigned char> input(data);  // Cipher's data parameter is not const
  CZelAES128* aes = CZelAES128::CreateInstance();
  unsigned char* enc = nullptr;
  unsigned char* dec = nullptr;
  const unsigned n = aes->Cipher(input.data(), static_cast<int>(input.size()), key.data(), 16, &enc);
  const unsigned m = aes->InvCipher(input.data(), static_cast<int>(input.size()), key.data(), 20, &dec);
  std::vector<unsigned char> out;
  if (n == kRounded && m == kRounded) {
    zelct::Public(enc, n);
    zelct::Public(dec, m);
    out.assign(enc, enc + n);
    out.insert(out.end(), dec, dec + m);
  }
  delete[] enc;
  delete[] dec;
  CZelAES128::FreeInstance(&aes);
  zel::aes128::ClearEngineOverride();
  return out;
}

template <Engine engine>
bool Probe() {
  const std::vector<unsigned char> key = zelct::Filler(20, 1), data = zelct::Filler(kDataLength, 2);
  // The per-block process on public inputs gives the expected bytes.
  const std::vector<unsigned char> expected = Run(Engine::kReference, key, data);
  const std::vector<unsigned char> got = Run(engine, zelct::SecretCopy(key), zelct::SecretCopy(data));
  return !expected.empty() && got == expected;
}

template <Engine engine>
bool Available() {
  return zel::aes128::EngineAvailable(engine);
}

constexpr zelct::Probe kProbes[] = {
    {"reference", zelct::Always, Probe<Engine::kReference>},
    {"portable", zelct::Always, Probe<Engine::kPortable>},
    {"aes-ni", Available<Engine::kAesNi>, Probe<Engine::kAesNi>},
    {"vaes-256", Available<Engine::kVaes256>, Probe<Engine::kVaes256>},
    {"vaes-512", Available<Engine::kVaes512>, Probe<Engine::kVaes512>},
};

}  // namespace

int main(int argc, char** argv) { return zelct::Main(argc, argv, kProbes); }
