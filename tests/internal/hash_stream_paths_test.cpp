// White-box: the streaming MD5 and SHA-1 under every split on each SHA-1 transform, against
// Crypto++; and what Init and Final leave behind in the stream state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

// Has to stand before md5.h, which otherwise greets the build with a warning about weak
// algorithms.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>
#include <cryptopp/sha.h>

#include "digest/Md5.h"
#include "digest/Sha1.h"
#include "digest/StreamSplits.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

using zel::digest::Path;

const unsigned char* AsBytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

// The expected digest as hex, taken over the whole message in one call, so the split under test
// has no influence on it.
template <typename Hash>
std::string Reference(const Bytes& message) {
  unsigned char digest[Hash::DIGESTSIZE];
  Hash().CalculateDigest(digest, AsBytes(message.data()), message.size());
  return ToHex(reinterpret_cast<const char*>(digest), sizeof digest);
}

bool AllZero(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// The parameter is one way of cutting a message into pieces; each test below runs once per entry
// of kSplits.
class StreamPaths : public ::testing::TestWithParam<Split> {};

TEST_P(StreamPaths, Sha1OnEachTransformEqualsCryptopp) {
  if (!zel::digest::Sha1Accelerated()) std::printf("note: no SHA extensions here; kBest runs the portable path\n");
  // Without SHA extensions both rounds run the portable transform, so the second adds no coverage
  // there, hence the note above.
  for (Path path : {Path::kPortable, Path::kBest}) {
    SCOPED_TRACE(path == Path::kPortable ? "portable" : "best");
    zel::digest::Sha1Stream s;
    // Init runs once per path, not once per length: every later message depends on the preceding
    // Final having put the stream back to its starting state and kept the chosen transform.
    zel::digest::Sha1Init(s, path);
    // Pins the function the stream really picked. Without this, a wrong dispatch would still give
    // correct digests and one transform would go untested.
    EXPECT_EQ(path == Path::kPortable || !zel::digest::Sha1Accelerated() ? &zel::digest::Sha1BlocksPortable
                                                                         : &zel::digest::Sha1BlocksShaNi,
              s.blocks);
    for (std::size_t length : StreamLengths()) {
      SCOPED_TRACE(length);
      const Bytes message = Pattern(length, static_cast<unsigned>(length) + 21);
      FeedPieces(GetParam(), message, [&](const char* p, std::size_t n) { zel::digest::Sha1Update(s, AsBytes(p), n); });
      unsigned char digest[zel::digest::kSha1DigestSize];
      zel::digest::Sha1Final(s, digest);
      ASSERT_EQ(Reference<CryptoPP::SHA1>(message), ToHex(reinterpret_cast<const char*>(digest), sizeof digest));
    }
  }
}

TEST_P(StreamPaths, Md5EqualsCryptopp) {
  // One stream serves all lengths here too, so a Final that left stale state would spoil the
  // digest of the next length.
  zel::digest::Md5Stream s;
  zel::digest::Md5Init(s);
  for (std::size_t length : StreamLengths()) {
    SCOPED_TRACE(length);
    const Bytes message = Pattern(length, static_cast<unsigned>(length) + 22);
    FeedPieces(GetParam(), message, [&](const char* p, std::size_t n) { zel::digest::Md5Update(s, AsBytes(p), n); });
    unsigned char digest[zel::digest::kMd5DigestSize];
    zel::digest::Md5Final(s, digest);
    ASSERT_EQ(Reference<CryptoPP::Weak1::MD5>(message), ToHex(reinterpret_cast<const char*>(digest), sizeof digest));
  }
}

// The split's name becomes the test name suffix, so names in kSplits must be unique and made of
// characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Table, StreamPaths, ::testing::ValuesIn(kSplits),
                         [](const auto& info) { return std::string(info.param.name); });

