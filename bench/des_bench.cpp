// CZelDES against the bare Crypto++ cipher objects, side by side: the floor is one keyed
// object run over the whole buffer with AdvancedProcessBlocks into a ready output buffer,
// keyed anew per call as every CZelDES call is. The Paired rows run ours and the floor in
// alternating rounds (support/PairedRounds.h): run pinned, e.g. taskset -c 2 ./zel_des_bench.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <cryptopp/des.h>

#include <zelencrypt/CZelDES.h>

#include "support/PairedRounds.h"

namespace {

using CryptoPP::byte;

std::vector<char> Bytes(std::size_t n, unsigned seed) {
  std::vector<char> out(n);
  std::uint32_t x = seed * 2654435761u + 1u;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<char>(x >> 16);
  }
  return out;
}

const std::vector<char>& Key() {
  static const std::vector<char> key = Bytes(24, 7);
  return key;
}

// The floor's work for one call, into `out` (allocated once).
template <typename Cipher>
void FloorCall(const std::vector<char>& in, std::vector<byte>& out) {
  Cipher cipher;
  cipher.SetKey(reinterpret_cast<const byte*>(Key().data()), cipher.DefaultKeyLength());
  cipher.AdvancedProcessBlocks(reinterpret_cast<const byte*>(in.data()), nullptr, out.data(), in.size(), 0);
  benchmark::DoNotOptimize(out.data());
  benchmark::ClobberMemory();
}

template <typename Cipher>
void Floor(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<char> in = Bytes(n, 1);
  std::vector<byte> out(n);
  for (auto _ : state) {
    Cipher cipher;
    cipher.SetKey(reinterpret_cast<const byte*>(Key().data()), cipher.DefaultKeyLength());
    cipher.AdvancedProcessBlocks(reinterpret_cast<const byte*>(in.data()), nullptr, out.data(), n, 0);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

using CipherFn = int (*)(const char*, unsigned int, const char*, char**, unsigned int&, unsigned int&);
using InvCipherFn = int (*)(const char*, unsigned int, unsigned int, const char*, char**, unsigned int&);

template <CipherFn Op>
void OursEncrypt(benchmark::State& state) {
  const auto n = static_cast<unsigned int>(state.range(0));
  const std::vector<char> in = Bytes(n, 1);
  for (auto _ : state) {
    char* out = nullptr;
    unsigned int length = 0, filler = 0;
    if (Op(in.data(), n, Key().data(), &out, length, filler) != RESULT_OK) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(out);
    delete[] out;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}

template <InvCipherFn Op>
void OursDecrypt(benchmark::State& state) {
  const auto n = static_cast<unsigned int>(state.range(0));
  const std::vector<char> in = Bytes(n, 1);
  for (auto _ : state) {
    char* out = nullptr;
    unsigned int length = 0;
    if (Op(in.data(), n, 0, Key().data(), &out, length) != RESULT_OK) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(out);
    delete[] out;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}

template <CipherFn Op, typename Cipher>
void PairedEncrypt(benchmark::State& state) {
  const auto n = static_cast<unsigned int>(state.range(0));
  const std::vector<char> in = Bytes(n, 1);
  std::vector<byte> out(n);
  zelbench::PairedRounds(
      state, n,
      [&] {
        char* result = nullptr;
        unsigned int length = 0, filler = 0;
        if (Op(in.data(), n, Key().data(), &result, length, filler) != RESULT_OK) state.SkipWithError("call failed");
        benchmark::DoNotOptimize(result);
        delete[] result;
      },
      [&] { FloorCall<Cipher>(in, out); });
}

template <InvCipherFn Op, typename Cipher>
void PairedDecrypt(benchmark::State& state) {
  const auto n = static_cast<unsigned int>(state.range(0));
  const std::vector<char> in = Bytes(n, 1);
  std::vector<byte> out(n);
  zelbench::PairedRounds(
      state, n,
      [&] {
        char* result = nullptr;
        unsigned int length = 0;
        if (Op(in.data(), n, 0, Key().data(), &result, length) != RESULT_OK) state.SkipWithError("call failed");
        benchmark::DoNotOptimize(result);
        delete[] result;
      },
      [&] { FloorCall<Cipher>(in, out); });
}

constexpr std::int64_t kSizes[] = {1 << 10, 64 << 10, 16 << 20};

// Each of ours right after its floor, at every size, then the two paired (the ratios).
void Pair(const char* name, void (*ours)(benchmark::State&), void (*floor)(benchmark::State&),
          void (*paired)(benchmark::State&)) {
  for (std::int64_t size : kSizes) {
    benchmark::RegisterBenchmark((std::string(name) + "/CryptoPP").c_str(), floor)->Arg(size);
    benchmark::RegisterBenchmark((std::string(name) + "/CZelDES").c_str(), ours)->Arg(size);
    auto* row = benchmark::RegisterBenchmark((std::string("Paired/") + name).c_str(), paired)->Arg(size);
    row->UseManualTime()->Unit(benchmark::kMicrosecond);
    if (size >= (16 << 20)) row->Iterations(6);  // up to a second a call: six rounds
  }
}

const bool kRegistered = [] {
  Pair("DesEncrypt", &OursEncrypt<&CZelDES::DesCipher>, &Floor<CryptoPP::DES::Encryption>,
       &PairedEncrypt<&CZelDES::DesCipher, CryptoPP::DES::Encryption>);
  Pair("DesDecrypt", &OursDecrypt<&CZelDES::DesInvCipher>, &Floor<CryptoPP::DES::Decryption>,
       &PairedDecrypt<&CZelDES::DesInvCipher, CryptoPP::DES::Decryption>);
  Pair("Des2Encrypt", &OursEncrypt<&CZelDES::Des2Cipher>, &Floor<CryptoPP::DES_EDE2::Encryption>,
       &PairedEncrypt<&CZelDES::Des2Cipher, CryptoPP::DES_EDE2::Encryption>);
  Pair("Des2Decrypt", &OursDecrypt<&CZelDES::Des2InvCipher>, &Floor<CryptoPP::DES_EDE2::Decryption>,
       &PairedDecrypt<&CZelDES::Des2InvCipher, CryptoPP::DES_EDE2::Decryption>);
  Pair("Des3Encrypt", &OursEncrypt<&CZelDES::Des3Cipher>, &Floor<CryptoPP::DES_EDE3::Encryption>,
       &PairedEncrypt<&CZelDES::Des3Cipher, CryptoPP::DES_EDE3::Encryption>);
  Pair("Des3Decrypt", &OursDecrypt<&CZelDES::Des3InvCipher>, &Floor<CryptoPP::DES_EDE3::Decryption>,
       &PairedDecrypt<&CZelDES::Des3InvCipher, CryptoPP::DES_EDE3::Decryption>);
  return true;
}();

}  // namespace
