// CalcMD5 / CalcSHA1 side by side with OpenSSL (when found) and Crypto++ at 64 B, 1 KiB,
// 64 KiB and 16 MiB. The "portable" rows force the plain C++ SHA-1 transform. The Stream
// rows digest a 4 MiB message in updates of 1 KiB or 64 KiB with CZelHashStream and with
// OpenSSL's EVP_DigestUpdate. The Paired rows run ours and a reference in alternating rounds
// (support/PairedRounds.h); run pinned, e.g. taskset -c 2 ./zel_digest_bench.
#include <benchmark/benchmark.h>

#include <cstddef>

// This has to be defined before md5.h is included: the header reads the macro at that point and
// warns about MD5 being a weak algorithm without it.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>
#include <cryptopp/sha.h>

#if defined(ZEL_BENCH_HAVE_OPENSSL)
#define OPENSSL_SUPPRESS_DEPRECATED  // MD5() and SHA1() are deprecated in OpenSSL 3, still the plain one-shot calls
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/sha.h>
#endif

#include <zelencrypt/CZelHashEncrypt.h>
#include <zelencrypt/CZelHashStream.h>

#include "ZelFamilies.h"
#include "digest/Md5.h"
#include "digest/Sha1.h"
#include "support/InputBytes.h"
#include "support/PairedRounds.h"

namespace {

using zel::families::DigestKind;
using zel::families::kMd5;
using zel::families::kSha1;

using zelbench::SharedInput;

// The body is called with the shared input and the Arg as its length. Nothing checks the two
// against each other, so SharedInput must hold at least the largest Arg, 16 << 20 = 16,777,216
// bytes. The input is fetched before RunAlone, which keeps its first construction out of the
// measured body.
template <typename Body>
void Run(benchmark::State& state, Body body) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const unsigned char* data = SharedInput().data();
  zelbench::RunAlone(state, length, [&] { body(data, length); });
}

// CalcMD5 / CalcSHA1, the digest handed over as bytes.
template <const DigestKind& kind>
void ZelCall(const unsigned char* p, std::size_t n) {
  unsigned char* digest = nullptr;
  kind.bytes(p, static_cast<unsigned>(n), &digest);
  benchmark::DoNotOptimize(digest[0]);
  // The call hands over a new array each time and the caller releases it, so our rows carry an
  // allocation that the reference calls, which write into stack arrays, do not have.
  delete[] digest;
}

void ZelMD5(benchmark::State& state) { Run(state, ZelCall<kMd5>); }

void ZelSHA1(benchmark::State& state) { Run(state, ZelCall<kSha1>); }

// Goes straight to the internal digest function with a stack buffer, so besides the fixed path
// this also leaves out the CalcSHA1 entry and its allocation.
void ZelSHA1PortableCall(const unsigned char* p, std::size_t n) {
  unsigned char digest[20];
  zel::digest::Sha1(p, n, digest, zel::digest::Path::kPortable);
  benchmark::DoNotOptimize(digest);
}

void ZelSHA1Portable(benchmark::State& state) { Run(state, ZelSHA1PortableCall); }

void CryptoppMD5Call(const unsigned char* p, std::size_t n) {
  unsigned char digest[16];
  // A fresh hash object per call, so construction is measured along with the digest, as in the
  // one-shot calls it is set against.
  CryptoPP::Weak1::MD5().CalculateDigest(digest, p, n);
  benchmark::DoNotOptimize(digest);
}

void CryptoppMD5(benchmark::State& state) { Run(state, CryptoppMD5Call); }

void CryptoppSHA1Call(const unsigned char* p, std::size_t n) {
  unsigned char digest[20];
  CryptoPP::SHA1().CalculateDigest(digest, p, n);
  benchmark::DoNotOptimize(digest);
}

void CryptoppSHA1(benchmark::State& state) { Run(state, CryptoppSHA1Call); }

