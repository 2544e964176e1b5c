// Raw Base64 encode and decode: our AVX2 and portable paths side by side with OpenSSL's
// EVP_EncodeBlock/EVP_DecodeBlock (when found) and Crypto++'s Base64Encoder/Decoder.
// Throughput is counted in binary bytes in both directions, so the figures compare directly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

#include "encoding/Base64Codec.h"

#if ZEL_BENCH_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

using zel::base64::Path;
using ull = unsigned long long;

const std::size_t kSizes[] = {64, 1024, 64 * 1024, 16 * 1024 * 1024};

std::vector<char> Data(std::size_t n) {
  std::vector<char> d(n);
  std::uint32_t x = 0x9E3779B9u;
  for (auto& c : d) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return d;
}

std::string Text(const std::vector<char>& data) {
  std::string text;
  CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(data.data()), data.size(), true,
                         new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
  return text;
}

void EncodeZel(benchmark::State& state, Path path, std::size_t n) {
  const auto in = Data(n);
  std::vector<char> out((n + 2) / 3 * 4 + 1);
  ull length = 0;
  for (auto _ : state) {
    if (zel::base64::Encode(path, out.data(), in.data(), out.size(), n, &length) != RB_OK) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void DecodeZel(benchmark::State& state, Path path, std::size_t n) {
  const std::string text = Text(Data(n));
  std::vector<char> out(text.size() / 4 * 3);
  ull length = 0;
  for (auto _ : state) {
    if (zel::base64::Decode(path, out.data(), text.data(), out.size(), text.size(), &length) != RB_OK)
      state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void EncodeCryptopp(benchmark::State& state, std::size_t n) {
  const auto in = Data(n);
  std::vector<CryptoPP::byte> out((n + 2) / 3 * 4);
  for (auto _ : state) {
    CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(in.data()), n, true,
                           new CryptoPP::Base64Encoder(new CryptoPP::ArraySink(out.data(), out.size()), false));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void DecodeCryptopp(benchmark::State& state, std::size_t n) {
  const std::string text = Text(Data(n));
  std::vector<CryptoPP::byte> out(n);
  for (auto _ : state) {
    CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size(), true,
                           new CryptoPP::Base64Decoder(new CryptoPP::ArraySink(out.data(), out.size())));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

#if ZEL_BENCH_HAVE_OPENSSL
void EncodeOpenssl(benchmark::State& state, std::size_t n) {
  const auto in = Data(n);
  std::vector<unsigned char> out((n + 2) / 3 * 4 + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(n)));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void DecodeOpenssl(benchmark::State& state, std::size_t n) {
  const std::string text = Text(Data(n));
  std::vector<unsigned char> out(text.size() / 4 * 3);
  for (auto _ : state) {
    if (EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size())) < 0)
      state.SkipWithError("failed");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
#endif

void Register() {
  for (std::size_t n : kSizes) {
    const std::string size = std::to_string(n);
    if (zel::base64::Avx2Supported())
      benchmark::RegisterBenchmark(("Encode/zel_avx2/" + size).c_str(), EncodeZel, Path::kAvx2, n);
    benchmark::RegisterBenchmark(("Encode/zel_portable/" + size).c_str(), EncodeZel, Path::kPortable, n);
#if ZEL_BENCH_HAVE_OPENSSL
    benchmark::RegisterBenchmark(("Encode/openssl/" + size).c_str(), EncodeOpenssl, n);
#endif
    benchmark::RegisterBenchmark(("Encode/cryptopp/" + size).c_str(), EncodeCryptopp, n);
  }
  for (std::size_t n : kSizes) {
    const std::string size = std::to_string(n);
    if (zel::base64::Avx2Supported())
      benchmark::RegisterBenchmark(("Decode/zel_avx2/" + size).c_str(), DecodeZel, Path::kAvx2, n);
    benchmark::RegisterBenchmark(("Decode/zel_portable/" + size).c_str(), DecodeZel, Path::kPortable, n);
#if ZEL_BENCH_HAVE_OPENSSL
    benchmark::RegisterBenchmark(("Decode/openssl/" + size).c_str(), DecodeOpenssl, n);
#endif
    benchmark::RegisterBenchmark(("Decode/cryptopp/" + size).c_str(), DecodeCryptopp, n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
