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
#include "support/InputBytes.h"
#include "support/PairedRounds.h"

namespace {

using CryptoPP::byte;
using zel::families::DesVariant;

const std::vector<char>& Key() {
  static const std::vector<char> key = zelbench::Bytes<char>(24, 7);
  return key;
}

// One call of ours, the output released as a caller would.
template <const DesVariant& variant>
void EncryptCall(benchmark::State& state, const std::vector<char>& in) {
  char* out = nullptr;
  unsigned int length = 0, filler = 0;
  if (variant.cipher(in.data(), static_cast<unsigned int>(in.size()), Key().data(), &out, length, filler) != RESULT_OK)
    state.SkipWithError("call failed");
  benchmark::DoNotOptimize(out);
  delete[] out;
}

template <const DesVariant& variant>
void DecryptCall(benchmark::State& state, const std::vector<char>& in) {
  char* out = nullptr;
  unsigned int length = 0;
  if (variant.invCipher(in.data(), static_cast<unsigned int>(in.size()), 0, Key().data(), &out, length) != RESULT_OK)
    state.SkipWithError("call failed");
  benchmark::DoNotOptimize(out);
  delete[] out;
}

using OursCall = void (*)(benchmark::State&, const std::vector<char>&);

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

template <typename Cipher>
void Floor(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<char> in = zelbench::Bytes<char>(n, 1);
  std::vector<byte> out(n);
  zelbench::RunAlone(state, n, [&] { FloorCall<Cipher>(in, out); });
}

template <OursCall ours>
void Ours(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<char> in = zelbench::Bytes<char>(n, 1);
  zelbench::RunAlone(state, n, [&] { ours(state, in); });
}

template <OursCall ours, typename Cipher>
void Paired(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<char> in = zelbench::Bytes<char>(n, 1);
  std::vector<byte> out(n);
  zelbench::PairedRounds(
      state, n, [&] { ours(state, in); }, [&] { FloorCall<Cipher>(in, out); });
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
  const std::string label = variant.label;
  using Encryption = typename Cipher::Encryption;
  using Decryption = typename Cipher::Decryption;
  Pair(label + "Encrypt", &Ours<EncryptCall<variant>>, &Floor<Encryption>, &Paired<EncryptCall<variant>, Encryption>);
  Pair(label + "Decrypt", &Ours<DecryptCall<variant>>, &Floor<Decryption>, &Paired<DecryptCall<variant>, Decryption>);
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
