// Raw Base64 encode and decode: our AVX-512 VBMI, AVX2 and portable paths side by side with
// OpenSSL's EVP_EncodeBlock/EVP_DecodeBlock (when found) and Crypto++'s Base64Encoder/Decoder.
// Throughput is counted in binary bytes in both directions, so the figures compare directly.
// The Paired cases give the ratios: run pinned (taskset -c N), they report the median of
// per-round ratios with min..max, the contenders alternating in each round in rotated order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

#include <zelencrypt/CZelBase64.h>

#include "encoding/Base64Codec.h"
#include "encoding/Base64Lenient.h"
#include "support/InputBytes.h"
#include "support/PairedRounds.h"

#if ZEL_BENCH_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

using zel::base64::Path;
using ull = unsigned long long;

// Each size leaves one byte over after division by 3, so the encoded texts end in "==" and the
// tail handling is part of what is timed. 64 bytes, for example, become 22 groups, or 88
// characters.
const std::size_t kSizes[] = {64, 1024, 64 * 1024, 16 * 1024 * 1024};

std::vector<char> Data(std::size_t n) { return zelbench::Bytes<char>(n, 1); }

// Builds the decoders' input with Crypto++, so it does not depend on the encoder being measured.
// The length is a multiple of 4, which makes size / 4 * 3 exact in the callers.
std::string Text(const std::vector<char>& data) {
  std::string text;
  // The `true` pumps all the data inside the constructor, so `text` is complete when this
  // temporary goes away. Each filter owns and deletes the one attached to it. The `false` turns
  // off line breaks.
  CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(data.data()), data.size(), true,
                         new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
  return text;
}

void EncodeZel(benchmark::State& state, Path path, std::size_t n) {
  const auto in = Data(n);
  std::vector<char> out((n + 2) / 3 * 4 + 1);
  ull length = 0;
  zelbench::RunAlone(state, n, [&] {
    if (zel::base64::Encode(path, out.data(), in.data(), out.size(), n, &length) != RB_OK)
      state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  });
}

void DecodeZel(benchmark::State& state, Path path, std::size_t n) {
  const std::string text = Text(Data(n));
  std::vector<char> out(text.size() / 4 * 3);
  ull length = 0;
  zelbench::RunAlone(state, n, [&] {
    if (zel::base64::Decode(path, out.data(), text.data(), out.size(), text.size(), &length) != RB_OK)
      state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  });
}

void EncodeCryptopp(benchmark::State& state, std::size_t n) {
  const auto in = Data(n);
  std::vector<CryptoPP::byte> out((n + 2) / 3 * 4);
  zelbench::RunAlone(state, n, [&] {
    CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(in.data()), n, true,
                           new CryptoPP::Base64Encoder(new CryptoPP::ArraySink(out.data(), out.size()), false));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  });
}

void DecodeCryptopp(benchmark::State& state, std::size_t n) {
  const std::string text = Text(Data(n));
  std::vector<CryptoPP::byte> out(n);
  zelbench::RunAlone(state, n, [&] {
    CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size(), true,
                           new CryptoPP::Base64Decoder(new CryptoPP::ArraySink(out.data(), out.size())));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  });
}

#if ZEL_BENCH_HAVE_OPENSSL
void EncodeOpenssl(benchmark::State& state, std::size_t n) {
  const auto in = Data(n);
  std::vector<unsigned char> out((n + 2) / 3 * 4 + 1);
  zelbench::RunAlone(state, n, [&] {
    benchmark::DoNotOptimize(
        EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(n)));
    benchmark::ClobberMemory();
  });
}

void DecodeOpenssl(benchmark::State& state, std::size_t n) {
  const std::string text = Text(Data(n));
  std::vector<unsigned char> out(text.size() / 4 * 3);
  zelbench::RunAlone(state, n, [&] {
    if (EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size())) < 0)
      state.SkipWithError("failed");
    benchmark::ClobberMemory();
  });
}
#endif

using zelbench::Contender;
using zelbench::MakeContender;

