// The C interface against the class call it wraps, side by side (support/PairedRounds.h):
// what a C caller pays for the size_t checks, the held-back out-parameters and the
// exception guard. ratio is the class's time over the C function's (1.0 is parity).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include <zelencrypt/ZelEncrypt.h>

#include "support/InputBytes.h"
#include "support/PairedRounds.h"

namespace {

std::vector<unsigned char> Data(std::size_t n) { return zelbench::Bytes(n, 1); }

// Both sides of a pair read the same key bytes. The CBC calls take no key length, so the array
// must stay as long as they expect, while the AES-128 class call is told to use only the first 16
// of these 24 bytes.
const unsigned char kKey[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

// SkipWithError marks the run as failed but returns normally, so the calling lambda still goes on
// to its release step.
void Fail(benchmark::State& state) { state.SkipWithError("a call failed"); }

void AesCbcEncrypt(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<unsigned char> data = Data(n);
  const char* key = reinterpret_cast<const char*>(kKey);
  // The C call goes first and the class call second in each case here. Swapping the two lambdas
  // would turn the reported ratio upside down.
  zelbench::PairedRounds(
      state, n,
      [&] {
        unsigned char* out = nullptr;
        std::size_t length = 0, filler = 0;
        if (zel_aes_encrypt(ZEL_AES_CBC, ZEL_AES_PKCS_PADDING, kKey, data.data(), n, &out, &length, &filler) !=
            RESULT_OK)
          Fail(state);
        benchmark::DoNotOptimize(out);
        // Each buffer goes back the way its interface requires, zel_free for the C function and
        // delete[] for the class. The release sits inside the lambda, so its cost is part of the
        // comparison.
        zel_free(out);
      },
      [&] {
        char* out = nullptr;
        unsigned int length = 0, filler = 0;
        if (CZelAES::AesCBCCipher(reinterpret_cast<const char*>(data.data()), static_cast<unsigned int>(n),
                                  AES_PKCS_PADDING, key, &out, length, filler) != RESULT_OK)
          Fail(state);
        benchmark::DoNotOptimize(out);
        delete[] out;
      });
}

void Aes128Encrypt(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<unsigned char> data = Data(n);
  // One engine serves all the rounds, so creating it is not charged to the class call. The lambda
  // captures it by reference, so it may only be freed after PairedRounds returns.
  CZelAES128* engine = CZelAES128::CreateInstance();
  zelbench::PairedRounds(
      state, n,
      [&] {
        unsigned char* out = nullptr;
        std::size_t length = 0;
        if (zel_aes128_encrypt(kKey, data.data(), n, &out, &length) != RESULT_OK) Fail(state);
        benchmark::DoNotOptimize(out);
        zel_free(out);
      },
      [&] {
        unsigned char* out = nullptr;
        engine->Cipher(data.data(), static_cast<int>(n), kKey, 16, &out);
        benchmark::DoNotOptimize(out);
        delete[] out;
      });
  CZelAES128::FreeInstance(&engine);
}

void Md5(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<unsigned char> data = Data(n);
  zelbench::PairedRounds(
      state, n,
      [&] {
        // The C function fills this caller-owned array, whereas CalcMD5 hands back a buffer to
        // delete[], so only the class side pays for a heap release.
        unsigned char digest[16];
        if (zel_md5(data.data(), n, digest) != RESULT_OK) Fail(state);
        benchmark::DoNotOptimize(digest);
      },
      [&] {
        unsigned char* digest = nullptr;
        CZelHashEncrypt::CalcMD5(data.data(), static_cast<unsigned int>(n), &digest);
        benchmark::DoNotOptimize(digest);
        delete[] digest;
      });
}

void Base64Encode(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<unsigned char> data = Data(n);
  zelbench::PairedRounds(
      state, n,
      [&] {
        char* text = nullptr;
        std::size_t length = 0;
        if (zel_base64_encode(data.data(), n, &text, &length) != RESULT_OK) Fail(state);
        benchmark::DoNotOptimize(text);
        zel_free(text);
      },
      [&] {
        char* text = nullptr;
        // Success is tested differently here: a negative result means failure, not anything other
        // than RESULT_OK.
        if (CZelBase64::Encode(reinterpret_cast<const char*>(data.data()), static_cast<unsigned int>(n), &text) < 0)
          Fail(state);
        benchmark::DoNotOptimize(text);
        delete[] text;
      });
}

// Each Arg becomes state.range(0), the input length in bytes. The largest, 65536, fits the int and
// unsigned int casts in the class calls; a much larger size might not.
#define ZEL_SIZES ->Arg(16)->Arg(1024)->Arg(64 * 1024)->UseManualTime()
BENCHMARK(AesCbcEncrypt)->Name("Paired/zel_aes_encrypt-vs-CZelAES::AesCBCCipher") ZEL_SIZES;
BENCHMARK(Aes128Encrypt)->Name("Paired/zel_aes128_encrypt-vs-CZelAES128::Cipher") ZEL_SIZES;
BENCHMARK(Md5)->Name("Paired/zel_md5-vs-CZelHashEncrypt::CalcMD5") ZEL_SIZES;
BENCHMARK(Base64Encode)->Name("Paired/zel_base64_encode-vs-CZelBase64::Encode") ZEL_SIZES;
#undef ZEL_SIZES

}  // namespace

BENCHMARK_MAIN();
