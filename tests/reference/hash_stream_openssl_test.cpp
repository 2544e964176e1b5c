// CZelHashStream against OpenSSL's incremental digest (EVP_DigestInit/Update/Final) fed
// the same pieces, and a message beyond 2^32 bytes for the 64-bit length count; and
// UpdateCRC16 over more than 2^32 bytes in one call.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sys/mman.h>  // host builds only, as is OpenSSL here

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zelencrypt/CZelCRC.h>
#include <zelencrypt/CZelHashStream.h>

#include "digest/StreamSplits.h"
#include "support/Families.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

struct StreamDeleter {
  void operator()(CZelHashStream* s) const { CZelHashStream::FreeInstance(&s); }
};
using Stream = std::unique_ptr<CZelHashStream, StreamDeleter>;

struct EvpDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// OpenSSL's incremental digest, one call per piece.
class Evp {
 public:
  explicit Evp(const EVP_MD* md) : md_(md), ctx_(EVP_MD_CTX_new()) {
    if (ctx_ == nullptr || EVP_DigestInit_ex(ctx_.get(), md_, nullptr) != 1) ADD_FAILURE() << "EVP_DigestInit_ex";
  }
  void Update(const char* p, std::size_t n) {
    if (EVP_DigestUpdate(ctx_.get(), p, n) != 1) ADD_FAILURE() << "EVP_DigestUpdate";
  }
  std::string Final() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), digest, &n) != 1) ADD_FAILURE() << "EVP_DigestFinal_ex";
    if (EVP_DigestInit_ex(ctx_.get(), md_, nullptr) != 1) ADD_FAILURE() << "EVP_DigestInit_ex";
    return ToHex(reinterpret_cast<const char*>(digest), n);
  }

 private:
  const EVP_MD* md_;
  std::unique_ptr<EVP_MD_CTX, EvpDeleter> ctx_;
};

std::string Digest(CZelHashStream& s) {
  unsigned char digest[20];
  const unsigned int n = s.Final(digest);
  return ToHex(reinterpret_cast<const char*>(digest), n);
}

// A digest kind and OpenSSL's digest of the same kind.
struct Algorithm {
  const DigestKind* kind;
  const EVP_MD* (*md)();
};

const Algorithm kAlgorithms[] = {{&kMd5, &EVP_md5}, {&kSha1, &EVP_sha1}};

class OpenSslSplits : public ::testing::TestWithParam<Split> {};

