// AesChain, the engine under the AES streams, on each engine in every mode and direction,
// the key, the IV and the data secret: the bitsliced and the instruction engines must come
// out clean, the serial loops and the chained decryptions included. Each output is
// compared with another engine's on public inputs.
#include <cstddef>
#include <vector>

#include "cipher/Aes128Dispatch.h"
#include "cipher/AesChain.h"
#include "ct/CtProbe.h"

namespace {

using zel::aes::AesChain;
using zel::aes::Mode;
using zel::aes128::Engine;

// Two whole groups of eight and a partial one, in two calls that cut a group.
constexpr std::size_t kBlocks = 19, kFirstCall = 11;

// Every mode and direction in turn, outputs made public again and appended.
std::vector<unsigned char> Run(Engine engine, const std::vector<unsigned char>& key,
                               const std::vector<unsigned char>& iv, const std::vector<unsigned char>& data) {
  std::vector<unsigned char> all;
  for (Mode mode : {Mode::kECB, Mode::kCBC, Mode::kCFB, Mode::kOFB}) {
    for (bool encrypting : {true, false}) {
      AesChain chain(mode, encrypting, key.data(), iv.data(), engine);
      std::vector<unsigned char> out(data);  // in place for the second call
      chain.Process(data.data(), out.data(), kFirstCall);
      chain.Process(out.data() + 16 * kFirstCall, out.data() + 16 * kFirstCall, kBlocks - kFirstCall);
      zelct::Public(out.data(), out.size());
      all.insert(all.end(), out.begin(), out.end());
    }
  }
  return all;
}

template <Engine engine>
bool Probe() {
  const std::vector<unsigned char> key = zelct::Filler(16, 1), iv = zelct::Filler(16, 2),
                                   data = zelct::Filler(16 * kBlocks, 3);
  // Another engine on public inputs gives the expected bytes.
  const Engine other = engine != Engine::kPortable
                           ? Engine::kPortable
                           : (zel::aes128::EngineAvailable(Engine::kAesNi) ? Engine::kAesNi : Engine::kPortable);
  const std::vector<unsigned char> expected = Run(other, key, iv, data);
  const std::vector<unsigned char> got =
      Run(engine, zelct::SecretCopy(key), zelct::SecretCopy(iv), zelct::SecretCopy(data));
  return got == expected;
}

template <Engine engine>
bool Available() {
  return zel::aes128::EngineAvailable(engine);
}

constexpr zelct::Probe kProbes[] = {
    {"portable", zelct::Always, Probe<Engine::kPortable>},
    {"aes-ni", Available<Engine::kAesNi>, Probe<Engine::kAesNi>},
    {"vaes-256", Available<Engine::kVaes256>, Probe<Engine::kVaes256>},
    {"vaes-512", Available<Engine::kVaes512>, Probe<Engine::kVaes512>},
};

}  // namespace

int main(int argc, char** argv) { return zelct::Main(argc, argv, kProbes); }
