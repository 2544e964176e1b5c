// CZelAES against the bare Crypto++ mode object on the same buffer (the floor), and memcpy.
//
// "Ours" is the whole public call: argument checks, the output allocation, the cipher and
// the release of the output; peak_extra_bytes is the heap it held at its peak. "Bare" keys
// a mode object and runs ProcessData into a buffer allocated once. Both use block-aligned
// AES_NO_PADDING inputs so the work is the same; the padded variants show the cost of a
// padding block. The Paired rows run the two in alternating rounds (support/PairedRounds.h):
// run pinned, e.g. taskset -c 2 ./zel_aes_bench --benchmark_filter=Paired.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <zelencrypt/CZelAES.h>

#include "ZelFamilies.h"
#include "support/HeapProbe.h"
#include "support/InputBytes.h"
#include "support/PairedRounds.h"

namespace {

using zel::families::AesMode;
using zel::families::kAesCbc;
using zel::families::kAesCfb;
using zel::families::kAesEcb;
using zel::families::kAesOfb;

const char kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const CryptoPP::byte kIv[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

std::vector<char> Input(std::size_t n) { return zelbench::Bytes<char>(n, 1); }

void Report(benchmark::State& state, std::size_t n, std::size_t peakExtra) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  if (zelbench::HeapProbeAvailable()) {
    state.counters["peak_extra_bytes"] = static_cast<double>(peakExtra);
    state.counters["output_bytes"] = static_cast<double>(n + 1);
  }
}

template <const AesMode& mode, AESBlockPadding padding>
void OursEncrypt(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<char> in = Input(n);
  std::size_t peak = 0;
  for (auto _ : state) {
    char* out = nullptr;
    unsigned int length = 0, filler = 0;
    zelbench::HeapProbeStart();
    const int rc = mode.cipher(in.data(), static_cast<unsigned int>(n), padding, kKey, &out, length, filler);
    peak = zelbench::HeapProbePeak();
    if (rc != RESULT_OK) state.SkipWithError("encryption failed");
    benchmark::DoNotOptimize(out);
    delete[] out;
  }
  Report(state, n, peak);
}

template <const AesMode& mode>
void OursDecrypt(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<char> in = Input(n);
  char* cipherText = nullptr;
  unsigned int length = 0, filler = 0;
  if (mode.cipher(in.data(), static_cast<unsigned int>(n), AES_NO_PADDING, kKey, &cipherText, length, filler) !=
      RESULT_OK) {
    state.SkipWithError("setup failed");
    return;
  }
  const std::vector<char> ct(cipherText, cipherText + length);
  delete[] cipherText;
  std::size_t peak = 0;
  for (auto _ : state) {
    char* out = nullptr;
    unsigned int outLength = 0;
    zelbench::HeapProbeStart();
    const int rc = mode.invCipher(ct.data(), length, 0, AES_NO_PADDING, kKey, &out, outLength);
    peak = zelbench::HeapProbePeak();
    if (rc != RESULT_OK) state.SkipWithError("decryption failed");
    benchmark::DoNotOptimize(out);
    delete[] out;
  }
  Report(state, n, peak);
}

// One call of ours, the output released as a caller would.
template <const AesMode& mode>
void CallEncrypt(benchmark::State& state, const std::vector<char>& in) {
  char* out = nullptr;
  unsigned int length = 0, filler = 0;
  if (mode.cipher(in.data(), static_cast<unsigned int>(in.size()), AES_NO_PADDING, kKey, &out, length, filler) !=
      RESULT_OK)
    state.SkipWithError("encryption failed");
  benchmark::DoNotOptimize(out);
  delete[] out;
}

template <const AesMode& mode>
void CallDecrypt(benchmark::State& state, const std::vector<char>& ct) {
  char* out = nullptr;
  unsigned int length = 0;
  if (mode.invCipher(ct.data(), static_cast<unsigned int>(ct.size()), 0, AES_NO_PADDING, kKey, &out, length) !=
      RESULT_OK)
    state.SkipWithError("decryption failed");
  benchmark::DoNotOptimize(out);
  delete[] out;
}

// The bare mode object, keyed per call as ours is, into `out` (allocated once by the caller).
template <typename ModeObject, bool withIv>
void CallBare(const std::vector<char>& in, std::vector<CryptoPP::byte>& out) {
  const auto* key = reinterpret_cast<const CryptoPP::byte*>(kKey);
  ModeObject mode;
  if constexpr (withIv) {
    mode.SetKeyWithIV(key, 16, kIv, 16);
  } else {
    mode.SetKey(key, 16);
  }
  mode.ProcessData(out.data(), reinterpret_cast<const CryptoPP::byte*>(in.data()), in.size());
  benchmark::DoNotOptimize(out.data());
  benchmark::ClobberMemory();
}

// Ours and bare Crypto++ in alternating rounds; for a decryption the input is our ciphertext.
template <const AesMode& mode, bool decrypt, typename ModeObject, bool withIv>
void Paired(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<char> in = Input(n);
  if constexpr (decrypt) {
    char* ct = nullptr;
    unsigned int length = 0, filler = 0;
    if (mode.cipher(in.data(), static_cast<unsigned int>(n), AES_NO_PADDING, kKey, &ct, length, filler) != RESULT_OK) {
      state.SkipWithError("setup failed");
      return;
    }
    in.assign(ct, ct + length);
    delete[] ct;
  }
  std::vector<CryptoPP::byte> out(n);
  zelbench::PairedRounds(
      state, n,
      [&] {
        if constexpr (decrypt) {
          CallDecrypt<mode>(state, in);
        } else {
          CallEncrypt<mode>(state, in);
        }
      },
      [&] { CallBare<ModeObject, withIv>(in, out); });
}

void Memcpy(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<char> in = Input(n);
  std::vector<char> out(n);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), n);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