// Each benchmark iteration is one round: every contender runs `reps` calls in turn, the
// first to start moving by one each round. Counters a_vs_b are b's time over a's (above 1,
// a is faster): the median of the rounds, with _min and _max.
void PairedRounds(benchmark::State& state, const std::vector<Contender>& contenders, std::size_t n) {
  const std::size_t reps = std::max<std::size_t>(1, (64u << 20) / std::max<std::size_t>(n, 1) / 8);
  const zelbench::RoundTimes times = zelbench::RunRounds(state, contenders, n, zelbench::Turn::Calls(reps));
  for (std::size_t a = 0; a < contenders.size(); ++a)
    for (std::size_t b = a + 1; b < contenders.size(); ++b)
      zelbench::SetSpread(state, contenders[a].name + "_vs_" + contenders[b].name, times.Ratios(b, a));
}

void PairedEncode(benchmark::State& state, std::size_t n) {
  const auto in = Data(n);
  std::vector<char> out((n + 2) / 3 * 4 + 1);
  ull length = 0;
  std::vector<Contender> contenders;
  for (Path p : {Path::kAvx512Vbmi, Path::kAvx2}) {
    if (!zel::base64::Supported(p)) continue;
    contenders.push_back(MakeContender(p == Path::kAvx2 ? "avx2" : "vbmi", [&, p] {
      if (zel::base64::Encode(p, out.data(), in.data(), out.size(), n, &length) != RB_OK) state.SkipWithError("failed");
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }));
  }
#if ZEL_BENCH_HAVE_OPENSSL
  std::vector<unsigned char> ref(out.size());
  contenders.push_back(MakeContender("openssl", [&] {
    benchmark::DoNotOptimize(
        EVP_EncodeBlock(ref.data(), reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(n)));
    benchmark::ClobberMemory();
  }));
#endif
  PairedRounds(state, contenders, n);
}

void PairedDecode(benchmark::State& state, std::size_t n) {
  const std::string text = Text(Data(n));
  std::vector<char> out(text.size() / 4 * 3);
  ull length = 0;
  std::vector<Contender> contenders;
  for (Path p : {Path::kAvx512Vbmi, Path::kAvx2}) {
    if (!zel::base64::Supported(p)) continue;
    contenders.push_back(MakeContender(p == Path::kAvx2 ? "avx2" : "vbmi", [&, p] {
      if (zel::base64::Decode(p, out.data(), text.data(), out.size(), text.size(), &length) != RB_OK)
        state.SkipWithError("failed");
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }));
  }
#if ZEL_BENCH_HAVE_OPENSSL
  std::vector<unsigned char> ref(out.size());
  contenders.push_back(MakeContender("openssl", [&] {
    if (EVP_DecodeBlock(ref.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size())) < 0)
      state.SkipWithError("failed");
    benchmark::ClobberMemory();
  }));
#endif
  PairedRounds(state, contenders, n);
}

const char* Name(zel::base64::CompactPath p) {
  switch (p) {
    case zel::base64::CompactPath::kAvx512Vbmi2:
      return "avx512vbmi2";
    case zel::base64::CompactPath::kAvx2:
      return "avx2";
    case zel::base64::CompactPath::kPortable:
      break;
  }
  return "portable";
}

// Coreutils' layout: lines of 76 characters, each ended by "\n".
std::string Wrap76(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += 76) out.append(text, at, 76).push_back('\n');
  return out;
}

// The decoding that skips line breaks, on 76-column text, against the raw routine on the same
// text in one line (both on the selected decode path, into buffers made once): "raw_vs_lines"
// above 0.5 means the text with line breaks costs less than twice the one line. The label
// names the compaction path that ran; an unavailable one says it was skipped.
void PairedLines(benchmark::State& state, zel::base64::CompactPath compact, std::size_t n) {
  if (!zel::base64::Supported(compact)) {
    state.SkipWithError((std::string("skipped: ") + Name(compact) + " is not available here").c_str());
    return;
  }
  const std::string text = Text(Data(n)), lines = Wrap76(text);
  const Path path = zel::base64::SelectedPath();
  std::vector<char> raw(text.size() / 4 * 3);
  std::vector<unsigned char> out(lines.size() / 4 * 3);
  ull length = 0;
  std::vector<Contender> contenders;
  contenders.push_back(MakeContender("lines", [&] {
    const std::size_t body = zel::base64::BodyLength(lines.data(), lines.size());
    benchmark::DoNotOptimize(zel::base64::LenientDecode(path, compact, out.data(), lines.data(), body));
    benchmark::ClobberMemory();
  }));
  contenders.push_back(MakeContender("raw", [&] {
    if (zel::base64::Decode(path, raw.data(), text.data(), raw.size(), text.size(), &length) != RB_OK)
      state.SkipWithError("failed");
    benchmark::ClobberMemory();
  }));
  PairedRounds(state, contenders, n);
  state.SetLabel(std::string("compaction ") + Name(compact) + ", decode " +
                 (path == Path::kAvx512Vbmi ? "avx512vbmi"
                  : path == Path::kAvx2     ? "avx2"
                                            : "portable"));
}

