// CZelHashEncrypt against RFC 1321 and FIPS 180, around the padding boundaries, and in
// agreement with the Crypto++-based hex digests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <zelencrypt/CZelHashEncrypt.h>
#include <zelencrypt/CZelMD5.h>
#include <zelencrypt/CZelSHA1.h>

#include "digest/DigestVectors.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

// The raw MD5 digest as uppercase hex, with the array owned here.
std::string RawMd5(const unsigned char* data, unsigned length) {
  // Starts as null so that a call which sets no array can be told apart below.
  unsigned char* digest = nullptr;
  EXPECT_EQ(16u, CZelHashEncrypt::CalcMD5(data, length, &digest));
  // Takes the array over at once, so it is released with delete[] on either return path.
  std::unique_ptr<unsigned char[]> owned(digest);
  // Without an array the result is an empty string, which matches no real digest, so the caller's
  // comparison fails instead of this line reading through null.
  return digest == nullptr ? std::string() : Upper(ToHex(reinterpret_cast<const char*>(digest), 16));
}

std::string RawSha1(const unsigned char* data, unsigned length) {
  unsigned char* digest = nullptr;
  EXPECT_EQ(20u, CZelHashEncrypt::CalcSHA1(data, length, &digest));
  std::unique_ptr<unsigned char[]> owned(digest);
  return digest == nullptr ? std::string() : Upper(ToHex(reinterpret_cast<const char*>(digest), 20));
}

const unsigned char* AsBytes(const Bytes& b) { return reinterpret_cast<const unsigned char*>(b.data()); }

// Checks the four forms of one digest family on one message against `expected`.
void ExpectAllForms(const Bytes& message, const std::string& expectedMd5, const std::string& expectedSha1) {
  const auto length = static_cast<unsigned>(message.size());
  // An empty expected string means that the caller has no value for this family, and its forms are
  // skipped. Passing two empty strings would check nothing.
  if (!expectedMd5.empty()) {
    EXPECT_EQ(expectedMd5, RawMd5(AsBytes(message), length));
    EXPECT_EQ(expectedMd5, CZelHashEncrypt::CalcMD5(message.data(), length));
    EXPECT_EQ(expectedMd5, CZelMD5::Cipher16(message.data(), length));
  }
  if (!expectedSha1.empty()) {
    EXPECT_EQ(expectedSha1, RawSha1(AsBytes(message), length));
    EXPECT_EQ(expectedSha1, CZelHashEncrypt::CalcSHA1(message.data(), length));
    EXPECT_EQ(expectedSha1, CZelSHA1::Cipher20(message.data(), length));
  }
}

class PublishedDigest : public VectorTest {};

TEST_P(PublishedDigest, EveryFormGivesThePublishedDigest) {
  Case& v = Vector();
  const Bytes message = MessageOf(v);
  const std::string md = Upper(v.Get("MD"));
  // Each case of these files holds one digest, so it goes to the family its L names and the other
  // family gets the empty string that skips it.
  ExpectAllForms(message, IsMd5(v) ? md : "", IsMd5(v) ? "" : md);
}

// A parameter with an error is named without looking at its vector. GoogleTest needs names that
// are unique within an instantiation, so two cases of one file must not share a Len.
std::string LengthName(const ::testing::TestParamInfo<VectorParam>& info) {
  return info.param.error.empty() ? "Len" + info.param.vector.Peek("Len") : "Unreadable";
}

INSTANTIATE_TEST_SUITE_P(Rfc1321, PublishedDigest, VectorCases(kMd5Rfc1321), LengthName);
INSTANTIATE_TEST_SUITE_P(Fips180, PublishedDigest, VectorCases(kSha1Fips180), LengthName);
INSTANTIATE_TEST_SUITE_P(Fips180Md5, PublishedDigest, VectorCases(kMd5Fips180Message), LengthName);

class BoundaryDigest : public VectorTest {};

// Padding adds a 0x80 byte and an 8-byte length. A 55-byte message just fits in one 64-byte block
// (55 + 1 + 8), while 56 bytes push the length into a second one.
TEST_P(BoundaryDigest, PaddingInOneOrTwoFinalBlocks) {
  Case& v = Vector();
  ExpectAllForms(v.GetBytes<char>("Msg"), Upper(v.Get("MD5")), Upper(v.Get("SHA1")));
}

