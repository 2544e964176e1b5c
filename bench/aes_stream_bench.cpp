// CZelAESStream in ECB, CBC, CFB-128 and OFB, both directions, against OpenSSL's EVP in the
// same mode and direction: a fresh key per message (CreateInstance, one Update into a reused
// output buffer, Final, FreeInstance, no padding; OpenSSL re-initialised with
// EVP_CipherInit_ex, padding off), 64 B to 256 MiB, on each engine (forced with
// OverrideEngine; a missing one is skipped by name).
// Rows are paired rounds (support/PairedRounds.h): ratio = OpenSSL time / ours.
//
// The serial modes (CBC and CFB encryption, OFB) run the AES-NI loop on every instruction
// engine, so they are measured on aesni (and portable) only; their rows add cycles per block,
// from the core clock measured by a dependent chain of adds, with the latency bound of ten
// dependent AES rounds (the clock/ rows give the aesenc latency).
//
// cbc_pieces: 256 MiB of CBC encryption in 1 MiB pieces into one reused 1 MiB buffer, one
// instance (one EVP context) for the whole message.
//
// taskset -c 13 build/dev/bench/zel_aes_stream_bench
#include <benchmark/benchmark.h>

#include <immintrin.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zelencrypt/CZelAESStream.h>

#include "cipher/Aes128Dispatch.h"
#include "cipher/AesPipeline.h"
#include "support/InputBytes.h"
#include "support/PairedRounds.h"
#include "zel_deployment_settings.h"