void Register() {
  for (std::size_t n : {std::size_t{64 * 1024}, std::size_t{16 * 1024 * 1024}}) {
    for (auto compact : {zel::base64::CompactPath::kAvx512Vbmi2, zel::base64::CompactPath::kAvx2,
                         zel::base64::CompactPath::kPortable}) {
      benchmark::RegisterBenchmark(
          ("Paired/DecodeLines76/" + std::string(Name(compact)) + "/" + std::to_string(n)).c_str(), PairedLines,
          compact, n)
          ->Iterations(41)
          ->UseManualTime();
    }
  }
  for (std::size_t n : {std::size_t{64 * 1024}, std::size_t{16 * 1024 * 1024}}) {
    const std::string size = std::to_string(n);
    benchmark::RegisterBenchmark(("Paired/Encode/" + size).c_str(), PairedEncode, n)->Iterations(41)->UseManualTime();
    benchmark::RegisterBenchmark(("Paired/Decode/" + size).c_str(), PairedDecode, n)->Iterations(41)->UseManualTime();
  }
  for (std::size_t n : kSizes) {
    const std::string size = std::to_string(n);
    if (zel::base64::Avx512VbmiSupported())
      benchmark::RegisterBenchmark(("Encode/zel_vbmi/" + size).c_str(), EncodeZel, Path::kAvx512Vbmi, n);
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
    if (zel::base64::Avx512VbmiSupported())
      benchmark::RegisterBenchmark(("Decode/zel_vbmi/" + size).c_str(), DecodeZel, Path::kAvx512Vbmi, n);
    if (zel::base64::Avx2Supported())
      benchmark::RegisterBenchmark(("Decode/zel_avx2/" + size).c_str(), DecodeZel, Path::kAvx2, n);
    benchmark::RegisterBenchmark(("Decode/zel_portable/" + size).c_str(), DecodeZel, Path::kPortable, n);
#if ZEL_BENCH_HAVE_OPENSSL
    benchmark::RegisterBenchmark(("Decode/openssl/" + size).c_str(), DecodeOpenssl, n);
#endif
    benchmark::RegisterBenchmark(("Decode/cryptopp/" + size).c_str(), DecodeCryptopp, n);
  }
}

// ---- allocating Encode / Decode against the raw routine and OpenSSL --------------------------
//
// Paired rounds: in each round every contender runs kCalls times in turn, the order rotated
// from round to round, timed in this thread's CPU time; the counters are the median of the
// per-round ratios (contender time over ours: above 1 means ours is faster) with min..max.
// Run pinned to one core: taskset -c 2 zel_base64_bench --benchmark_filter=Allocating