TEST_P(OpenSslSplits, EqualsOpenSslFedTheSamePieces) {
  for (const Algorithm& a : kAlgorithms) {
    SCOPED_TRACE(a.kind->label);
    const Stream s(CZelHashStream::CreateInstance(a.kind->algorithm));
    ASSERT_NE(nullptr, s);
    Evp reference(a.md());
    for (std::size_t length : StreamLengths()) {
      SCOPED_TRACE(length);
      const Bytes message = Pattern(length, static_cast<unsigned>(length) + 31);
      FeedPieces(GetParam(), message, [&](const char* p, std::size_t n) {
        s->Update(p, n);
        reference.Update(p, n);
      });
      ASSERT_EQ(reference.Final(), Digest(*s));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OpenSslSplits, ::testing::ValuesIn(kSplits),
                         [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------------------------------
// Beyond 2^32 bytes: a length counted in 32 bits, or a bit count of 32 bits, would wrap.

constexpr std::uint64_t kBeyondFourGiB = (std::uint64_t{1} << 32) + 4099;
constexpr std::size_t kSlice = std::size_t{4} << 20;

// Hands `feed` slices of one reused buffer until kBeyondFourGiB bytes are out. Each slice
// starts at a different offset, has a different length and carries its own number in its
// first bytes, so the message is not periodic and the stream's buffer sits at every fill.
template <typename Feed>
void FeedBeyondFourGiB(Feed&& feed) {
  Bytes buffer = Pattern(kSlice + 64, 41);
  std::uint64_t fed = 0;
  for (std::uint32_t i = 0; fed < kBeyondFourGiB; ++i) {
    const std::size_t offset = (i * 37u) % 64u;
    std::size_t n = kSlice - (i * 131u) % 4096u;
    if (n > kBeyondFourGiB - fed) n = static_cast<std::size_t>(kBeyondFourGiB - fed);
    std::memcpy(buffer.data() + offset, &i, sizeof i);
    feed(buffer.data() + offset, n);
    fed += n;
  }
}

// Prints the time a large case took, for whoever tunes the sanitizer builds.
struct Timer {
  const char* name;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  ~Timer() {
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("note: %s took %.1f s\n", name, s);
  }
};

void ExpectEqualToOpenSslBeyondFourGiB(const Algorithm& a) {
  const Timer timer{a.kind->label};
  const Stream s(CZelHashStream::CreateInstance(a.kind->algorithm));
  ASSERT_NE(nullptr, s);
  Evp reference(a.md());
  FeedBeyondFourGiB([&](const char* p, std::size_t n) {
    s->Update(p, n);
    reference.Update(p, n);
  });
  EXPECT_EQ(kBeyondFourGiB, s->GetTotalLength());
  EXPECT_EQ(reference.Final(), Digest(*s));
}

// One test per algorithm, so that CTest can run them side by side.
TEST(BeyondFourGiB, Md5EqualsOpenSsl) { ExpectEqualToOpenSslBeyondFourGiB(kAlgorithms[0]); }
TEST(BeyondFourGiB, Sha1EqualsOpenSsl) { ExpectEqualToOpenSslBeyondFourGiB(kAlgorithms[1]); }

// The CRC keeps no count, so what can go wrong beyond 2^32 is a length cut to 32 bits
// inside one call. One call needs the whole range in memory: read-only anonymous pages,
// all the kernel's zero page, cost address space only. After n zero bytes the register r
// becomes r * x^(8n) mod P, computed here by square-and-multiply.
std::uint32_t MulModP(std::uint32_t a, std::uint32_t b) {
  std::uint32_t r = 0;
  for (int i = 15; i >= 0; --i) {
    r <<= 1;
    if (r & 0x10000u) r ^= 0x11021u;
    if ((b >> i) & 1u) r ^= a;
  }
  return r;
}

std::uint16_t AfterZeroBytes(std::uint16_t crc, std::uint64_t n) {
  std::uint32_t power = 1, square = 1u << 8;  // x^0, x^8
  for (; n != 0; n >>= 1, square = MulModP(square, square))
    if (n & 1u) power = MulModP(power, square);
  return static_cast<std::uint16_t>(MulModP(crc, power));
}

TEST(BeyondFourGiB, Crc16OfOneCallOverZeroPages) {
  EXPECT_EQ(CZelCRC::UpdateCRC16(0x1234, Bytes(1000, 0).data(), 1000), AfterZeroBytes(0x1234, 1000));
  const Timer timer{"CRC-16"};
  void* region = mmap(nullptr, kBeyondFourGiB, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) GTEST_SKIP() << "no room for a " << kBeyondFourGiB << "-byte mapping";
  const char* zeros = static_cast<const char*>(region);
  const std::uint16_t expected = AfterZeroBytes(0x1234, kBeyondFourGiB);
  EXPECT_EQ(expected, CZelCRC::UpdateCRC16(0x1234, zeros, kBeyondFourGiB));
  // The same range in three pieces, the middle one just under 2^32.
  unsigned short crc = CZelCRC::UpdateCRC16(0x1234, zeros, 1);
  crc = CZelCRC::UpdateCRC16(crc, zeros + 1, (std::size_t{1} << 32) - 1);
  crc = CZelCRC::UpdateCRC16(crc, zeros + (std::size_t{1} << 32), 4099);
  EXPECT_EQ(expected, crc);
  munmap(region, kBeyondFourGiB);
}

}  // namespace
}  // namespace zeltest
