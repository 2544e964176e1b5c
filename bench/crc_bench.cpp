// CalcCRC16 (PCLMULQDQ path where the CPU has it), the portable slicing path, a 256-entry
// table byte at a time, and ISA-L's crc16_t10dif (when found; the same folding technique,
// another polynomial) at 64 B, 1 KiB, 64 KiB and 16 MiB.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#if defined(ZEL_BENCH_HAVE_ISAL)
#include <isa-l/crc.h>
#endif

#include <zelencrypt/CZelCRC.h>

#include "digest/Crc16.h"

namespace {

const std::vector<unsigned char>& Input() {
  static const std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> b(16u << 20);
    std::uint32_t x = 777;
    for (auto& v : b) v = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 16);
    return b;
  }();
  return bytes;
}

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
  const unsigned char* data = Input().data();
  for (auto _ : state) benchmark::DoNotOptimize(body(data, length));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(length));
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

}  // namespace

BENCHMARK(ZelCRC16)->Apply(Sizes);
#if defined(ZEL_BENCH_HAVE_ISAL)
BENCHMARK(IsalCrc16T10dif)->Apply(Sizes);
#endif
BENCHMARK(ZelCRC16Portable)->Apply(Sizes);
BENCHMARK(ByteTableCRC16)->Apply(Sizes);

BENCHMARK_MAIN();