#if defined(ZEL_BENCH_HAVE_OPENSSL)
void OpenSslMD5Call(const unsigned char* p, std::size_t n) {
  unsigned char digest[16];
  MD5(p, n, digest);
  benchmark::DoNotOptimize(digest);
}

void OpenSslMD5(benchmark::State& state) { Run(state, OpenSslMD5Call); }

void OpenSslSHA1Call(const unsigned char* p, std::size_t n) {
  unsigned char digest[20];
  SHA1(p, n, digest);
  benchmark::DoNotOptimize(digest);
}

void OpenSslSHA1(benchmark::State& state) { Run(state, OpenSslSHA1Call); }
#endif

// One digest of ours and one of a reference per round.
template <void (*ours)(const unsigned char*, std::size_t), void (*reference)(const unsigned char*, std::size_t)>
void Paired(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const unsigned char* data = SharedInput().data();
  // The order of the callables matters: ours first, the reference second. Both read the same
  // bytes.
  zelbench::PairedRounds(
      state, length, [&] { ours(data, length); }, [&] { reference(data, length); });
}

// A 4 MiB message in updates of state.range(0) bytes, then the digest.
constexpr std::size_t kStreamMessage = std::size_t{4} << 20;

// Every update passes a whole piece without clipping the last one, so the piece size must be a
// non-zero divisor of the message: 1024 gives 4,096 updates and 65,536 gives 64. The finish
// callable runs once per message and has to leave its hash object ready for the next one.
template <typename Update, typename Finish>
void RunStream(benchmark::State& state, Update update, Finish finish) {
  const auto piece = static_cast<std::size_t>(state.range(0));
  const char* data = reinterpret_cast<const char*>(SharedInput().data());
  zelbench::RunAlone(state, kStreamMessage, [&] {
    for (std::size_t at = 0; at < kStreamMessage; at += piece) update(data + at, piece);
    finish();
  });
}

template <const DigestKind& kind>
void ZelStream(benchmark::State& state) {
  // One stream object serves all iterations, so its creation and release stay outside the
  // measurement. The first Update of the next message follows Final directly, with no reset in
  // between, and so relies on Final leaving the stream ready to start over.
  CZelHashStream* s = CZelHashStream::CreateInstance(kind.algorithm);
  // Twenty bytes fit the longer of the two digests: SHA-1 fills them, MD5 uses 16.
  unsigned char digest[20];
  RunStream(
      state, [s](const char* p, std::size_t n) { s->Update(p, n); },
      [s, &digest] {
        s->Final(digest);
        benchmark::DoNotOptimize(digest);
      });
  CZelHashStream::FreeInstance(&s);
}

#if defined(ZEL_BENCH_HAVE_OPENSSL)
template <const EVP_MD* (*md)()>
void OpenSslStream(benchmark::State& state) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Prepares the context for the first message only; each later message is prepared by the finish
  // step below.
  EVP_DigestInit_ex(ctx, md(), nullptr);
  unsigned char digest[EVP_MAX_MD_SIZE];
  RunStream(
      state, [ctx](const char* p, std::size_t n) { EVP_DigestUpdate(ctx, p, n); },
      [ctx, &digest] {
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx, digest, &n);
        // A finalized context takes no more updates until it is initialized again. Doing it here
        // puts one initialization into each measured message.
        EVP_DigestInit_ex(ctx, md(), nullptr);
        benchmark::DoNotOptimize(digest);
      });
  EVP_MD_CTX_free(ctx);
}
#endif