namespace allocating {

constexpr std::size_t kCalls = 20;
// The names in Register() below spell this size out as 65536, so a change here must be made there
// too.
constexpr std::size_t kSize = 64 * 1024;

// contenders[0] is ours, the others its references: counters vs_<name> (their time over
// ours) and ours_MBps (over all rounds).
void Rounds(benchmark::State& state, const std::vector<Contender>& contenders, std::size_t bytesPerCall) {
  const zelbench::RoundTimes times = zelbench::RunRounds(state, contenders, 0, zelbench::Turn::Calls(kCalls));
  for (std::size_t i = 1; i < contenders.size(); ++i)
    zelbench::SetSpread(state, "vs_" + contenders[i].name, times.Ratios(i, 0));
  double ours = 0;
  for (double t : times.seconds[0]) ours += t;
  state.counters["ours_MBps"] = static_cast<double>(times.seconds[0].size() * times.calls * bytesPerCall) / ours / 1e6;
}

void Encode(benchmark::State& state, bool asString) {
  const auto in = Data(kSize);
  std::vector<char> raw((kSize + 2) / 3 * 4 + 1);
  std::vector<unsigned char> ossl(raw.size());
  const auto length = static_cast<unsigned int>(kSize);
  std::vector<Contender> c;
  if (asString) {
    c.push_back(MakeContender("ours", [&] { benchmark::DoNotOptimize(CZelBase64::Encode(in.data(), length)); }));
  } else {
    c.push_back(MakeContender("ours", [&] {
      char* out = nullptr;
      benchmark::DoNotOptimize(CZelBase64::Encode(in.data(), length, &out));
      delete[] out;
    }));
  }
  c.push_back(MakeContender("raw", [&] {
    ull n = 0;
    benchmark::DoNotOptimize(CZelBase64::BASE64_Encode(raw.data(), in.data(), raw.size(), kSize, &n));
    benchmark::ClobberMemory();
  }));
#if ZEL_BENCH_HAVE_OPENSSL
  c.push_back(MakeContender("openssl", [&] {
    benchmark::DoNotOptimize(
        EVP_EncodeBlock(ossl.data(), reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(kSize)));
    benchmark::ClobberMemory();
  }));
#endif
  Rounds(state, c, kSize);
}

// `wrapped`: ours decodes the text in lines of 76 (the skipping path); the references
// decode the same bytes from one line, which they need.
void Decode(benchmark::State& state, bool asString, bool wrapped) {
  const std::string text = Text(Data(kSize));
  const std::string ourText = wrapped ? Wrap76(text) : text;
  const auto ourLength = static_cast<unsigned int>(ourText.size());
  std::vector<char> raw(text.size() / 4 * 3);
  std::vector<unsigned char> ossl(raw.size());
  std::vector<Contender> c;
  if (asString) {
    c.push_back(
        MakeContender("ours", [&] { benchmark::DoNotOptimize(CZelBase64::Decode(ourText.data(), ourLength)); }));
  } else {
    c.push_back(MakeContender("ours", [&] {
      char* out = nullptr;
      benchmark::DoNotOptimize(CZelBase64::Decode(ourText.data(), ourLength, &out));
      delete[] out;
    }));
  }
  c.push_back(MakeContender("raw", [&] {
    ull n = 0;
    benchmark::DoNotOptimize(CZelBase64::BASE64_Decode(raw.data(), text.data(), raw.size(), text.size(), &n));
    benchmark::ClobberMemory();
  }));
#if ZEL_BENCH_HAVE_OPENSSL
  c.push_back(MakeContender("openssl", [&] {
    benchmark::DoNotOptimize(EVP_DecodeBlock(ossl.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                             static_cast<int>(text.size())));
    benchmark::ClobberMemory();
  }));
#endif
  Rounds(state, c, kSize);
}

void Register() {
  const int rounds = 201;
  benchmark::RegisterBenchmark("Allocating/Encode/char**/65536", Encode, false)->Iterations(rounds)->UseManualTime();
  benchmark::RegisterBenchmark("Allocating/Encode/string/65536", Encode, true)->Iterations(rounds)->UseManualTime();
  benchmark::RegisterBenchmark("Allocating/Decode/char**/65536", Decode, false, false)
      ->Iterations(rounds)
      ->UseManualTime();
  benchmark::RegisterBenchmark("Allocating/Decode/string/65536", Decode, true, false)
      ->Iterations(rounds)
      ->UseManualTime();
  benchmark::RegisterBenchmark("Allocating/Decode/char**/wrapped76/65536", Decode, false, true)
      ->Iterations(rounds)
      ->UseManualTime();
  benchmark::RegisterBenchmark("Allocating/Decode/string/wrapped76/65536", Decode, true, true)
      ->Iterations(rounds)
      ->UseManualTime();
}

}  // namespace allocating
}  // namespace

int main(int argc, char** argv) {
  // Both registrations must come before RunSpecifiedBenchmarks, which runs only what is registered
  // by then and matches the filter.
  Register();
  allocating::Register();
  benchmark::Initialize(&argc, argv);
  // An unknown option ends the program with status 1 before anything is measured, so a mistyped
  // filter flag does not start the full set.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