namespace {

using zel::aes::Mode;
using zel::aes128::Engine;
using Buffer = std::vector<std::uint8_t>;

constexpr std::size_t kMiB = 1024 * 1024;
const std::size_t kSizes[] = {64, 1024, 16 * 1024, kMiB, 16 * kMiB, 256 * kMiB};

struct EngineCase {
  const char* name;
  Engine engine;
};
const EngineCase kEngines[] = {{"vaes512", Engine::kVaes512},
                               {"vaes256", Engine::kVaes256},
                               {"aesni", Engine::kAesNi},
                               {"portable", Engine::kPortable}};

struct ModeCase {
  const char* name;
  Mode mode;
  bool encrypting;
  bool serial;
};
const ModeCase kModes[] = {
    {"ecb_encrypt", Mode::kECB, true, false}, {"ecb_decrypt", Mode::kECB, false, false},
    {"cbc_encrypt", Mode::kCBC, true, true},  {"cbc_decrypt", Mode::kCBC, false, false},
    {"cfb_encrypt", Mode::kCFB, true, true},  {"cfb_decrypt", Mode::kCFB, false, false},
    {"ofb_encrypt", Mode::kOFB, true, true},  {"ofb_decrypt", Mode::kOFB, false, true},
};

const EVP_CIPHER* EvpOf(Mode mode) {
  switch (mode) {
    case Mode::kECB:
      return EVP_aes_128_ecb();
    case Mode::kCBC:
      return EVP_aes_128_cbc();
    case Mode::kCFB:
      return EVP_aes_128_cfb128();
    case Mode::kOFB:
      return EVP_aes_128_ofb();
  }
  return nullptr;
}

Buffer RandomBuffer(std::size_t n, unsigned seed) { return zelbench::Bytes<std::uint8_t>(n, seed); }

// A new key for every message, the same sequence on both sides.
struct KeySequence {
  KeySequence() { std::memcpy(key, zel::settings::kDefaultAesKey, 16); }
  std::uint8_t key[16];
  std::uint64_t count = 0;
  const std::uint8_t* Next() {
    ++count;
    std::memcpy(key, &count, sizeof count);
    return key;
  }
};

// The core clock, from a dependent chain of adds (one per cycle).
double CoreHz() {
  static const double hz = [] {
    constexpr std::uint64_t kIterations = 100'000'000;
    std::uint64_t x = 0;
    const double t0 = zelbench::ThreadSeconds();
    for (std::uint64_t i = 0; i < kIterations; ++i) {
      __asm__ volatile(
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
          : "+r"(x));
    }
    const double t1 = zelbench::ThreadSeconds();
    benchmark::DoNotOptimize(x);
    return 10.0 * static_cast<double>(kIterations) / (t1 - t0);
  }();
  return hz;
}

// Cycles of one aesenc on a dependent chain.
__attribute__((target("aes,sse4.1"))) double AesencLatency() {
  constexpr int kRounds = 50'000'000;
  __m128i x = _mm_set1_epi32(1);
  const __m128i k = _mm_set1_epi32(7);
  const double t0 = zelbench::ThreadSeconds();
  for (int i = 0; i < kRounds; i += 10) {
#pragma GCC unroll 10
    for (int j = 0; j < 10; ++j) x = _mm_aesenc_si128(x, k);
  }
  const double t1 = zelbench::ThreadSeconds();
  benchmark::DoNotOptimize(x);
  return (t1 - t0) * CoreHz() / kRounds;
}

void Clock(benchmark::State& state) {
  double latency = 0;
  for (auto _ : state) latency = AesencLatency();
  state.counters["core_GHz"] = CoreHz() / 1e9;
  state.counters["aesenc_latency_cycles"] = latency;
  state.counters["serial_bound_cycles_per_block"] = 10 * latency;
}

AESMode StreamModeOf(Mode mode) {
  switch (mode) {
    case Mode::kECB:
      return AES_MODE_ECB;
    case Mode::kCBC:
      return AES_MODE_CBC;
    case Mode::kCFB:
      return AES_MODE_CFB;
    case Mode::kOFB:
      return AES_MODE_OFB;
  }
  return AES_MODE_ECB;
}

// One message of ours through the public stream: instance made with a fresh key, one
// Update, Final, instance freed (on the engine forced with OverrideEngine). `out` holds
// n + 16 bytes, the most an Update may write.
struct Ours {
  const ModeCase& m;
  KeySequence keys;
  bool operator()(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    CZelAESStream* stream = nullptr;
    if (CZelAESStream::CreateInstance(m.encrypting ? CIPHER_ENCRYPT : CIPHER_DECRYPT, StreamModeOf(m.mode),
                                      AES_NO_PADDING, reinterpret_cast<const char*>(keys.Next()), 0,
                                      &stream) != RESULT_OK) {
      return false;
    }
    std::size_t written = 0, last = 0, filler = 0;
    char* const o = reinterpret_cast<char*>(out);
    const bool ok = stream->Update(reinterpret_cast<const char*>(in), n, o, n + 16, written) == RESULT_OK &&
                    stream->Final(o + written, n + 16 - written, last, filler) == RESULT_OK && written + last == n;
    CZelAESStream::FreeInstance(&stream);
    return ok;
  }
};

// Forces an engine for the stream's instances while a row runs.
class ForcedEngine {
 public:
  explicit ForcedEngine(Engine engine) : ok_(zel::aes128::OverrideEngine(engine)) {}
  ~ForcedEngine() { zel::aes128::ClearEngineOverride(); }
  ForcedEngine(const ForcedEngine&) = delete;
  ForcedEngine& operator=(const ForcedEngine&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// One message of OpenSSL's, likewise: the context re-initialised with a fresh key.
struct Openssl {
  Openssl(const ModeCase& m) : m(m), ctx(EVP_CIPHER_CTX_new()) {}
  ~Openssl() { EVP_CIPHER_CTX_free(ctx); }
  Openssl(const Openssl&) = delete;
  Openssl& operator=(const Openssl&) = delete;
  const ModeCase& m;
  EVP_CIPHER_CTX* ctx;
  KeySequence keys;
  bool operator()(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    int produced = 0, last = 0;
    return EVP_CipherInit_ex(ctx, EvpOf(m.mode), nullptr, keys.Next(), zel::settings::kAesIv, m.encrypting ? 1 : 0) ==
               1 &&
           EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
           EVP_CipherUpdate(ctx, out, &produced, in, static_cast<int>(n)) == 1 &&
           EVP_CipherFinal_ex(ctx, out + produced, &last) == 1 && static_cast<std::size_t>(produced + last) == n;
  }
};

void CyclesPerBlock(benchmark::State& state, std::size_t n) {
  const double blocksPerSecondOurs = state.counters["ours_Bps"] / 16,
               blocksPerSecondRef = state.counters["ref_Bps"] / 16;
  if (blocksPerSecondOurs <= 0 || blocksPerSecondRef <= 0 || n < 16) return;
  state.counters["ours_cycles_per_block"] = CoreHz() / blocksPerSecondOurs;
  state.counters["ref_cycles_per_block"] = CoreHz() / blocksPerSecondRef;
}

void Message(benchmark::State& state, const EngineCase& e, const ModeCase& m, std::size_t n) {
  if (!zel::aes128::EngineAvailable(e.engine)) {
    state.SkipWithError((std::string(e.name) + ": not available on this processor or in this build").c_str());
    return;
  }
  ForcedEngine forced(e.engine);
  if (!forced.ok()) {
    state.SkipWithError((std::string(e.name) + ": the engine could not be forced").c_str());
    return;
  }
  const Buffer in = RandomBuffer(n, 5);
  Buffer out(n + 16);
  Ours ours{m, {}};
  Openssl reference(m);
  {
    // Both sides agree on the first message before anything is timed.
    Buffer a(n + 16), b(n + 16);
    Ours check{m, {}};
    Openssl checkRef(m);
    if (!check(in.data(), a.data(), n) || !checkRef(in.data(), b.data(), n) || a != b) {
      state.SkipWithError("ours and OpenSSL differ");
      return;
    }
  }
  zelbench::PairedRounds(
      state, n,
      [&] {
        ours(in.data(), out.data(), n);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      },
      [&] {
        reference(in.data(), out.data(), n);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      });
  if (m.serial) CyclesPerBlock(state, n);
}

// 256 MiB of CBC encryption through one instance in 1 MiB pieces, into one 1 MiB buffer.
void CbcPieces(benchmark::State& state, const EngineCase& e) {
  if (!zel::aes128::EngineAvailable(e.engine)) {
    state.SkipWithError((std::string(e.name) + ": not available on this processor or in this build").c_str());
    return;
  }
  constexpr std::size_t kTotal = 256 * kMiB, kPiece = kMiB;
  const Buffer in = RandomBuffer(kTotal, 6);
  Buffer out(kPiece + 16);  // the stream may ask for a block more than the piece
  const std::uint8_t* key = zel::settings::kDefaultAesKey;
  ForcedEngine forced(e.engine);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  {
    // Both sides give the same 256 MiB, piece by piece, before anything is timed.
    Buffer ours, theirs;
    CZelAESStream* stream = nullptr;
    bool ok = CZelAESStream::CreateInstance(CIPHER_ENCRYPT, AES_MODE_CBC, AES_NO_PADDING,
                                            reinterpret_cast<const char*>(key), 0, &stream) == RESULT_OK;
    int produced = 0;
    ok = ok && EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, zel::settings::kAesIv) == 1 &&
         EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
    for (std::size_t at = 0; ok && at < kTotal; at += kPiece) {
      std::size_t written = 0;
      ok = stream->Update(reinterpret_cast<const char*>(in.data()) + at, kPiece, reinterpret_cast<char*>(out.data()),
                          kPiece + 16, written) == RESULT_OK;
      ours.insert(ours.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
      ok = ok && EVP_EncryptUpdate(ctx, out.data(), &produced, in.data() + at, static_cast<int>(kPiece)) == 1;
      theirs.insert(theirs.end(), out.begin(), out.begin() + produced);
    }
    std::size_t written = 0, filler = 0;
    ok = ok && stream->Final(reinterpret_cast<char*>(out.data()), kPiece + 16, written, filler) == RESULT_OK;
    ours.insert(ours.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
    CZelAESStream::FreeInstance(&stream);
    if (!ok || ours != theirs) {
      EVP_CIPHER_CTX_free(ctx);
      state.SkipWithError("ours and OpenSSL differ");
      return;
    }
  }
  zelbench::PairedRounds(
      state, kTotal,
      [&] {
        CZelAESStream* stream = nullptr;
        if (CZelAESStream::CreateInstance(CIPHER_ENCRYPT, AES_MODE_CBC, AES_NO_PADDING,
                                          reinterpret_cast<const char*>(key), 0, &stream) != RESULT_OK) {
          return;
        }
        std::size_t written = 0, filler = 0;
        char* const o = reinterpret_cast<char*>(out.data());
        for (std::size_t at = 0; at < kTotal; at += kPiece) {
          (void)stream->Update(reinterpret_cast<const char*>(in.data()) + at, kPiece, o, kPiece + 16, written);
          benchmark::DoNotOptimize(out.data());
          benchmark::ClobberMemory();
        }
        (void)stream->Final(o, kPiece + 16, written, filler);
        CZelAESStream::FreeInstance(&stream);
      },
      [&] {
        int produced = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, zel::settings::kAesIv);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        for (std::size_t at = 0; at < kTotal; at += kPiece) {
          EVP_EncryptUpdate(ctx, out.data(), &produced, in.data() + at, static_cast<int>(kPiece));
          benchmark::DoNotOptimize(out.data());
          benchmark::ClobberMemory();
        }
        EVP_EncryptFinal_ex(ctx, out.data(), &produced);
      });
  EVP_CIPHER_CTX_free(ctx);
  CyclesPerBlock(state, kTotal);
}

std::string SizeName(std::size_t n) {
  if (n >= kMiB) return std::to_string(n / kMiB) + "MiB";
  if (n >= 1024) return std::to_string(n / 1024) + "KiB";
  return std::to_string(n) + "B";
}

int Rounds(std::size_t n) {
  if (n >= 256 * kMiB) return 3;
  if (n >= 16 * kMiB) return 5;
  if (n >= kMiB) return 21;
  return 41;
}

void RegisterAll() {
  benchmark::RegisterBenchmark("clock/aesenc_latency", Clock)->Iterations(1)->Unit(benchmark::kMillisecond);
  for (const EngineCase& e : kEngines) {
    const bool portable = e.engine == Engine::kPortable;
    for (const ModeCase& m : kModes) {
      // The serial modes run the same AES-NI loop on the three instruction engines.
      if (m.serial && (e.engine == Engine::kVaes512 || e.engine == Engine::kVaes256)) continue;
      for (std::size_t n : kSizes) {
        if (portable && n > 16 * kMiB) continue;  // seconds per message: the 16 MiB row says it
        const std::string name = std::string("stream/") + e.name + "/" + m.name + "/" + SizeName(n);
        benchmark::RegisterBenchmark(name.c_str(), [&e, &m, n](benchmark::State& s) { Message(s, e, m, n); })
            ->Iterations(portable ? std::min(Rounds(n), 7) : Rounds(n))
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
  for (const EngineCase& e : kEngines) {
    if (e.engine == Engine::kPortable) continue;
    benchmark::RegisterBenchmark((std::string("cbc_pieces/") + e.name + "/256MiB_in_1MiB").c_str(),
                                 [&e](benchmark::State& s) { CbcPieces(s, e); })
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