#if defined(ZEL_BENCH_HAVE_OPENSSL)
// A 4 MiB message through CZelHashStream and through EVP_Digest*, in the same pieces, per round.
template <const DigestKind& kind, const EVP_MD* (*md)()>
void PairedStream(benchmark::State& state) {
  const auto piece = static_cast<std::size_t>(state.range(0));
  const char* data = reinterpret_cast<const char*>(SharedInput().data());
  CZelHashStream* s = CZelHashStream::CreateInstance(kind.algorithm);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Both sides write into this one buffer. They run one after the other, and EVP_MAX_MD_SIZE is
  // large enough for either algorithm.
  unsigned char digest[EVP_MAX_MD_SIZE];
  zelbench::PairedRounds(
      state, kStreamMessage,
      [&] {
        for (std::size_t at = 0; at < kStreamMessage; at += piece) s->Update(data + at, piece);
        s->Final(digest);
        benchmark::DoNotOptimize(digest);
      },
      [&] {
        // Initialization opens the round here instead of following the final step, so no call is
        // needed before the first round and each message still pays for exactly one.
        EVP_DigestInit_ex(ctx, md(), nullptr);
        for (std::size_t at = 0; at < kStreamMessage; at += piece) EVP_DigestUpdate(ctx, data + at, piece);
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx, digest, &n);
        benchmark::DoNotOptimize(digest);
      });
  EVP_MD_CTX_free(ctx);
  CZelHashStream::FreeInstance(&s);
}
#endif

// A size added here must divide the 4 MiB message evenly, because the stream loops never shorten
// their last update.
void Pieces(benchmark::internal::Benchmark* b) { b->Arg(1024)->Arg(64 << 10); }

// The 64-byte case weighs padding most: both algorithms append at least 9 bytes and work in
// 64-byte blocks, so 64 bytes take two blocks, while 1,024 bytes take 17 instead of 16.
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
BENCHMARK_TEMPLATE(ZelStream, kMd5)->Name("ZelStreamMD5")->Apply(Pieces);
#if defined(ZEL_BENCH_HAVE_OPENSSL)
BENCHMARK_TEMPLATE(OpenSslStream, EVP_md5)->Name("OpenSslStreamMD5")->Apply(Pieces);
#endif
BENCHMARK_TEMPLATE(ZelStream, kSha1)->Name("ZelStreamSHA1")->Apply(Pieces);
#if defined(ZEL_BENCH_HAVE_OPENSSL)
BENCHMARK_TEMPLATE(OpenSslStream, EVP_sha1)->Name("OpenSslStreamSHA1")->Apply(Pieces);
#endif

// The ratios: ours against each reference, paired.
BENCHMARK_TEMPLATE(Paired, ZelCall<kMd5>, CryptoppMD5Call)
    ->Name("Paired/MD5/vs-cryptopp")
    ->Apply(Sizes)
    ->UseManualTime();
// Manual time makes the library report the time that the benchmark sets itself, not the duration
// of the whole loop, which would cover both sides of a round.
BENCHMARK_TEMPLATE(Paired, ZelCall<kSha1>, CryptoppSHA1Call)
    ->Name("Paired/SHA1/vs-cryptopp")
    ->Apply(Sizes)
    ->UseManualTime();
BENCHMARK_TEMPLATE(Paired, ZelSHA1PortableCall, CryptoppSHA1Call)
    ->Name("Paired/SHA1-portable/vs-cryptopp")
    ->Apply(Sizes)
    ->UseManualTime();
#if defined(ZEL_BENCH_HAVE_OPENSSL)
BENCHMARK_TEMPLATE(Paired, ZelCall<kMd5>, OpenSslMD5Call)->Name("Paired/MD5/vs-openssl")->Apply(Sizes)->UseManualTime();
BENCHMARK_TEMPLATE(Paired, ZelCall<kSha1>, OpenSslSHA1Call)
    ->Name("Paired/SHA1/vs-openssl")
    ->Apply(Sizes)
    ->UseManualTime();
// The paired stream rows exist only with OpenSSL, as PairedStream has the EVP calls built in as
// its reference.
BENCHMARK_TEMPLATE(PairedStream, kMd5, EVP_md5)->Name("Paired/StreamMD5/vs-openssl")->Apply(Pieces)->UseManualTime();
BENCHMARK_TEMPLATE(PairedStream, kSha1, EVP_sha1)->Name("Paired/StreamSHA1/vs-openssl")->Apply(Pieces)->UseManualTime();
#endif

BENCHMARK_MAIN();
