// CZelAES128's engines side by side with Crypto++ and Botan 2 AES-128 in ECB, encrypt and
// decrypt, at 1 KiB, 64 KiB and 16 MiB. Ours expand the key in every call, as the public
// operations do; the references are keyed once outside the timed loop, except
// cryptopp_aesni_keyed, which keys in every call too.
//
// The paired/* rows are the ones to quote: each fast engine and one reference (Crypto++
// AES-NI ECB, OpenSSL EVP aes-128-ecb, or memcpy at 16 MiB) in alternating rounds on the
// same buffers, the order swapped every round; the counters are the median and the range
// of the per-round ratios, reference time over ours (above 1: ours is faster). Pin the run
// to one core: taskset -c 2 build/dev/bench/zel_aes128_bench --benchmark_filter=paired
#include <benchmark/benchmark.h>

#include <cryptopp/aes.h>
#include <cryptopp/cpu.h>
#include <cryptopp/modes.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zelencrypt/CZelAES128.h>

#include "cipher/Aes128Dispatch.h"
#include "support/InputBytes.h"
#include "support/PairedRounds.h"

#if defined(ZEL_BENCH_HAVE_BOTAN)
#include <botan/block_cipher.h>
#include <botan/cpuid.h>
#endif

#if defined(ZEL_BENCH_HAVE_OPENSSL)
#include <openssl/evp.h>
#endif

namespace {

using Buffer = std::vector<std::uint8_t>;
using zel::aes128::Engine;

const std::size_t kSizes[] = {1024, 64 * 1024, 16 * 1024 * 1024};

Buffer RandomBuffer(std::size_t n, unsigned seed) { return zelbench::Bytes<std::uint8_t>(n, seed); }

const Buffer& Key() {
  static const Buffer key = RandomBuffer(16, 1);
  return key;
}

// Our engines over a caller's buffer, as the whole-buffer operations run them.
void OurEngine(benchmark::State& state, Engine engine, bool encrypt, std::size_t n) {
  if (!zel::aes128::EngineAvailable(engine)) {
    state.SkipWithError("engine not available");
    return;
  }
  const Buffer in = RandomBuffer(n, 2);
  Buffer out(n);
  zelbench::RunAlone(state, n, [&] {
    if (encrypt) {
      zel::aes128::EncryptBuffer(engine, Key().data(), in.data(), n, out.data());
    } else {
      zel::aes128::DecryptBuffer(engine, Key().data(), in.data(), n, out.data());
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  });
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
  zelbench::RunAlone(state, n, [&] {
    if (encrypt) {
      benchmark::DoNotOptimize(aes->Cipher(in.data(), static_cast<int>(n), key.data(), 16, &out));
    } else {
      benchmark::DoNotOptimize(aes->InvCipher(in.data(), static_cast<int>(n), key.data(), 16, &out));
    }
    benchmark::ClobberMemory();
  });
  delete[] out;
  CZelAES128::FreeInstance(&aes);
  zel::aes128::ClearEngineOverride();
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
    zelbench::RunAlone(state, n, [&] {
      if (keyPerCall) (encrypt ? static_cast<CryptoPP::SimpleKeyingInterface&>(enc) : dec).SetKey(Key().data(), 16);
      if (encrypt) {
        enc.ProcessData(out.data(), in.data(), n);
      } else {
        dec.ProcessData(out.data(), in.data(), n);
      }
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    });
  }
  CryptoPP::g_hasAESNI = had;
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
    zelbench::RunAlone(state, n, [&] {
      if (encrypt) {
        aes->encrypt_n(in.data(), out.data(), n / 16);
      } else {
        aes->decrypt_n(in.data(), out.data(), n / 16);
      }
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    });
    state.SetLabel(aes->provider());
  }
  if (!features) Botan::CPUID::initialize();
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
      reg("zel_vaes256", [=](benchmark::State& s) { OurEngine(s, Engine::kVaes256, encrypt, n); });
      reg("zel_vaes512", [=](benchmark::State& s) { OurEngine(s, Engine::kVaes512, encrypt, n); });
      reg("zel_public_portable", [=](benchmark::State& s) { OurPublic(s, Engine::kPortable, encrypt, n); });
      reg("zel_public_aesni", [=](benchmark::State& s) { OurPublic(s, Engine::kAesNi, encrypt, n); });
      reg("zel_public_vaes512", [=](benchmark::State& s) { OurPublic(s, Engine::kVaes512, encrypt, n); });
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

// Paired rounds ---------------------------------------------------------------------------

enum class Reference { kCryptoppAesNi, kOpenssl, kMemcpy };

const char* EngineName(Engine engine) {
  switch (engine) {
    case Engine::kVaes512:
      return "vaes512";
    case Engine::kVaes256:
      return "vaes256";
    case Engine::kAesNi:
      return "aesni";
    default:
      return "portable";
  }
}

// One call of the reference over `n` bytes; false when it cannot run here.
class ReferenceRunner {
 public:
  ReferenceRunner(Reference which, bool encrypt, std::size_t n) : which_(which), encrypt_(encrypt), n_(n) {
    if (which == Reference::kCryptoppAesNi) {
      ok_ = CryptoPP::HasAESNI();
      enc_.SetKey(Key().data(), 16);
      dec_.SetKey(Key().data(), 16);
    }
#if defined(ZEL_BENCH_HAVE_OPENSSL)
    if (which == Reference::kOpenssl) {
      ctx_ = EVP_CIPHER_CTX_new();
      ok_ = ctx_ != nullptr &&
            EVP_CipherInit_ex(ctx_, EVP_aes_128_ecb(), nullptr, Key().data(), nullptr, encrypt ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx_, 0) == 1;
    }
#else
    if (which == Reference::kOpenssl) ok_ = false;
#endif
    if (which == Reference::kMemcpy) ok_ = true;
  }
  ReferenceRunner(const ReferenceRunner&) = delete;
  ReferenceRunner& operator=(const ReferenceRunner&) = delete;
  ~ReferenceRunner() {
#if defined(ZEL_BENCH_HAVE_OPENSSL)
    EVP_CIPHER_CTX_free(ctx_);
#endif
  }
  bool ok() const { return ok_; }

