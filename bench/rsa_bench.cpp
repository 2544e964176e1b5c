// CZelRSA's chunked operations against the bare Crypto++ encryptor and decryptor applied to
// the same chunks; key generation; importing a key from text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <cryptopp/integer.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include <zelencrypt/CZelRSA.h>

namespace {

using CryptoPP::byte;

struct RsaFree {
  void operator()(CZelRSA* rsa) const { CZelRSA::FreeInstance(&rsa); }
};
using RsaPtr = std::unique_ptr<CZelRSA, RsaFree>;

// One key per size for the whole run, with the same key as a Crypto++ object.
struct Key {
  RsaPtr rsa;
  CryptoPP::InvertibleRSAFunction reference;
};

Key& KeyOf(unsigned int bits) {
  static std::map<unsigned int, Key> keys;
  Key& key = keys[bits];
  if (!key.rsa) {
    key.rsa.reset(CZelRSA::CreateInstance(bits));
    key.reference.Initialize(CryptoPP::Integer(key.rsa->GetModulus().c_str()),
                             CryptoPP::Integer(key.rsa->GetPublicExponent().c_str()),
                             CryptoPP::Integer(key.rsa->GetPrivateExponent().c_str()));
  }
  return key;
}

std::vector<char> Data(std::size_t length) {
  std::vector<char> data(length);
  for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<char>(i * 131 + 7);
  return data;
}

struct Oaep {
  static constexpr unsigned int kOverhead = 42;
  using Encryptor = CryptoPP::RSAES_OAEP_SHA_Encryptor;
  using Decryptor = CryptoPP::RSAES_OAEP_SHA_Decryptor;
  static int Cipher(CZelRSA& r, const char* d, unsigned int n, char** o, unsigned int& l, unsigned int& f) {
    return r.CipherOAEP(d, n, o, l, f);
  }
  static int InvCipher(CZelRSA& r, const char* d, unsigned int n, unsigned int f, char** o, unsigned int& l) {
    return r.InvCipherOAEP(d, n, f, o, l);
  }
};

struct Pkcs1v15 {
  static constexpr unsigned int kOverhead = 11;
  using Encryptor = CryptoPP::RSAES_PKCS1v15_Encryptor;
  using Decryptor = CryptoPP::RSAES_PKCS1v15_Decryptor;
  static int Cipher(CZelRSA& r, const char* d, unsigned int n, char** o, unsigned int& l, unsigned int& f) {
    return r.CipherPK1v15(d, n, o, l, f);
  }
  static int InvCipher(CZelRSA& r, const char* d, unsigned int n, unsigned int f, char** o, unsigned int& l) {
    return r.InvCipherPK1v15(d, n, f, o, l);
  }
};

// The plaintext length of a case: one full chunk, or 64 KiB.
unsigned int PlainLength(const benchmark::State& state, unsigned int k) {
  return state.range(1) == 0 ? k : 64 * 1024;
}

template <typename S>
void ZelEncrypt(benchmark::State& state) {
  Key& key = KeyOf(static_cast<unsigned int>(state.range(0)));
  const unsigned int m = key.rsa->GetModulusByteCount(), k = m - S::kOverhead;
  const std::vector<char> data = Data(PlainLength(state, k));
  for (auto _ : state) {
    char* out = nullptr;
    unsigned int length = 0, filler = 0;
    if (S::Cipher(*key.rsa, data.data(), static_cast<unsigned int>(data.size()), &out, length, filler) != 0)
      state.SkipWithError("encryption failed");
    benchmark::DoNotOptimize(out);
    delete[] out;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// The same chunks through the encryptor, built once, into a buffer allocated once.
template <typename S>
void BareEncrypt(benchmark::State& state) {
  Key& key = KeyOf(static_cast<unsigned int>(state.range(0)));
  const typename S::Encryptor encryptor(static_cast<const CryptoPP::RSAFunction&>(key.reference));
  const std::size_t m = encryptor.FixedCiphertextLength(), k = encryptor.FixedMaxPlaintextLength();
  const std::vector<char> data = Data(PlainLength(state, static_cast<unsigned int>(k)));
  std::vector<byte> out((data.size() + k - 1) / k * m);
  CryptoPP::AutoSeededRandomPool rng;
  const auto* in = reinterpret_cast<const byte*>(data.data());
  for (auto _ : state) {
    for (std::size_t at = 0, block = 0; at < data.size(); at += k, block += m) {
      encryptor.Encrypt(rng, in + at, std::min(k, data.size() - at), out.data() + block);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

struct Sealed {
  std::vector<char> cipherText;
  unsigned int filler = 0;
};

template <typename S>
Sealed Seal(Key& key, const std::vector<char>& data) {
  char* out = nullptr;
  unsigned int length = 0, filler = 0;
  if (S::Cipher(*key.rsa, data.data(), static_cast<unsigned int>(data.size()), &out, length, filler) != 0) return {};
  Sealed sealed{std::vector<char>(out, out + length), filler};
  delete[] out;
  return sealed;
}

template <typename S>
void ZelDecrypt(benchmark::State& state) {
  Key& key = KeyOf(static_cast<unsigned int>(state.range(0)));
  const unsigned int k = key.rsa->GetModulusByteCount() - S::kOverhead;
  const std::vector<char> data = Data(PlainLength(state, k));
  const Sealed sealed = Seal<S>(key, data);
  for (auto _ : state) {
    char* out = nullptr;
    unsigned int length = 0;
    if (S::InvCipher(*key.rsa, sealed.cipherText.data(), static_cast<unsigned int>(sealed.cipherText.size()),
                     sealed.filler, &out, length) != 0)
      state.SkipWithError("decryption failed");
    benchmark::DoNotOptimize(out);
    delete[] out;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

template <typename S>
void BareDecrypt(benchmark::State& state) {
  Key& key = KeyOf(static_cast<unsigned int>(state.range(0)));
  const typename S::Decryptor decryptor(key.reference);
  const std::size_t m = decryptor.FixedCiphertextLength(), k = decryptor.FixedMaxPlaintextLength();
  const std::vector<char> data = Data(PlainLength(state, static_cast<unsigned int>(k)));
  const Sealed sealed = Seal<S>(key, data);
  std::vector<byte> out(sealed.cipherText.size() / m * k);
  CryptoPP::AutoSeededRandomPool rng;
  const auto* in = reinterpret_cast<const byte*>(sealed.cipherText.data());
  for (auto _ : state) {
    for (std::size_t at = 0, chunk = 0; at < sealed.cipherText.size(); at += m, chunk += k) {
      if (!decryptor.Decrypt(rng, in + at, m, out.data() + chunk).isValidCoding)
        state.SkipWithError("decryption failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void KeyGeneration(benchmark::State& state) {
  for (auto _ : state) {
    RsaPtr rsa(CZelRSA::CreateInstance(static_cast<unsigned int>(state.range(0))));
    benchmark::DoNotOptimize(rsa.get());
  }
}

// Importing the decimal texts that the getters export.
void TextImport(benchmark::State& state) {
  Key& key = KeyOf(static_cast<unsigned int>(state.range(0)));
  const std::string n = key.rsa->GetModulus(), e = key.rsa->GetPublicExponent(), d = key.rsa->GetPrivateExponent();
  for (auto _ : state) {
    RsaPtr rsa(CZelRSA::CreateInstance(n, e, d, RSA_BIG_ENDIAN));
    benchmark::DoNotOptimize(rsa.get());
  }
}

// Import and a first one-block decryption, which works out p and q from n, e and d.
void TextImportThenDecrypt(benchmark::State& state) {
  Key& key = KeyOf(static_cast<unsigned int>(state.range(0)));
  const std::string n = key.rsa->GetModulus(), e = key.rsa->GetPublicExponent(), d = key.rsa->GetPrivateExponent();
  const Sealed sealed = Seal<Oaep>(key, Data(10));
  for (auto _ : state) {
    RsaPtr rsa(CZelRSA::CreateInstance(n, e, d, RSA_BIG_ENDIAN));
    char* out = nullptr;
    unsigned int length = 0;
    if (rsa->InvCipherOAEP(sealed.cipherText.data(), static_cast<unsigned int>(sealed.cipherText.size()),
                           sealed.filler, &out, length) != 0)
      state.SkipWithError("decryption failed");
    delete[] out;
  }
}

// CPU time of this thread: time the scheduler gives to other processes is not counted.
double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The wrapper and the bare objects in turns, call by call, so that both see the same
// machine; the counter zel_vs_bare is bare time over wrapper time (1.0 is parity, above is
// faster).
template <typename S, bool kDecrypt>
void Paired(benchmark::State& state) {
  Key& key = KeyOf(static_cast<unsigned int>(state.range(0)));
  const typename S::Encryptor encryptor(static_cast<const CryptoPP::RSAFunction&>(key.reference));
  const typename S::Decryptor decryptor(key.reference);
  const std::size_t m = encryptor.FixedCiphertextLength(), k = encryptor.FixedMaxPlaintextLength();
  const std::vector<char> data = Data(PlainLength(state, static_cast<unsigned int>(k)));
  const Sealed sealed = Seal<S>(key, data);
  const std::size_t blocks = sealed.cipherText.size() / m;
  std::vector<byte> scratch(blocks * std::max(m, k));
  CryptoPP::AutoSeededRandomPool rng;

  auto zel = [&] {
    char* out = nullptr;
    unsigned int length = 0, filler = 0;
    const int rc = kDecrypt ? S::InvCipher(*key.rsa, sealed.cipherText.data(),
                                           static_cast<unsigned int>(sealed.cipherText.size()), sealed.filler, &out,
                                           length)
                            : S::Cipher(*key.rsa, data.data(), static_cast<unsigned int>(data.size()), &out, length,
                                        filler);
    if (rc != 0) state.SkipWithError("operation failed");
    benchmark::DoNotOptimize(out);
    delete[] out;
  };
  auto bare = [&] {
    for (std::size_t i = 0; i < blocks; ++i) {
      if (kDecrypt) {
        const auto* in = reinterpret_cast<const byte*>(sealed.cipherText.data()) + i * m;
        if (!decryptor.Decrypt(rng, in, m, scratch.data() + i * k).isValidCoding)
          state.SkipWithError("decryption failed");
      } else {
        const auto* in = reinterpret_cast<const byte*>(data.data()) + i * k;
        encryptor.Encrypt(rng, in, std::min(k, data.size() - i * k), scratch.data() + i * m);
      }
    }
    benchmark::DoNotOptimize(scratch.data());
  };

  double zelTime = 0, bareTime = 0;
  bool zelFirst = true;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    zelFirst ? zel() : bare();
    const double t1 = ThreadSeconds();
    zelFirst ? bare() : zel();
    const double t2 = ThreadSeconds();
    zelTime += zelFirst ? t1 - t0 : t2 - t1;
    bareTime += zelFirst ? t2 - t1 : t1 - t0;
    zelFirst = !zelFirst;
    state.SetIterationTime(t2 - t0);
  }
  state.counters["zel_vs_bare"] = bareTime / zelTime;
}

// Args: key bits, then 0 for one block or 1 for 64 KiB.
void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bits", "64KiB"});
  for (long bits : {1024, 2048})
    for (long size : {0, 1}) b->Args({bits, size});
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK_TEMPLATE(ZelEncrypt, Oaep)->Apply(Cases);
BENCHMARK_TEMPLATE(BareEncrypt, Oaep)->Apply(Cases);
BENCHMARK_TEMPLATE(ZelDecrypt, Oaep)->Apply(Cases);
BENCHMARK_TEMPLATE(BareDecrypt, Oaep)->Apply(Cases);
BENCHMARK_TEMPLATE(ZelEncrypt, Pkcs1v15)->Apply(Cases);
BENCHMARK_TEMPLATE(BareEncrypt, Pkcs1v15)->Apply(Cases);
BENCHMARK_TEMPLATE(ZelDecrypt, Pkcs1v15)->Apply(Cases);
BENCHMARK_TEMPLATE(BareDecrypt, Pkcs1v15)->Apply(Cases);
BENCHMARK_TEMPLATE(Paired, Oaep, false)->Apply(Cases)->UseManualTime();
BENCHMARK_TEMPLATE(Paired, Oaep, true)->Apply(Cases)->UseManualTime();
BENCHMARK_TEMPLATE(Paired, Pkcs1v15, false)->Apply(Cases)->UseManualTime();
BENCHMARK_TEMPLATE(Paired, Pkcs1v15, true)->Apply(Cases)->UseManualTime();
BENCHMARK(KeyGeneration)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(TextImport)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextImportThenDecrypt)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
