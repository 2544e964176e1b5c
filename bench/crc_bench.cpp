// CalcCRC16 (the widest carry-less-multiply path the CPU has), each path by name, the
// portable slicing path, a 256-entry table byte at a time, and ISA-L's crc16_t10dif (when
// found; the same folding technique, another polynomial) at 64 B, 1 KiB, 64 KiB and 16 MiB.
// The Paired cases alternate two functions round by round (support/PairedRounds.h) and report
// the median of the per-round speed ratios with min..max; run them pinned (taskset -c N).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#if defined(ZEL_BENCH_HAVE_ISAL)
#include <isa-l/crc.h>
#endif

#include <zelencrypt/CZelCRC.h>

#include "digest/Crc16.h"
#include "support/InputBytes.h"
#include "support/PairedRounds.h"

namespace {

// The classic one-table CRC: one look-up per byte, each waiting for the previous one.
const std::array<std::uint16_t, 256>& ByteTable() {
  static const std::array<std::uint16_t, 256> table = [] {
    std::array<std::uint16_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
      unsigned crc = v << 8;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
      t[v] = static_cast<std::uint16_t>(crc);
    }
    return t;
  }();
  return table;
}

std::uint16_t ByteTableCrc(const unsigned char* p, std::size_t n) {
  const auto& t = ByteTable();
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) crc = static_cast<std::uint16_t>((crc << 8) ^ t[(crc >> 8) ^ p[i]]);
  return crc;
}

template <typename Body>
void Run(benchmark::State& state, Body body) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const unsigned char* data = zelbench::SharedInput().data();
  zelbench::RunAlone(state, length, [&] { benchmark::DoNotOptimize(body(data, length)); });
}

void ZelCRC16(benchmark::State& state) {
  Run(state, [](const unsigned char* p, std::size_t n) {
    return CZelCRC::CalcCRC16(reinterpret_cast<const char*>(p), 0, static_cast<unsigned>(n));
  });
}

void ZelCRC16Portable(benchmark::State& state) {
  Run(state, [](const unsigned char* p, std::size_t n) { return zel::digest::Crc16Portable(0, p, n); });
}

void ByteTableCRC16(benchmark::State& state) { Run(state, ByteTableCrc); }

#if defined(ZEL_BENCH_HAVE_ISAL)
void IsalCrc16T10dif(benchmark::State& state) {
  Run(state, [](const unsigned char* p, std::size_t n) { return crc16_t10dif(0, p, n); });
}
#endif

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(1024)->Arg(64 << 10)->Arg(16 << 20); }

// Each path by name at the short lengths where the choice between them matters.
void ZelCRC16Path(benchmark::State& state, zel::digest::Crc16Path path) {
  Run(state, [path](const unsigned char* p, std::size_t n) { return zel::digest::Crc16On(path, 0, p, n); });
}

void ShortSizes(benchmark::internal::Benchmark* b) {
  for (long n : {1, 8, 15, 16, 31, 32, 48, 63, 64, 100, 128, 192, 255, 256, 512, 1024}) b->Arg(n);
}

using CrcFn = std::uint16_t (*)(const unsigned char*, std::size_t);

std::uint16_t ZelEntry(const unsigned char* p, std::size_t n) {
  return CZelCRC::CalcCRC16(reinterpret_cast<const char*>(p), 0, static_cast<unsigned>(n));
}
std::uint16_t ZelPclmul(const unsigned char* p, std::size_t n) { return zel::digest::Crc16Clmul(0, p, n); }
std::uint16_t ZelVpclmul512(const unsigned char* p, std::size_t n) { return zel::digest::Crc16Vpclmul512(0, p, n); }
std::uint16_t ZelVpclmul256(const unsigned char* p, std::size_t n) { return zel::digest::Crc16Vpclmul256(0, p, n); }
#if defined(ZEL_BENCH_HAVE_ISAL)
std::uint16_t IsalEntry(const unsigned char* p, std::size_t n) { return crc16_t10dif(0, p, n); }
#endif

// Ours and a reference, 4 MiB of calls a turn (a few hundred microseconds); the counter
// ratio is reference time over our time (above 1 we are faster), with ratio_min..ratio_max.
void Paired(benchmark::State& state, CrcFn ours, CrcFn reference) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const unsigned char* data = zelbench::SharedInput().data();
  auto contender = [&](const char* name, CrcFn fn) {
    return zelbench::MakeContender(name, [fn, data, length] { benchmark::DoNotOptimize(fn(data, length)); });
  };
  const zelbench::RoundTimes times =
      zelbench::RunRounds(state, {contender("ours", ours), contender("reference", reference)}, length,
                          zelbench::Turn::Calls(std::max<std::size_t>(1, (4u << 20) / length)));
  zelbench::SetSpread(state, "ratio", times.Ratios(1, 0));
}

void RegisterPaired() {
  using zel::digest::Crc16Path;
  using zel::digest::Crc16PathSupported;
  auto add = [](const std::string& name, CrcFn ours, CrcFn reference, void (*sizes)(benchmark::internal::Benchmark*)) {
    benchmark::RegisterBenchmark(name.c_str(), Paired, ours, reference)->Apply(sizes)->UseManualTime()->MinTime(0.5);
  };
#if defined(ZEL_BENCH_HAVE_ISAL)
  add("Paired/CalcCRC16_vs_isal_crc16_t10dif", ZelEntry, IsalEntry, Sizes);
  // What a CPU without VPCLMULQDQ runs.
  if (Crc16PathSupported(Crc16Path::kClmul)) add("Paired/pclmulqdq_vs_isal_crc16_t10dif", ZelPclmul, IsalEntry, Sizes);
#endif
  // Where a wide path could lose to the 128-bit one: short inputs.
  if (Crc16PathSupported(Crc16Path::kVpclmul512))
    add("Paired/vpclmulqdq_avx512_vs_pclmulqdq", ZelVpclmul512, ZelPclmul, ShortSizes);
  if (Crc16PathSupported(Crc16Path::kVpclmul256))
    add("Paired/vpclmulqdq_avx2_vs_pclmulqdq", ZelVpclmul256, ZelPclmul, ShortSizes);
  for (Crc16Path path : zel::digest::kCrc16Paths)
    if (Crc16PathSupported(path))
      benchmark::RegisterBenchmark((std::string("Path/") + zel::digest::Crc16PathName(path)).c_str(), ZelCRC16Path,
                                   path)
          ->Apply(ShortSizes);
}

const int kRegistered = (RegisterPaired(), 0);

}  // namespace

BENCHMARK(ZelCRC16)->Apply(Sizes);
#if defined(ZEL_BENCH_HAVE_ISAL)
BENCHMARK(IsalCrc16T10dif)->Apply(Sizes);
#endif
BENCHMARK(ZelCRC16Portable)->Apply(Sizes);
BENCHMARK(ByteTableCRC16)->Apply(Sizes);

BENCHMARK_MAIN();
