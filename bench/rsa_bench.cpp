// CZelRSA's chunked operations against the bare Crypto++ encryptor and decryptor applied to
// the same chunks; key generation; importing a key from text; refusing the crafted keys of
// 16,384 bits (tests/data/rsa/crafted_primes.txt) and reading texts far above the bound.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <cryptopp/integer.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include <zelencrypt/CZelRSA.h>

#include "ZelFamilies.h"
#include "rsa/RsaCrafted.h"
#include "support/InputBytes.h"
#include "support/PairedRounds.h"

namespace {

using CryptoPP::byte;

// FreeInstance wants the address of a pointer and gets that of the by-value parameter, so the
// pointer held by the unique_ptr is not touched. unique_ptr does not call its deleter for null, so
// an empty RsaPtr needs no check.
struct RsaFree {
  void operator()(CZelRSA* rsa) const { CZelRSA::FreeInstance(&rsa); }
};
using RsaPtr = std::unique_ptr<CZelRSA, RsaFree>;

// One key per size for the whole run, with the same key as a Crypto++ object.
struct Key {
  RsaPtr rsa;
  CryptoPP::InvertibleRSAFunction reference;
};

// Builds the key on the first request for a size and returns the same one afterwards; a null rsa
// marks an entry that was only just inserted. References stay valid when other sizes are added,
// since std::map does not move its elements. Callers fetch the key before their timed loop, which
// keeps key generation out of the results.
Key& KeyOf(unsigned int bits) {
  static std::map<unsigned int, Key> keys;
  Key& key = keys[bits];
  if (!key.rsa) {
    key.rsa.reset(CZelRSA::CreateInstance(bits));
    // The getters' decimal texts are parsed back into integers. Given only n, e and d, Crypto++
    // recovers the primes here, so the reference decrypts with them and this one-time cost falls
    // outside the timed loops.
    key.reference.Initialize(CryptoPP::Integer(key.rsa->GetModulus().c_str()),
                             CryptoPP::Integer(key.rsa->GetPublicExponent().c_str()),
                             CryptoPP::Integer(key.rsa->GetPrivateExponent().c_str()));
  }
  return key;
}

std::vector<char> Data(std::size_t length) { return zelbench::Bytes<char>(length, 1); }

// A scheme of ours and Crypto++'s encryptor and decryptor for it. The type names are part
// of the benchmark names ("ZelEncrypt<Oaep>").
struct Oaep {
  // Binding the scheme to a static member lets the templates below reach its member function
  // pointers and its overhead through the type S alone.
  static inline const zel::families::RsaScheme& kScheme = zel::families::kRsaOaep;
  using Encryptor = CryptoPP::RSAES_OAEP_SHA_Encryptor;
  using Decryptor = CryptoPP::RSAES_OAEP_SHA_Decryptor;
};

struct Pkcs1v15 {
  static inline const zel::families::RsaScheme& kScheme = zel::families::kRsaPkcs1v15;
  using Encryptor = CryptoPP::RSAES_PKCS1v15_Encryptor;
  using Decryptor = CryptoPP::RSAES_PKCS1v15_Decryptor;
};

template <typename S>
int Cipher(CZelRSA& rsa, const char* data, unsigned int n, char** out, unsigned int& length, unsigned int& filler) {
  // The parentheses are required: a call binds tighter than .*, so the member pointer has to be
  // joined to the object first. The callers take 0 as success.
  return (rsa.*S::kScheme.cipher)(data, n, out, length, filler);
}

template <typename S>
int InvCipher(CZelRSA& rsa, const char* data, unsigned int n, unsigned int filler, char** out, unsigned int& length) {
  return (rsa.*S::kScheme.invCipher)(data, n, filler, out, length);
}

// The plaintext length of a case: one full chunk, or 64 KiB.
unsigned int PlainLength(const benchmark::State& state, unsigned int k) { return state.range(1) == 0 ? k : 64 * 1024; }

template <typename S>
void ZelEncrypt(benchmark::State& state) {
  Key& key = KeyOf(static_cast<unsigned int>(state.range(0)));
  // The overhead is what padding takes from each block, so k is the longest plaintext that still
  // fits one block of m bytes.
  const unsigned int m = key.rsa->GetModulusByteCount(), k = m - S::kScheme.overhead;
  const std::vector<char> data = Data(PlainLength(state, k));
  for (auto _ : state) {
    char* out = nullptr;
    unsigned int length = 0, filler = 0;
    if (Cipher<S>(*key.rsa, data.data(), static_cast<unsigned int>(data.size()), &out, length, filler) != 0)
      state.SkipWithError("encryption failed");
    benchmark::DoNotOptimize(out);
    delete[] out;
  }
  // Throughput counts plaintext bytes, here and in the decrypting benchmarks, so the rows can be
  // compared although the ciphertext is longer.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// The same chunks through the encryptor, built once, into a buffer allocated once.
template <typename S>
void BareEncrypt(benchmark::State& state) {
  Key& key = KeyOf(static_cast<unsigned int>(state.range(0)));
  // The cast passes the key as its public part, which is all that encryption needs.
  const typename S::Encryptor encryptor(static_cast<const CryptoPP::RSAFunction&>(key.reference));
  const std::size_t m = encryptor.FixedCiphertextLength(), k = encryptor.FixedMaxPlaintextLength();
  const std::vector<char> data = Data(PlainLength(state, static_cast<unsigned int>(k)));
  // Rounds the number of chunks up and reserves a full block for each. With OAEP at 1024 bits, k
  // is 86 and m is 128: 65,536 bytes make (65,536 + 85) / 86 = 763 chunks, hence 97,664 bytes of
  // output.
  std::vector<byte> out((data.size() + k - 1) / k * m);
  CryptoPP::AutoSeededRandomPool rng;
  const auto* in = reinterpret_cast<const byte*>(data.data());
  for (auto _ : state) {
    for (std::size_t at = 0, block = 0; at < data.size(); at += k, block += m) {
      // The last chunk may be short: in the example above 762 full chunks cover 65,532 bytes and
      // leave 4, which still produce a whole 128-byte block.
      encryptor.Encrypt(rng, in + at, std::min(k, data.size() - at), out.data() + block);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// Ciphertext together with the filler count that came with it; our decryption has to be given
// both.
struct Sealed {
  std::vector<char> cipherText;
  unsigned int filler = 0;
};

// Encrypts with our own wrapper to prepare input for the decrypting benchmarks. The output is
// copied into a vector and the raw array released; a failed encryption gives an empty Sealed.
template <typename S>
Sealed Seal(Key& key, const std::vector<char>& data) {
  char* out = nullptr;
  unsigned int length = 0, filler = 0;
  if (Cipher<S>(*key.rsa, data.data(), static_cast<unsigned int>(data.size()), &out, length, filler) != 0) return {};
  Sealed sealed{std::vector<char>(out, out + length), filler};
  delete[] out;
  return sealed;
}

template <typename S>
void ZelDecrypt(benchmark::State& state) {
  Key& key = KeyOf(static_cast<unsigned int>(state.range(0)));
  const unsigned int k = key.rsa->GetModulusByteCount() - S::kScheme.overhead;
  const std::vector<char> data = Data(PlainLength(state, k));
  // Sealed once before the loop, so only decryption is timed.
  const Sealed sealed = Seal<S>(key, data);
  for (auto _ : state) {
    char* out = nullptr;
    unsigned int length = 0;
    if (InvCipher<S>(*key.rsa, sealed.cipherText.data(), static_cast<unsigned int>(sealed.cipherText.size()),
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
  // Each block gets room for a full k bytes, since that is the most one decryption can write: 763
  // * 86 = 65,618 bytes for a plaintext of 65,536.
  std::vector<byte> out(sealed.cipherText.size() / m * k);
  CryptoPP::AutoSeededRandomPool rng;
  const auto* in = reinterpret_cast<const byte*>(sealed.cipherText.data());
  for (auto _ : state) {
    for (std::size_t at = 0, chunk = 0; at < sealed.cipherText.size(); at += m, chunk += k) {
      // Only the validity of the padding is checked; the decoded length and the recovered bytes
      // are not compared with the input.
      if (!decryptor.Decrypt(rng, in + at, m, out.data() + chunk).isValidCoding)
        state.SkipWithError("decryption failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// Makes a new key in every iteration instead of using KeyOf. The search for random primes takes a
// varying number of tries, so single times scatter widely. Releasing the key is timed as well.
void KeyGeneration(benchmark::State& state) {
  for (auto _ : state) {
    RsaPtr rsa(CZelRSA::CreateInstance(static_cast<unsigned int>(state.range(0))));
    benchmark::DoNotOptimize(rsa.get());
  }
}

// Importing the decimal texts that the getters export.
void TextImport(benchmark::State& state) {
  // The texts are exported before the loop, so an iteration covers parsing, building the instance
  // and releasing it.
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
  // Ten bytes fit into one block at either key size, so there is a single block to decrypt.
  const Sealed sealed = Seal<Oaep>(key, Data(10));
  for (auto _ : state) {
    // The instance must be new in each iteration: with a reused one, only the first pass would be
    // a first decryption. The difference from the TextImport row is the cost of that decryption.
    RsaPtr rsa(CZelRSA::CreateInstance(n, e, d, RSA_BIG_ENDIAN));
    char* out = nullptr;
    unsigned int length = 0;
    if (rsa->InvCipherOAEP(sealed.cipherText.data(), static_cast<unsigned int>(sealed.cipherText.size()), sealed.filler,
                           &out, length) != 0)
      state.SkipWithError("decryption failed");
    delete[] out;
  }
}

// The crafted triples of 16,384 bits, and a real key of that size, as decimal texts.
struct CraftedTexts {
  std::string name, n, e, d;
};

// Loaded and converted to decimal once, on first use, and then shared by all cases. The real key
// is appended last, so its index follows those of the hostile triples.
const std::vector<CraftedTexts>& Crafted() {
  static const std::vector<CraftedTexts> texts = [] {
    const auto primes = zeltest::LoadCraftedPrimes();
    std::vector<zeltest::CraftedTriple> triples = zeltest::HostileTriples16384(primes);
    triples.push_back(zeltest::RealKey16384(primes));
    std::vector<CraftedTexts> out;
    for (const auto& t : triples) {
      out.push_back({t.name, zeltest::DecimalOf(t.n), zeltest::DecimalOf(t.e), zeltest::DecimalOf(t.d)});
    }
    return out;
  }();
  return texts;
}

// Import of a crafted triple and its first one-block decryption: refused for every triple
// but the real key (the last), which decrypts. Arg: the triple's index.
void CraftedKeyFirstDecryption(benchmark::State& state) {
  // An index past the end of the list throws here, so the Args in CraftedCases must not go beyond
  // the number of triples.
  const CraftedTexts& key = Crafted().at(static_cast<std::size_t>(state.range(0)));
  state.SetLabel(key.name);
  // The expected result hangs on this exact name, so it must stay equal to the one that
  // RealKey16384 gives its triple.
  const bool real = key.name == "RealKey";
  RsaPtr sealer(CZelRSA::CreateInstance(key.n, key.e, key.d, RSA_BIG_ENDIAN));
  char* sealed = nullptr;
  unsigned int sealedLength = 0, filler = 0;
  const std::vector<char> data = Data(10);
  // Encryption with a crafted key may fail as well. A zero-filled block of the modulus length then
  // stands in, so that the decryption below still gets input of the right size.
  if (sealer->CipherOAEP(data.data(), 10, &sealed, sealedLength, filler) != 0) {
    sealedLength = sealer->GetModulusByteCount();
    sealed = new char[sealedLength + 1]();
  }
  for (auto _ : state) {
    RsaPtr rsa(CZelRSA::CreateInstance(key.n, key.e, key.d, RSA_BIG_ENDIAN));
    char* out = nullptr;
    unsigned int length = 0;
    const int rc = rsa->InvCipherOAEP(sealed, sealedLength, filler, &out, length);
    // The real key must return 0 and every other triple -99999. Any other code marks the row as an
    // error, so a crafted key that is suddenly accepted does not pass as a fast result.
    if (rc != (real ? 0 : -99999)) state.SkipWithError("unexpected result");
    delete[] out;
  }
  delete[] sealed;
}

// Indexes 0 to 6, one per triple. The fixed count of three iterations replaces the library's own
// search for a suitable number.
void CraftedCases(benchmark::internal::Benchmark* b) {
  for (std::size_t i = 0; i < 7; ++i) b->Arg(static_cast<long>(i));
  b->Unit(benchmark::kMillisecond)->Iterations(3);
}

// Texts far above the bound, all three components at once: 200,000 decimal digits, and the
// same as little-endian hexadecimal.
std::string LongDigits(std::size_t digits) {
  std::string s(digits, '0');
  // Yields 1, 8, 6, 4, 2, 9, 7, 5, 3 and then repeats. There is never a zero, so no leading digits
  // drop out of the value, and the same text is valid as decimal and as hexadecimal.
  for (std::size_t i = 0; i < digits; ++i) s[i] = static_cast<char>('1' + (i * 7) % 9);
  return s;
}

void TextImportOverLong(benchmark::State& state) {
  // Built before the loop, so composing 200,000 characters is not timed. The 0x prefix goes with
  // the little-endian order chosen on the next line.
  const std::string text = state.range(0) == 0 ? LongDigits(200000) : "0x" + LongDigits(200000);
  const auto order = state.range(0) == 0 ? RSA_BIG_ENDIAN : RSA_LITTLE_ENDIAN;
  state.SetLabel(state.range(0) == 0 ? "200000 decimal digits" : "200000 hex digits, little-endian");
  for (auto _ : state) {
    RsaPtr rsa(CZelRSA::CreateInstance(text, text, text, order));
    benchmark::DoNotOptimize(rsa.get());
  }
}

// GetModulus of a modulus imported from 200,000 digits (2^16384, 4,933 digits).
void GetModulusOverLong(benchmark::State& state) {
  // Imported once outside the loop, so only turning the modulus into decimal text is measured.
  RsaPtr rsa(CZelRSA::CreateInstance(LongDigits(200000), "17", "3", RSA_BIG_ENDIAN));
  for (auto _ : state) {
    std::string text = rsa->GetModulus();
    benchmark::DoNotOptimize(text.data());
  }
}

// The wrapper and the bare objects in alternating rounds (support/PairedRounds.h), so that
// both see the same machine; ratio is the median of the per-round bare time over wrapper
// time (1.0 is parity, above is faster), with ratio_min..ratio_max.
template <typename S, bool kDecrypt>
void Paired(benchmark::State& state) {
  // All keys, input, ciphertext and buffers are prepared before the rounds start, so neither side
  // pays for setup. The template flag picks the direction for both sides at once.
  Key& key = KeyOf(static_cast<unsigned int>(state.range(0)));
  const typename S::Encryptor encryptor(static_cast<const CryptoPP::RSAFunction&>(key.reference));
  const typename S::Decryptor decryptor(key.reference);
  const std::size_t m = encryptor.FixedCiphertextLength(), k = encryptor.FixedMaxPlaintextLength();
  const std::vector<char> data = Data(PlainLength(state, static_cast<unsigned int>(k)));
  const Sealed sealed = Seal<S>(key, data);
  const std::size_t blocks = sealed.cipherText.size() / m;
  // One buffer serves both directions, so each block gets the larger of m and k.
  std::vector<byte> scratch(blocks * std::max(m, k));
  // Constructed once, so its seeding is not timed. Encryption draws its random padding from it.
  CryptoPP::AutoSeededRandomPool rng;

  auto zel = [&] {
    char* out = nullptr;
    unsigned int length = 0, filler = 0;
    const int rc = kDecrypt
                       ? InvCipher<S>(*key.rsa, sealed.cipherText.data(),
                                      static_cast<unsigned int>(sealed.cipherText.size()), sealed.filler, &out, length)
                       : Cipher<S>(*key.rsa, data.data(), static_cast<unsigned int>(data.size()), &out, length, filler);
    if (rc != 0) state.SkipWithError("operation failed");
    benchmark::DoNotOptimize(out);
    delete[] out;
  };
  auto bare = [&] {
    // The block count comes from the ciphertext but holds for the plaintext too, as each chunk
    // became one block. When encrypting, the last chunk is cut to what is left: 65,536 - 762 * 86
    // = 4 bytes in the OAEP case at 1024 bits.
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

  // Ours goes first and the bare objects second, which fixes the direction of the ratio. The size
  // is the plaintext length for decryption too.
  zelbench::PairedRounds(state, data.size(), zel, bare);
}

// Args: key bits, then 0 for one block or 1 for 64 KiB.
void Cases(benchmark::internal::Benchmark* b) {
  // The names become part of the row names, as in bits:1024/64KiB:0. The second value is a switch
  // read by PlainLength, not a size.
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
// The boolean is kDecrypt: false pairs encryption, true decryption. These rows need manual time
// because each round runs both sides.
BENCHMARK_TEMPLATE(Paired, Oaep, false)->Apply(Cases)->UseManualTime();
BENCHMARK_TEMPLATE(Paired, Oaep, true)->Apply(Cases)->UseManualTime();
BENCHMARK_TEMPLATE(Paired, Pkcs1v15, false)->Apply(Cases)->UseManualTime();
BENCHMARK_TEMPLATE(Paired, Pkcs1v15, true)->Apply(Cases)->UseManualTime();
BENCHMARK(KeyGeneration)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(TextImport)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextImportThenDecrypt)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(CraftedKeyFirstDecryption)->Apply(CraftedCases);
// Arg 0 selects the decimal text and Arg 1 the little-endian hexadecimal one.
BENCHMARK(TextImportOverLong)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(GetModulusOverLong)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
