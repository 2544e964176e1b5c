// CZelAES128's engines side by side with Crypto++ and Botan 2 AES-128 in ECB, encrypt and
// decrypt, at 1 KiB, 64 KiB and 16 MiB. Ours expand the key in every call, as the public
// operations do; the references are keyed once outside the timed loop, except
// cryptopp_aesni_keyed, which keys in every call too.
#include <benchmark/benchmark.h>

#include <cryptopp/aes.h>
#include <cryptopp/cpu.h>
#include <cryptopp/modes.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <zelencrypt/CZelAES128.h>

#include "cipher/Aes128Dispatch.h"

#if defined(ZEL_BENCH_HAVE_BOTAN)
#include <botan/block_cipher.h>
#include <botan/cpuid.h>
#endif

namespace {

using Buffer = std::vector<std::uint8_t>;
using zel::aes128::Engine;

const std::size_t kSizes[] = {1024, 64 * 1024, 16 * 1024 * 1024};

Buffer RandomBuffer(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Buffer b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

const Buffer& Key() {
  static const Buffer key = RandomBuffer(16, 1);
  return key;
}

void Finish(benchmark::State& state, std::size_t n) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

// Our engines over a caller's buffer, as the whole-buffer operations run them.
void OurEngine(benchmark::State& state, Engine engine, bool encrypt, std::size_t n) {
  if (engine == Engine::kAesNi && !zel::aes128::AesNiAvailable()) {
    state.SkipWithError("no AES-NI");
    return;
  }
  const Buffer in = RandomBuffer(n, 2);
  Buffer out(n);
  for (auto _ : state) {
    if (encrypt) {
      zel::aes128::EncryptBuffer(engine, Key().data(), in.data(), n, out.data());
    } else {
      zel::aes128::DecryptBuffer(engine, Key().data(), in.data(), n, out.data());
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Finish(state, n);
}

// The public operation, output allocation included, with the engine forced.
void OurPublic(benchmark::State& state, Engine engine, bool encrypt, std::size_t n) {
  if (!zel::aes128::OverrideEngine(engine)) {
    state.SkipWithError("engine not available");
    return;
  }
  Buffer in = RandomBuffer(n, 2);
  CZelAES128* aes = CZelAES128::CreateInstance();
  unsigned char* out = nullptr;
  Buffer key = Key();
  for (auto _ : state) {
    if (encrypt) {
      benchmark::DoNotOptimize(aes->Cipher(in.data(), static_cast<int>(n), key.data(), 16, &out));
    } else {
      benchmark::DoNotOptimize(aes->InvCipher(in.data(), static_cast<int>(n), key.data(), 16, &out));
    }
    benchmark::ClobberMemory();
  }
  delete[] out;
  CZelAES128::FreeInstance(&aes);
  zel::aes128::ClearEngineOverride();
  Finish(state, n);
}

// Crypto++ ECB_Mode<AES>; with `aesni` false its AES-NI flag is cleared for the run, so it
// keys and runs its table code.
void Cryptopp(benchmark::State& state, bool aesni, bool encrypt, std::size_t n, bool keyPerCall = false) {
  const bool had = CryptoPP::HasAESNI();  // runs the feature detection first
  if (aesni && !had) {
    state.SkipWithError("no AES-NI");
    return;
  }
  CryptoPP::g_hasAESNI = aesni;
  {
    const Buffer in = RandomBuffer(n, 2);
    Buffer out(n);
    CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption enc;
    CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption dec;
    enc.SetKey(Key().data(), 16);
    dec.SetKey(Key().data(), 16);
    for (auto _ : state) {
      if (keyPerCall) (encrypt ? static_cast<CryptoPP::SimpleKeyingInterface&>(enc) : dec).SetKey(Key().data(), 16);
      if (encrypt) {
        enc.ProcessData(out.data(), in.data(), n);
      } else {
        dec.ProcessData(out.data(), in.data(), n);
      }
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  }
  CryptoPP::g_hasAESNI = had;
  Finish(state, n);
}

#if defined(ZEL_BENCH_HAVE_BOTAN)
// Botan 2 AES-128; with `features` false every CPU feature bit is cleared for the run, so
// it takes its constant-time bitsliced code.
void Botan2(benchmark::State& state, bool features, bool encrypt, std::size_t n) {
  if (!features) {
    for (int bit = 0; bit < 64; ++bit) {
      Botan::CPUID::clear_cpuid_bit(static_cast<Botan::CPUID::CPUID_bits>(1ULL << bit));
    }
  }
  {
    const Buffer in = RandomBuffer(n, 2);
    Buffer out(n);
    std::unique_ptr<Botan::BlockCipher> aes = Botan::BlockCipher::create_or_throw("AES-128");
    aes->set_key(Key().data(), 16);
    for (auto _ : state) {
      if (encrypt) {
        aes->encrypt_n(in.data(), out.data(), n / 16);
      } else {
        aes->decrypt_n(in.data(), out.data(), n / 16);
      }
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    state.SetLabel(aes->provider());
  }
  if (!features) Botan::CPUID::initialize();
  Finish(state, n);
}
#endif

std::string SizeName(std::size_t n) {
  return n >= 1024 * 1024 ? std::to_string(n / (1024 * 1024)) + "MiB" : std::to_string(n / 1024) + "KiB";
}

void RegisterAll() {
  for (bool encrypt : {true, false}) {
    const std::string dir = encrypt ? "encrypt" : "decrypt";
    for (std::size_t n : kSizes) {
      const std::string tail = "/" + dir + "/" + SizeName(n);
      auto reg = [&](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark((name + tail).c_str(), fn)->Unit(benchmark::kMicrosecond)->UseRealTime();
      };
      reg("zel_portable", [=](benchmark::State& s) { OurEngine(s, Engine::kPortable, encrypt, n); });
      reg("zel_aesni", [=](benchmark::State& s) { OurEngine(s, Engine::kAesNi, encrypt, n); });
      reg("zel_public_portable", [=](benchmark::State& s) { OurPublic(s, Engine::kPortable, encrypt, n); });
      reg("zel_public_aesni", [=](benchmark::State& s) { OurPublic(s, Engine::kAesNi, encrypt, n); });
      if (n <= 1024) {
        reg("zel_reference", [=](benchmark::State& s) { OurPublic(s, Engine::kReference, encrypt, n); });
      }
      reg("cryptopp_tables", [=](benchmark::State& s) { Cryptopp(s, false, encrypt, n); });
      reg("cryptopp_aesni", [=](benchmark::State& s) { Cryptopp(s, true, encrypt, n); });
      // Keyed in every call, as CZelAES128's operations are.
      reg("cryptopp_aesni_keyed", [=](benchmark::State& s) { Cryptopp(s, true, encrypt, n, true); });
#if defined(ZEL_BENCH_HAVE_BOTAN)
      reg("botan_bitsliced", [=](benchmark::State& s) { Botan2(s, false, encrypt, n); });
      reg("botan_hw", [=](benchmark::State& s) { Botan2(s, true, encrypt, n); });
#endif
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
