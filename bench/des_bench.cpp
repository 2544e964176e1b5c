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

#include "ZelFamilies.h"
#include "support/PairedRounds.h"

namespace {

using CryptoPP::byte;
using zel::families::DesVariant;

// A linear congruential generator whose 32-bit wrap-around is intended; the same seed gives the
// same bytes. Bits 16 to 23 are used because the lowest bits of such a generator repeat after
// short periods. From a state of 1 the next is 1103527590, which shifted right by 16 is 16838, and
// its low byte is 198.
std::vector<char> Bytes(std::size_t n, unsigned seed) {
  std::vector<char> out(n);
  std::uint32_t x = seed * 2654435761u + 1u;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<char>(x >> 16);
  }
  return out;
}

// 24 bytes cover the longest key in use, that of DES_EDE3. The other ciphers read a prefix of it,
// 8 bytes for DES and 16 for DES_EDE2, through DefaultKeyLength. The static is built once, on
// first use.
const std::vector<char>& Key() {
  static const std::vector<char> key = Bytes(24, 7);
  return key;
}

// The floor's work for one call, into `out` (allocated once).
template <typename Cipher>
void FloorCall(const std::vector<char>& in, std::vector<byte>& out) {
  Cipher cipher;
  cipher.SetKey(reinterpret_cast<const byte*>(Key().data()), cipher.DefaultKeyLength());
  // The null second argument means that no block is XORed in, so this is plain block-by-block
  // work. The input must be a whole number of 8-byte blocks, and out must be at least as long as
  // in.
  cipher.AdvancedProcessBlocks(reinterpret_cast<const byte*>(in.data()), nullptr, out.data(), in.size(), 0);
  benchmark::DoNotOptimize(out.data());
  // Makes the compiler treat the output bytes as read, so the writes into out cannot be dropped.
  benchmark::ClobberMemory();
}

// Times the same steps as FloorCall in the library's own loop. The input and output buffers are
// made before the loop and stay out of the time.
template <typename Cipher>
void Floor(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<char> in = Bytes(n, 1);
  std::vector<byte> out(n);
  for (auto _ : state) {
    // Declared inside the loop so that each iteration pays for the key schedule.
    Cipher cipher;
    cipher.SetKey(reinterpret_cast<const byte*>(Key().data()), cipher.DefaultKeyLength());
    cipher.AdvancedProcessBlocks(reinterpret_cast<const byte*>(in.data()), nullptr, out.data(), n, 0);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

// The variant is a reference template parameter, so each instance is a plain function taking only
// the State, which is the form that Pair expects.
template <const DesVariant& variant>
void OursEncrypt(benchmark::State& state) {
  const auto n = static_cast<unsigned int>(state.range(0));
  const std::vector<char> in = Bytes(n, 1);
  for (auto _ : state) {
    char* out = nullptr;
    unsigned int length = 0, filler = 0;
    // SkipWithError does not leave the loop body, so the delete[] below still runs; on a null
    // pointer it does nothing.
    if (variant.cipher(in.data(), n, Key().data(), &out, length, filler) != RESULT_OK)
      state.SkipWithError("call failed");
    benchmark::DoNotOptimize(out);
    delete[] out;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}

template <const DesVariant& variant>
void OursDecrypt(benchmark::State& state) {
  const auto n = static_cast<unsigned int>(state.range(0));
  // The input is the same pseudo-random data as for encryption, not real ciphertext. A block
  // cipher can decipher any whole blocks, and the result is not compared with anything.
  const std::vector<char> in = Bytes(n, 1);
  for (auto _ : state) {
    char* out = nullptr;
    unsigned int length = 0;
    if (variant.invCipher(in.data(), n, 0, Key().data(), &out, length) != RESULT_OK) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(out);
    delete[] out;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}

// Cipher must be the Crypto++ object for the same algorithm and direction as variant, or the ratio
// compares different work. PairBoth supplies the matching types.
template <const DesVariant& variant, typename Cipher>
void PairedEncrypt(benchmark::State& state) {
  const auto n = static_cast<unsigned int>(state.range(0));
  const std::vector<char> in = Bytes(n, 1);
  // Only the floor writes here. Our side gets a new buffer from each call and releases it, so that
  // cost counts against it.
  std::vector<byte> out(n);
  zelbench::PairedRounds(
      state, n,
      [&] {
        char* result = nullptr;
        unsigned int length = 0, filler = 0;
        if (variant.cipher(in.data(), n, Key().data(), &result, length, filler) != RESULT_OK)
          state.SkipWithError("call failed");
        benchmark::DoNotOptimize(result);
        delete[] result;
      },
      [&] { FloorCall<Cipher>(in, out); });
}

// Works as PairedEncrypt does, but through invCipher and with a Decryption object as the floor.
template <const DesVariant& variant, typename Cipher>
void PairedDecrypt(benchmark::State& state) {
  const auto n = static_cast<unsigned int>(state.range(0));
  const std::vector<char> in = Bytes(n, 1);
  std::vector<byte> out(n);
  zelbench::PairedRounds(
      state, n,
      [&] {
        char* result = nullptr;
        unsigned int length = 0;
        if (variant.invCipher(in.data(), n, 0, Key().data(), &result, length) != RESULT_OK)
          state.SkipWithError("call failed");
        benchmark::DoNotOptimize(result);
        delete[] result;
      },
      [&] { FloorCall<Cipher>(in, out); });
}

// 1 KiB, 64 KiB and 16 MiB, all multiples of the 8-byte DES block, as the floor needs.
constexpr std::int64_t kSizes[] = {1 << 10, 64 << 10, 16 << 20};

// Each of ours right after its floor, at every size, then the two paired (the ratios).
void Pair(const std::string& name, void (*ours)(benchmark::State&), void (*floor)(benchmark::State&),
          void (*paired)(benchmark::State&)) {
  for (std::int64_t size : kSizes) {
    benchmark::RegisterBenchmark((name + "/CryptoPP").c_str(), floor)->Arg(size);
    benchmark::RegisterBenchmark((name + "/CZelDES").c_str(), ours)->Arg(size);
    auto* row = benchmark::RegisterBenchmark((std::string("Paired/") + name).c_str(), paired)->Arg(size);
    // The paired rows need manual time, since each round contains the work of both sides. The two
    // plain rows keep the library's own timing.
    row->UseManualTime()->Unit(benchmark::kMicrosecond);
    if (size >= (16 << 20)) row->Iterations(6);  // up to a second a call: six rounds
  }
}

// A variant's two directions, "DesEncrypt" then "DesDecrypt", against `Cipher`'s two objects.
template <const DesVariant& variant, typename Cipher>
void PairBoth() {
  // A std::string, so that the + below joins the texts.
  const std::string label = variant.label;
  Pair(label + "Encrypt", &OursEncrypt<variant>, &Floor<typename Cipher::Encryption>,
       &PairedEncrypt<variant, typename Cipher::Encryption>);
  Pair(label + "Decrypt", &OursDecrypt<variant>, &Floor<typename Cipher::Decryption>,
       &PairedDecrypt<variant, typename Cipher::Decryption>);
}

// The initialiser runs during static initialisation, so the benchmarks are registered before main
// starts.
const bool kRegistered = [] {
  PairBoth<zel::families::kDes, CryptoPP::DES>();
  PairBoth<zel::families::kDes2, CryptoPP::DES_EDE2>();
  PairBoth<zel::families::kDes3, CryptoPP::DES_EDE3>();
  return true;
}();

}  // namespace
