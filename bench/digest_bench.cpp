// CalcMD5 / CalcSHA1 side by side with OpenSSL (when found) and Crypto++ at 64 B, 1 KiB,
// 64 KiB and 16 MiB. The "portable" rows force the plain C++ SHA-1 transform.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>
#include <cryptopp/sha.h>

#if defined(ZEL_BENCH_HAVE_OPENSSL)
#define OPENSSL_SUPPRESS_DEPRECATED  // MD5() and SHA1() are deprecated in OpenSSL 3, still the plain one-shot calls
#include <openssl/md5.h>
#include <openssl/sha.h>
#endif

#include <zelencrypt/CZelHashEncrypt.h>

#include "digest/Md5.h"
#include "digest/Sha1.h"

namespace {

const std::vector<unsigned char>& Input() {
  static const std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> b(16u << 20);
    std::uint32_t x = 12345;
    for (auto& v : b) v = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 16);
    return b;
  }();
  return bytes;
}

template <typename Body>
void Run(benchmark::State& state, Body body) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const unsigned char* data = Input().data();
  for (auto _ : state) body(data, length);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(length));
}

void ZelMD5(benchmark::State& state) {
  Run(state, [](const unsigned char* p, std::size_t n) {
    unsigned char* digest = nullptr;
    CZelHashEncrypt::CalcMD5(p, static_cast<unsigned>(n), &digest);
    benchmark::DoNotOptimize(digest[0]);
    delete[] digest;
  });
}

void ZelSHA1(benchmark::State& state) {
  Run(state, [](const unsigned char* p, std::size_t n) {
    unsigned char* digest = nullptr;
    CZelHashEncrypt::CalcSHA1(p, static_cast<unsigned>(n), &digest);
    benchmark::DoNotOptimize(digest[0]);
    delete[] digest;
  });
}

void ZelSHA1Portable(benchmark::State& state) {
  Run(state, [](const unsigned char* p, std::size_t n) {
    unsigned char digest[20];
    zel::digest::Sha1(p, n, digest, zel::digest::Path::kPortable);
    benchmark::DoNotOptimize(digest);
  });
}

void CryptoppMD5(benchmark::State& state) {
  Run(state, [](const unsigned char* p, std::size_t n) {
    unsigned char digest[16];
    CryptoPP::Weak1::MD5().CalculateDigest(digest, p, n);
    benchmark::DoNotOptimize(digest);
  });
}

void CryptoppSHA1(benchmark::State& state) {
  Run(state, [](const unsigned char* p, std::size_t n) {
    unsigned char digest[20];
    CryptoPP::SHA1().CalculateDigest(digest, p, n);
    benchmark::DoNotOptimize(digest);
  });
}

#if defined(ZEL_BENCH_HAVE_OPENSSL)
void OpenSslMD5(benchmark::State& state) {
  Run(state, [](const unsigned char* p, std::size_t n) {
    unsigned char digest[16];
    MD5(p, n, digest);
    benchmark::DoNotOptimize(digest);
  });
}

void OpenSslSHA1(benchmark::State& state) {
  Run(state, [](const unsigned char* p, std::size_t n) {
    unsigned char digest[20];
    SHA1(p, n, digest);
    benchmark::DoNotOptimize(digest);
  });
}
#endif

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(1024)->Arg(64 << 10)->Arg(16 << 20); }

}  // namespace

// Interleaved per algorithm so that each comparison runs back to back.
BENCHMARK(ZelMD5)->Apply(Sizes);
#if defined(ZEL_BENCH_HAVE_OPENSSL)
BENCHMARK(OpenSslMD5)->Apply(Sizes);
#endif
BENCHMARK(CryptoppMD5)->Apply(Sizes);
BENCHMARK(ZelSHA1)->Apply(Sizes);
BENCHMARK(ZelSHA1Portable)->Apply(Sizes);
#if defined(ZEL_BENCH_HAVE_OPENSSL)
BENCHMARK(OpenSslSHA1)->Apply(Sizes);
#endif
BENCHMARK(CryptoppSHA1)->Apply(Sizes);

BENCHMARK_MAIN();