using CryptoPP::AES;
using CryptoPP::CBC_Mode;
using CryptoPP::CFB_Mode;
using CryptoPP::ECB_Mode;
using CryptoPP::OFB_Mode;

#define ZEL_SIZES ->Arg(1 << 10)->Arg(64 << 10)->Arg(16 << 20)

BENCHMARK(Memcpy) ZEL_SIZES;

BENCHMARK(OursEncrypt<kAesEcb, AES_NO_PADDING>)->Name("ECB/encrypt/ours") ZEL_SIZES;
BENCHMARK(OursDecrypt<kAesEcb>)->Name("ECB/decrypt/ours") ZEL_SIZES;
BENCHMARK(OursEncrypt<kAesCbc, AES_NO_PADDING>)->Name("CBC/encrypt/ours") ZEL_SIZES;
BENCHMARK(OursDecrypt<kAesCbc>)->Name("CBC/decrypt/ours") ZEL_SIZES;
BENCHMARK(OursEncrypt<kAesCfb, AES_NO_PADDING>)->Name("CFB/encrypt/ours") ZEL_SIZES;
BENCHMARK(OursDecrypt<kAesCfb>)->Name("CFB/decrypt/ours") ZEL_SIZES;
BENCHMARK(OursEncrypt<kAesOfb, AES_NO_PADDING>)->Name("OFB/encrypt/ours") ZEL_SIZES;
BENCHMARK(OursDecrypt<kAesOfb>)->Name("OFB/decrypt/ours") ZEL_SIZES;

// Ours against bare Crypto++, paired. The ratio is bare time over ours (1.0 is parity).
#define ZEL_PAIRED(name, mode, decrypt, object, iv) \
  BENCHMARK(Paired<mode, decrypt, object, iv>)->Name(name) ZEL_SIZES->UseManualTime()
ZEL_PAIRED("Paired/ECB/encrypt", kAesEcb, false, ECB_Mode<AES>::Encryption, false);
ZEL_PAIRED("Paired/ECB/decrypt", kAesEcb, true, ECB_Mode<AES>::Decryption, false);
ZEL_PAIRED("Paired/CBC/encrypt", kAesCbc, false, CBC_Mode<AES>::Encryption, true);
ZEL_PAIRED("Paired/CBC/decrypt", kAesCbc, true, CBC_Mode<AES>::Decryption, true);
ZEL_PAIRED("Paired/CFB/encrypt", kAesCfb, false, CFB_Mode<AES>::Encryption, true);
ZEL_PAIRED("Paired/CFB/decrypt", kAesCfb, true, CFB_Mode<AES>::Decryption, true);
ZEL_PAIRED("Paired/OFB/encrypt", kAesOfb, false, OFB_Mode<AES>::Encryption, true);
ZEL_PAIRED("Paired/OFB/decrypt", kAesOfb, true, OFB_Mode<AES>::Encryption, true);
#undef ZEL_PAIRED

// 256 MiB per call: every call's output is a fresh block that the allocator maps anew, while
// the bare object writes into a buffer already faulted in.
BENCHMARK(Paired<kAesCbc, false, CBC_Mode<AES>::Encryption, true>)
    ->Name("Paired/CBC/encrypt-fresh-256MiB")
    ->Arg(256 << 20)
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The padded block modes: one more block and the padding check.
BENCHMARK(OursEncrypt<kAesEcb, AES_PKCS_PADDING>)->Name("ECB/encrypt-pkcs/ours") ZEL_SIZES;
BENCHMARK(OursEncrypt<kAesCbc, AES_PKCS_PADDING>)->Name("CBC/encrypt-pkcs/ours") ZEL_SIZES;

}  // namespace

BENCHMARK_MAIN();
