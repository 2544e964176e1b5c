// CZelHashStream against OpenSSL's incremental digest (EVP_DigestInit/Update/Final) fed
// the same pieces, and a message beyond 2^32 bytes for the 64-bit length count. Linked
// with the library's objects to reach the portable CRC as the reference for UpdateCRC16.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zelencrypt/CZelCRC.h>
#include <zelencrypt/CZelHashStream.h>

#include "digest/Crc16.h"
#include "digest/StreamSplits.h"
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

struct Algorithm {
  const char* name;
  HashAlgorithm id;
  const EVP_MD* (*md)();
};

const Algorithm kAlgorithms[] = {{"MD5", HASH_MD5, &EVP_md5}, {"SHA1", HASH_SHA1, &EVP_sha1}};

class OpenSslSplits : public ::testing::TestWithParam<Split> {};

TEST_P(OpenSslSplits, EqualsOpenSslFedTheSamePieces) {
  for (const Algorithm& a : kAlgorithms) {
    SCOPED_TRACE(a.name);
    const Stream s(CZelHashStream::CreateInstance(a.id));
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
  const Timer timer{a.name};
  const Stream s(CZelHashStream::CreateInstance(a.id));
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

TEST(BeyondFourGiB, Crc16ChainEqualsThePortableTable) {
  const Timer timer{"CRC-16"};
  unsigned short crc = 0;
  std::uint16_t reference = 0;
  FeedBeyondFourGiB([&](const char* p, std::size_t n) {
    crc = CZelCRC::UpdateCRC16(crc, p, n);
    reference = zel::digest::Crc16Portable(reference, reinterpret_cast<const unsigned char*>(p), n);
  });
  EXPECT_EQ(reference, crc);
}

}  // namespace
}  // namespace zeltest