// Msg is peeked as hex text with two digits per byte, so 110 digits give the name Length55.
INSTANTIATE_TEST_SUITE_P(Lengths, BoundaryDigest, VectorCases(kBoundaryLengths), [](const auto& info) {
  return info.param.error.empty() ? "Length" + std::to_string(info.param.vector.Peek("Msg").size() / 2)
                                  : std::string("Unreadable");
});

// 1,000,000 bytes are exactly 15625 blocks of 64, so the padding takes a final block of its own.
TEST(HashEncrypt, MillionA) {
  ForEachVector(kMillionA, [](Case& v) {
    const Bytes message = RepeatedMessageOf(v);
    ExpectAllForms(message, Upper(v.Get("MD5")), Upper(v.Get("SHA1")));
  });
}

TEST(HashEncrypt, EmptyMessageWithNullDataStillAllocatesTheDigest) {
  // If a file had no empty message, the helper would return a sentence instead of a digest, and
  // each comparison below would fail.
  const std::string md5 = EmptyDigestOf(kMd5Rfc1321), sha1 = EmptyDigestOf(kSha1Fips180);
  // The raw helpers return an empty string when no array was set, so equality here also proves
  // that one was allocated.
  EXPECT_EQ(md5, RawMd5(nullptr, 0));
  EXPECT_EQ(sha1, RawSha1(nullptr, 0));
  EXPECT_EQ(md5, CZelHashEncrypt::CalcMD5(nullptr, 0));
  EXPECT_EQ(sha1, CZelHashEncrypt::CalcSHA1(nullptr, 0));
}

TEST(HashEncrypt, HexTextIsUppercaseWithoutSeparators) {
  const Bytes message = Pattern(1000, 3);
  const std::string md5 = CZelHashEncrypt::CalcMD5(message.data(), 1000);
  const std::string sha1 = CZelHashEncrypt::CalcSHA1(message.data(), 1000);
  // These stop the test on a wrong size: two digits per byte give 32 for MD5's 16 bytes and 40 for
  // SHA-1's 20.
  ASSERT_EQ(32u, md5.size());
  ASSERT_EQ(40u, sha1.size());
  for (const std::string& text : {md5, sha1})
    EXPECT_EQ(std::string::npos, text.find_first_not_of("0123456789ABCDEF")) << text;
}

TEST(HashEncrypt, ZeroBytesAndHighBytesAreData) {
  // The hex overloads take char: bytes >= 0x80 must hash as their unsigned value.
  Bytes message(300);
  // Every third byte is zero, starting with the first, and the others lie between 0x80 and 0xFF.
  // Code that treated the data as a C string would stop before the first byte.
  for (unsigned i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i % 3 == 0 ? 0 : 0x80 + i % 128);
  const auto length = static_cast<unsigned>(message.size());
  EXPECT_EQ(RawMd5(AsBytes(message), length), CZelHashEncrypt::CalcMD5(message.data(), length));
  EXPECT_EQ(RawSha1(AsBytes(message), length), CZelHashEncrypt::CalcSHA1(message.data(), length));
  // The two calls share the leading zero byte and differ only in length. A form that stopped at a
  // zero would hash nothing in both and return equal texts.
  EXPECT_NE(CZelHashEncrypt::CalcMD5(message.data(), length), CZelHashEncrypt::CalcMD5(message.data(), 1));
}

// Our own digests and Crypto++'s agree for every length over a few blocks, each message
// allocated exactly to size.
TEST(HashEncrypt, AgreesWithHexDigestsForEveryLengthUpTo300) {
  // The range passes four block ends (64, 128, 192, 256) and the points where the padding spills
  // into another block, such as 55 to 56 and 119 to 120.
  for (unsigned length = 0; length <= 300; ++length) {
    SCOPED_TRACE(length);
    const Bytes message = Pattern(length, length + 7);
    EXPECT_EQ(CZelMD5::Cipher16(message.data(), length), CZelHashEncrypt::CalcMD5(message.data(), length));
    EXPECT_EQ(CZelSHA1::Cipher20(message.data(), length), CZelHashEncrypt::CalcSHA1(message.data(), length));
  }
}

}  // namespace
}  // namespace zeltest
