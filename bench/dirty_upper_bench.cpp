// The accelerated paths after a caller's AVX-512 (or AVX) code that returned without
// vzeroupper, as ISA-L's CRC does: each round runs the operation once after dirtying the
// upper ZMM/YMM halves and once after a vzeroupper (support/PairedRounds.h). ratio is clean
// time over dirty time: 1.0 is no slowdown, 0.5 half the speed. The Bare rows are Crypto++
// called directly, without our entry: they show what the dirty state costs on this
// processor. Run pinned: taskset -c 2 ./zel_dirty_upper_bench.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <cryptopp/sha.h>

#include <zelencrypt/CZelAES.h>
#include <zelencrypt/CZelAES128.h>
#include <zelencrypt/CZelCRC.h>
#include <zelencrypt/CZelHashEncrypt.h>

#include "platform/CpuFeatures.h"
#include "support/InputBytes.h"
#include "support/PairedRounds.h"

namespace {

using CryptoPP::byte;

constexpr std::size_t kLength = 1 << 20;
const char kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const byte kIv[16] = {};

const std::vector<char>& Input() {
  static const std::vector<char> bytes = zelbench::Bytes<char>(kLength, 1);
  return bytes;
}

// All ones into zmm0 (ymm0 without AVX-512), and no vzeroupper: plain asm, so the compiler
// adds none either.
__attribute__((noinline)) void DirtyUpperState() {
  if (zel::platform::Cpu().avx512) {
    __asm__ volatile("vpternlogd $0xff, %%zmm0, %%zmm0, %%zmm0" ::: "xmm0");
  } else if (zel::platform::Cpu().avx) {
    __asm__ volatile("vpcmpeqd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");
  }
}

__attribute__((noinline)) void CleanUpperState() {
  if (zel::platform::Cpu().avx) __asm__ volatile("vzeroupper" ::: "memory");
}

void Sha1() {
  unsigned char* digest = nullptr;
  CZelHashEncrypt::CalcSHA1(reinterpret_cast<const unsigned char*>(Input().data()), kLength, &digest);
  benchmark::DoNotOptimize(digest);
  delete[] digest;
}

void AesCbc() {
  char* out = nullptr;
  unsigned int length = 0, filler = 0;
  if (CZelAES::AesCBCCipher(Input().data(), kLength, AES_NO_PADDING, kKey, &out, length, filler) != RESULT_OK)
    std::abort();
  benchmark::DoNotOptimize(out);
  delete[] out;
}

void Aes128() {
  static CZelAES128* engine = CZelAES128::CreateInstance();
  static std::vector<unsigned char> data(Input().begin(), Input().end());
  unsigned char* out = nullptr;
  engine->Cipher(data.data(), static_cast<int>(kLength), reinterpret_cast<const unsigned char*>(kKey), 16, &out);
  benchmark::DoNotOptimize(out);
  delete[] out;
}

void Crc16() { benchmark::DoNotOptimize(CZelCRC::UpdateCRC16(0, Input().data(), kLength)); }

void BareCryptoppCbc() {
  static std::vector<byte> out(kLength);
  CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption mode(reinterpret_cast<const byte*>(kKey), 16, kIv);
  mode.ProcessData(out.data(), reinterpret_cast<const byte*>(Input().data()), kLength);
  benchmark::DoNotOptimize(out.data());
}

void BareCryptoppSha1() {
  byte digest[20];
  CryptoPP::SHA1().CalculateDigest(digest, reinterpret_cast<const byte*>(Input().data()), kLength);
  benchmark::DoNotOptimize(digest);
}

template <void (*operation)()>
void DirtyVsClean(benchmark::State& state) {
  if (!zel::platform::Cpu().avx) {
    state.SkipWithError("no AVX: there is no upper state to dirty");
    return;
  }
  zelbench::PairedRounds(
      state, kLength,
      [] {
        DirtyUpperState();
        operation();
      },
      [] {
        CleanUpperState();
        operation();
      });
}

}  // namespace

BENCHMARK_TEMPLATE(DirtyVsClean, Sha1)->Name("DirtyVsClean/CalcSHA1")->UseManualTime();
BENCHMARK_TEMPLATE(DirtyVsClean, AesCbc)->Name("DirtyVsClean/CZelAES-CBC")->UseManualTime();
BENCHMARK_TEMPLATE(DirtyVsClean, Aes128)->Name("DirtyVsClean/CZelAES128")->UseManualTime();
BENCHMARK_TEMPLATE(DirtyVsClean, Crc16)->Name("DirtyVsClean/CRC16")->UseManualTime();
BENCHMARK_TEMPLATE(DirtyVsClean, BareCryptoppCbc)->Name("DirtyVsClean/Bare-CryptoPP-CBC")->UseManualTime();
BENCHMARK_TEMPLATE(DirtyVsClean, BareCryptoppSha1)->Name("DirtyVsClean/Bare-CryptoPP-SHA1")->UseManualTime();

BENCHMARK_MAIN();