  void Run(const std::uint8_t* in, std::uint8_t* out) {
    switch (which_) {
      case Reference::kCryptoppAesNi:
        if (encrypt_) {
          enc_.ProcessData(out, in, n_);
        } else {
          dec_.ProcessData(out, in, n_);
        }
        break;
      case Reference::kOpenssl: {
#if defined(ZEL_BENCH_HAVE_OPENSSL)
        int produced = 0;
        EVP_CipherUpdate(ctx_, out, &produced, in, static_cast<int>(n_));
#endif
        break;
      }
      case Reference::kMemcpy:
        std::memcpy(out, in, n_);
        break;
    }
  }

 private:
  Reference which_;
  bool encrypt_;
  std::size_t n_;
  bool ok_ = false;
  CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption enc_;
  CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption dec_;
#if defined(ZEL_BENCH_HAVE_OPENSSL)
  EVP_CIPHER_CTX* ctx_ = nullptr;
#endif
};

// Each benchmark iteration is one round: `calls` calls of ours and as many of the
// reference, in turn, the order swapped every round, each side at least 4 ms. Ours expands
// the key in every call. The reported time and bytes are those of one call of ours.
void Paired(benchmark::State& state, Engine engine, Reference which, bool encrypt, std::size_t n) {
  if (!zel::aes128::EngineAvailable(engine)) {
    state.SkipWithError("engine not available on this processor");
    return;
  }
  ReferenceRunner reference(which, encrypt, n);
  if (!reference.ok()) {
    state.SkipWithError("reference not available");
    return;
  }
  const Buffer in = RandomBuffer(n, 2);
  Buffer out(n);
  const zelbench::Contender ours = zelbench::MakeContender("ours", [&] {
    if (encrypt) {
      zel::aes128::EncryptBuffer(engine, Key().data(), in.data(), n, out.data());
    } else {
      zel::aes128::DecryptBuffer(engine, Key().data(), in.data(), n, out.data());
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  });
  const zelbench::Contender theirs = zelbench::MakeContender("reference", [&] {
    reference.Run(in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  });
  const zelbench::RoundTimes times =
      zelbench::RunRounds(state, {ours, theirs}, n, zelbench::Turn::AtLeast(4e-3), zelbench::Report::kFirstCall);
  const zelbench::Spread ratio = zelbench::SpreadOf(times.Ratios(1, 0));
  state.counters["ratio_median"] = ratio.median;
  state.counters["ratio_min"] = ratio.min;
  state.counters["ratio_max"] = ratio.max;
  state.SetLabel(std::string(EngineName(engine)) + ", " + std::to_string(times.calls) + " calls/round");
}

void RegisterPaired() {
  struct Against {
    const char* name;
    Reference which;
  };
  const Against kAgainst[] = {
      {"cryptopp_aesni", Reference::kCryptoppAesNi}, {"openssl", Reference::kOpenssl}, {"memcpy", Reference::kMemcpy}};
  for (Engine engine : {Engine::kVaes512, Engine::kVaes256, Engine::kAesNi}) {
    for (const Against& against : kAgainst) {
      for (bool encrypt : {true, false}) {
        for (std::size_t n : kSizes) {
          if (against.which == Reference::kMemcpy && n < 16 * 1024 * 1024) continue;
          const std::string name = std::string("paired/zel_") + EngineName(engine) + "_vs_" + against.name + "/" +
                                   (encrypt ? "encrypt" : "decrypt") + "/" + SizeName(n);
          const Reference which = against.which;
          benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { Paired(s, engine, which, encrypt, n); })
              ->Iterations(31)
              ->UseManualTime()
              ->Unit(benchmark::kMicrosecond);
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  RegisterPaired();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