// After Final and after Init the buffer holds no message byte and the chaining words are
// the initial values again, whatever was pending: a partial block, a full one, or padding.
TEST(StreamState, FinalAndInitLeaveNothingOfTheMessage) {
  // The two algorithms start from the same first four words; SHA-1 adds a fifth.
  static const std::uint32_t kMd5Iv[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  static const std::uint32_t kSha1Iv[5] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u, 0xc3d2e1f0u};
  const Bytes message = Pattern(200, 23);
  // With 64-byte blocks, 55 is the longest tail whose 0x80 byte and 8-byte length still fit in one
  // block (55 + 1 + 8 = 64). 63 pushes the length into a second block, 64 leaves no tail, and 200
  // leaves 8 bytes after three blocks.
  for (std::size_t length : {1u, 55u, 63u, 64u, 100u, 200u}) {
    for (bool final : {true, false}) {
      SCOPED_TRACE(std::to_string(length) + (final ? " Final" : " Init"));
      zel::digest::Md5Stream md5;
      zel::digest::Sha1Stream sha1;
      zel::digest::Md5Init(md5);
      zel::digest::Sha1Init(sha1);
      zel::digest::Md5Update(md5, AsBytes(message.data()), length);
      zel::digest::Sha1Update(sha1, AsBytes(message.data()), length);
      // Sized for SHA-1; the values are not looked at, only the state left behind.
      unsigned char digest[20];
      if (final) {
        zel::digest::Md5Final(md5, digest);
        zel::digest::Sha1Final(sha1, digest);
      } else {
        // Init on a stream in mid-message, with no Final before it, must clear just as thoroughly.
        zel::digest::Md5Init(md5);
        zel::digest::Sha1Init(sha1);
      }
      // Looks at the whole array, since resetting the used count alone would leave old message
      // bytes behind it.
      EXPECT_TRUE(AllZero(md5.buffer.bytes, sizeof md5.buffer.bytes));
      EXPECT_TRUE(AllZero(sha1.buffer.bytes, sizeof sha1.buffer.bytes));
      EXPECT_EQ(0u, md5.buffer.used + sha1.buffer.used);
      EXPECT_EQ(0u, md5.buffer.total + sha1.buffer.total);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(kMd5Iv[i], md5.state[i]);
      for (int i = 0; i < 5; ++i) EXPECT_EQ(kSha1Iv[i], sha1.state[i]);
    }
  }
}

// The length field is the total in bits modulo 2^64, most significant byte first for SHA-1
// and least significant first for MD5: set a total no test could feed and compare the
// last block with the one built by hand.
TEST(StreamState, LengthFieldHoldsTheTotalInBits) {
  // Times eight, the 2^61 term becomes 2^64 and drops out, leaving 0x48D159E268 bits. The low byte
  // 0x68 thus lands at index 56 for MD5 and at index 63 for SHA-1.
  const std::uint64_t total = (std::uint64_t{1} << 61) + (std::uint64_t{0x0123456789} << 3) + 5;
  unsigned char last[64] = {};
  // Five zero bytes stand for the pending data, followed by the padding marker. They match the
  // stream because Init leaves its buffer zeroed and the test writes no data into it.
  last[5] = 0x80;
  const std::uint64_t bits = total * 8;
  unsigned char little[64], big[64];
  std::memcpy(little, last, 64);
  std::memcpy(big, last, 64);
  for (int i = 0; i < 8; ++i) {
    little[56 + i] = static_cast<unsigned char>(bits >> (8 * i));
    big[56 + i] = static_cast<unsigned char>(bits >> (8 * (7 - i)));
  }
  // Arbitrary chaining values in place of a prefix that is never hashed; the block functions
  // update them in place, and the streams below get the same ones.
  std::uint32_t md5Expected[4] = {1, 2, 3, 4};
  std::uint32_t sha1Expected[5] = {1, 2, 3, 4, 5};
  zel::digest::Md5Blocks(md5Expected, little, 1);
  zel::digest::Sha1BlocksPortable(sha1Expected, big, 1);

  zel::digest::Md5Stream md5;
  zel::digest::Sha1Stream sha1;
  zel::digest::Md5Init(md5);
  zel::digest::Sha1Init(sha1, Path::kPortable);
  // Must follow Init, which would overwrite these words with the standard initial values.
  for (int i = 0; i < 4; ++i) md5.state[i] = static_cast<std::uint32_t>(i + 1);
  for (int i = 0; i < 5; ++i) sha1.state[i] = static_cast<std::uint32_t>(i + 1);
  md5.buffer.total = sha1.buffer.total = total;  // five bytes buffered of that total
  md5.buffer.used = sha1.buffer.used = 5;
  unsigned char digest[20];
  std::uint32_t md5Seen[4], sha1Seen[5];
  zel::digest::Md5Final(md5, digest);
  // Rebuilds words from the digest, least significant byte first for MD5. This has to happen
  // before Sha1Final, which reuses the same digest array.
  for (int i = 0; i < 4; ++i)
    md5Seen[i] = static_cast<std::uint32_t>(digest[4 * i]) | static_cast<std::uint32_t>(digest[4 * i + 1]) << 8 |
                 static_cast<std::uint32_t>(digest[4 * i + 2]) << 16 |
                 static_cast<std::uint32_t>(digest[4 * i + 3]) << 24;
  zel::digest::Sha1Final(sha1, digest);
  // SHA-1 writes its words most significant byte first, so the shifts run the other way.
  for (int i = 0; i < 5; ++i)
    sha1Seen[i] = static_cast<std::uint32_t>(digest[4 * i]) << 24 |
                  static_cast<std::uint32_t>(digest[4 * i + 1]) << 16 |
                  static_cast<std::uint32_t>(digest[4 * i + 2]) << 8 | static_cast<std::uint32_t>(digest[4 * i + 3]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(md5Expected[i], md5Seen[i]) << i;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sha1Expected[i], sha1Seen[i]) << i;
}

}  // namespace
}  // namespace zeltest
