// MD5, SHA-1 and the CRC through the C interface: the published digests, the classes'
// results, and for every way of cutting a message, the incremental calls give the
// one-shot result.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <zelencrypt/CZelCRC.h>
#include <zelencrypt/CZelHashEncrypt.h>

#include "capi/CApiSupport.h"
#include "digest/CrcVectors.h"
#include "digest/DigestVectors.h"
#include "digest/StreamSplits.h"
#include "support/Families.h"

namespace zeltest {
namespace {

// The C functions of one digest kind, beside the kind's entry in the family table.
struct CDigest {
  // Points into the family table, which supplies the label, the digest size and the class call
  // that ClassDigest compares against.
  const DigestKind* kind;
  // No buffer length is passed, so the caller must provide room for the longest digest, SHA-1's 20
  // bytes.
  int (*oneShot)(const void*, std::size_t, unsigned char*);
  std::string (*streamed)(const Split&, const Bytes&);  // create, updates, final, free
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the struct's
// raw bytes.
void PrintTo(const CDigest& d, std::ostream* os) { *os << d.kind->label; }

// The calls of one context type gathered in a table, so that Streamed and CheckCopies are each
// written once and instantiated for both digests.
template <typename Context>
struct Contexts {
  int (*create)(Context**);
  int (*update)(Context*, const void*, std::size_t);
  int (*finish)(Context*, unsigned char*);
  void (*release)(Context*);
  int (*copy)(const Context*, Context**);
};

// Passed to the templates by reference as a template argument, which requires an object with
// static storage such as this one.
const Contexts<zel_md5_ctx> kMd5Contexts{&zel_md5_create, &zel_md5_update, &zel_md5_final, &zel_md5_free,
                                         &zel_md5_copy};
const Contexts<zel_sha1_ctx> kSha1Contexts{&zel_sha1_create, &zel_sha1_update, &zel_sha1_final, &zel_sha1_free,
                                           &zel_sha1_copy};

// The message fed in the pieces of `split`, then the digest; the context is released.
template <typename Context, const Contexts<Context>& api, std::size_t kSize>
std::string Streamed(const Split& split, const Bytes& message) {
  Context* ctx = nullptr;
  // EXPECT, not ASSERT: a fatal assertion returns without a value and so compiles only in
  // functions returning void.
  EXPECT_EQ(RESULT_OK, api.create(&ctx));
  FeedPieces(split, message,
             [&](const char* piece, std::size_t n) { EXPECT_EQ(RESULT_OK, api.update(ctx, piece, n)); });
  // kSize must be the length the final writes, 16 for MD5 and 20 for SHA-1; nothing here checks it
  // against the context type.
  unsigned char digest[kSize];
  EXPECT_EQ(RESULT_OK, api.finish(ctx, digest));
  // The final leaves the context allocated, so it still has to be released.
  api.release(ctx);
  return ToHex(reinterpret_cast<const char*>(digest), kSize);
}

// The order matters: ForCase and the context tests take MD5 at index 0 and SHA-1 at index 1.
const CDigest kCDigests[] = {
    {&kMd5, &zel_md5, &Streamed<zel_md5_ctx, kMd5Contexts, 16>},
    {&kSha1, &zel_sha1, &Streamed<zel_sha1_ctx, kSha1Contexts, 20>},
};

// The buffer fits the longer digest, and only the kind's own size is turned into hex. For MD5 that
// is 16 of the 20 bytes, giving 32 hex digits.
std::string OneShot(const CDigest& d, const Bytes& message) {
  unsigned char digest[20] = {};
  EXPECT_EQ(RESULT_OK, d.oneShot(DataOrNull(message), message.size(), digest));
  return ToHex(reinterpret_cast<const char*>(digest), d.kind->size);
}

// The reference value for the parameterized test. The class call allocates the digest, returns its
// length and passes ownership to the caller.
std::string ClassDigest(const CDigest& d, const Bytes& message) {
  unsigned char* digest = nullptr;
  const unsigned int n = d.kind->bytes(reinterpret_cast<const unsigned char*>(DataOrNull(message)),
                                       static_cast<unsigned>(message.size()), &digest);
  // Takes the array before ToHex runs, so delete[] happens on every way out.
  const std::unique_ptr<unsigned char[]> owner(digest);
  return ToHex(reinterpret_cast<const char*>(digest), n);
}

// Any case that is not MD5 is treated as SHA-1, so a vector file of another digest must not be
// added without extending this.
const CDigest& ForCase(const Case& v) { return IsMd5(v) ? kCDigests[0] : kCDigests[1]; }

TEST(CDigestVectors, PublishedDigestsOneShotAndInEverySplit) {
  for (const char* file : kPublishedDigestFiles) {
    ForEachVector(file, [](Case& v) {
      const CDigest& d = ForCase(v);
      const Bytes message = MessageOf(v);
      const std::string expected = v.Get("MD");
      EXPECT_EQ(expected, OneShot(d, message));
      for (const Split& split : kSplits) EXPECT_EQ(expected, d.streamed(split, message)) << split.name;
    });
  }
}

// One record serves both digests: the expected value is looked up under each kind's label. Only
// the split at index 5 is run, so the choice depends on the order of kSplits.
TEST(CDigestVectors, AMillionA) {
  ForEachVector(kMillionA, [](Case& v) {
    const Bytes message = RepeatedMessageOf(v);
    for (const CDigest& d : kCDigests) {
      const std::string expected = v.Get(d.kind->label);
      EXPECT_EQ(expected, OneShot(d, message));
      EXPECT_EQ(expected, d.streamed(kSplits[5], message));
    }
  });
}

class CDigestAgainstClass : public ::testing::TestWithParam<CDigest> {};

// Every length around the block and padding edges: the one-shot call, each split, and
// the class's digest agree.
TEST_P(CDigestAgainstClass, OneShotAndEverySplitGiveTheClassDigest) {
  const CDigest& d = GetParam();
  for (std::size_t n : StreamLengths()) {
    SCOPED_TRACE(n);
    // The second argument changes with n, so that it is not the same for each length.
    const Bytes message = Pattern(n, static_cast<unsigned>(n) + 2);
    const std::string expected = ClassDigest(d, message);
    EXPECT_EQ(expected, OneShot(d, message));
    for (const Split& split : kSplits) EXPECT_EQ(expected, d.streamed(split, message)) << split.name;
  }
}

// The label becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(CApi, CDigestAgainstClass, ::testing::ValuesIn(kCDigests),
                         [](const auto& info) { return std::string(info.param.kind->label); });

// A final starts a new message on the same context.
TEST(CDigestContexts, FinalStartsANewMessage) {
  // 70 bytes are one 64-byte block and 6 buffered bytes. The final must therefore clear the
  // chaining state, the buffer and the length count, or the 30-byte digest would be wrong.
  const Bytes first = Pattern(70, 1), second = Pattern(30, 2);
  zel_sha1_ctx* ctx = nullptr;
  ASSERT_EQ(RESULT_OK, zel_sha1_create(&ctx));
  unsigned char digest[20];
  ASSERT_EQ(RESULT_OK, zel_sha1_update(ctx, first.data(), first.size()));
  ASSERT_EQ(RESULT_OK, zel_sha1_final(ctx, digest));
  // Compared now because the second final writes into the same buffer.
  EXPECT_EQ(OneShot(kCDigests[1], first), ToHex(reinterpret_cast<char*>(digest), 20));
  ASSERT_EQ(RESULT_OK, zel_sha1_update(ctx, second.data(), second.size()));
  ASSERT_EQ(RESULT_OK, zel_sha1_final(ctx, digest));
  EXPECT_EQ(OneShot(kCDigests[1], second), ToHex(reinterpret_cast<char*>(digest), 20));
  zel_sha1_free(ctx);
}

// A copy taken at any point, inside a block or on its edge, holds the prefix: the copy and
// the original each finish their own message, and neither disturbs the other.
template <typename Context, const Contexts<Context>& api, std::size_t kSize>
void CheckCopies(const CDigest& d) {
  SCOPED_TRACE(d.kind->label);
  const Bytes message = Pattern(200, 9), tail = Pattern(77, 10);
  // 55 is the last length whose padding fits its block: 55 + 1 marker + 8 length bytes = 64, while
  // 56 needs another block. 63 to 65 straddle the block edge, and at 200 the original gets an
  // empty update.
  for (std::size_t at : {0, 1, 55, 56, 63, 64, 65, 128, 199, 200}) {
    SCOPED_TRACE(at);
    Context* ctx = nullptr;
    ASSERT_EQ(RESULT_OK, api.create(&ctx));
    ASSERT_EQ(RESULT_OK, api.update(ctx, message.data(), at));
    Context* copy = nullptr;
    ASSERT_EQ(RESULT_OK, api.copy(ctx, &copy));
    ASSERT_NE(nullptr, copy);
    // The original moves on before the copy is fed, and both are fed before either finishes, so
    // any shared buffer or state would spoil a digest.
    ASSERT_EQ(RESULT_OK, api.update(ctx, message.data() + at, message.size() - at));
    ASSERT_EQ(RESULT_OK, api.update(copy, tail.data(), tail.size()));
    unsigned char whole[kSize], branched[kSize];
    ASSERT_EQ(RESULT_OK, api.finish(ctx, whole));
    ASSERT_EQ(RESULT_OK, api.finish(copy, branched));
    api.release(ctx);
    api.release(copy);
    // What the copy should have hashed: for at = 64, the first 64 bytes and the 77 of the tail,
    // 141 in all.
    Bytes prefixed(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(at));
    prefixed.insert(prefixed.end(), tail.begin(), tail.end());
    EXPECT_EQ(OneShot(d, message), ToHex(reinterpret_cast<char*>(whole), kSize));
    EXPECT_EQ(OneShot(d, prefixed), ToHex(reinterpret_cast<char*>(branched), kSize));
  }
  // Refused without a context or a place for the copy, which keeps what it held.
  char mark = 'c';
  // Only compared, not dereferenced. Being non-null, it also reveals a refusal that overwrites the
  // slot with null.
  Context* const sentinel = reinterpret_cast<Context*>(&mark);
  Context* copy = sentinel;
  EXPECT_EQ(RESULT_INVALID_PARAM, api.copy(nullptr, &copy));
  EXPECT_EQ(sentinel, copy);
  Context* ctx = nullptr;
  ASSERT_EQ(RESULT_OK, api.create(&ctx));
  EXPECT_EQ(RESULT_INVALID_PARAM, api.copy(ctx, nullptr));
  api.release(ctx);
}

TEST(CDigestContexts, CopiesBranchAtAnyPoint) {
  CheckCopies<zel_md5_ctx, kMd5Contexts, 16>(kCDigests[0]);
  CheckCopies<zel_sha1_ctx, kSha1Contexts, 20>(kCDigests[1]);
}

// ---- CRC ---------------------------------------------------------------------------------

unsigned short CrcInPieces(const Split& split, const Bytes& message) {
  // The CRC needs no context: it starts at 0, and each result is the starting value of the next
  // piece.
  unsigned short crc = 0;
  FeedPieces(split, message, [&](const char* piece, std::size_t n) { crc = zel_crc16_update(crc, piece, n); });
  return crc;
}

TEST(CCrc, CheckValueOneShotAndInEverySplit) {
  ForEachVector(kCrcCheck, [](Case& v) {
    const Bytes message = v.GetBytes<char>("MSG");
    const unsigned short expected = CrcOf(v);
    EXPECT_EQ(expected, zel_crc16(message.data(), message.size()));
    for (const Split& split : kSplits) EXPECT_EQ(expected, CrcInPieces(split, message)) << split.name;
  });
}

TEST(CCrc, TheClassCrcOverEveryLengthAndSplit) {
  for (std::size_t n : StreamLengths()) {
    SCOPED_TRACE(n);
    const Bytes message = Pattern(n, static_cast<unsigned>(n) + 6);
    const unsigned short expected = CZelCRC::CalcCRC16(message.data(), 0, static_cast<unsigned>(n));
    EXPECT_EQ(expected, zel_crc16(DataOrNull(message), n));
    for (const Split& split : kSplits) EXPECT_EQ(expected, CrcInPieces(split, message)) << split.name;
  }
}

// The running value is the caller's to carry: any starting value continues as the class's.
TEST(CCrc, ContinuesFromAnyValue) {
  const Bytes message = Pattern(37, 8);
  // Includes zero, the lowest bit alone, the highest bit alone and all ones, so a shift or sign
  // error at either end of the 16 bits would show.
  for (unsigned start : {0x0000u, 0x0001u, 0x8000u, 0xFFFFu, 0x31C3u}) {
    const auto crc = static_cast<unsigned short>(start);
    EXPECT_EQ(CZelCRC::UpdateCRC16(crc, message.data(), message.size()),
              zel_crc16_update(crc, message.data(), message.size()));
    // An empty update must return the value unchanged.
    EXPECT_EQ(crc, zel_crc16_update(crc, message.data(), 0));
  }
}

}  // namespace
}  // namespace zeltest
