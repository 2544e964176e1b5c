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

std::string Upper(std::string hex) {
  for (char& c : hex)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return hex;
}

// The raw MD5 digest as uppercase hex, with the array owned here.
std::string RawMd5(const unsigned char* data, unsigned length) {
  unsigned char* digest = nullptr;
  EXPECT_EQ(16u, CZelHashEncrypt::CalcMD5(data, length, &digest));
  std::unique_ptr<unsigned char[]> owned(digest);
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

class PublishedDigest : public ::testing::TestWithParam<DigestVector> {};

TEST_P(PublishedDigest, EveryFormGivesThePublishedDigest) {
  const DigestVector& v = GetParam();
  ExpectAllForms(Bytes(v.message.begin(), v.message.end()), v.md5, v.sha1);
}

INSTANTIATE_TEST_SUITE_P(RfcAndFips, PublishedDigest, ::testing::ValuesIn(kPublishedVectors),
                         [](const auto& info) { return std::string(info.param.name); });

class BoundaryDigest : public ::testing::TestWithParam<BoundaryVector> {};

TEST_P(BoundaryDigest, PaddingInOneOrTwoFinalBlocks) {
  const BoundaryVector& v = GetParam();
  Bytes message(v.length);
  for (unsigned i = 0; i < v.length; ++i) message[i] = static_cast<char>(i);
  ExpectAllForms(message, v.md5, v.sha1);
}

INSTANTIATE_TEST_SUITE_P(Lengths, BoundaryDigest, ::testing::ValuesIn(kBoundaryVectors),
                         [](const auto& info) { return "Length" + std::to_string(info.param.length); });

TEST(HashEncrypt, MillionA) {
  ExpectAllForms(Bytes(kMillionLength, 'a'), kMillionAMd5, kMillionASha1);
}

TEST(HashEncrypt, EmptyMessageWithNullDataStillAllocatesTheDigest) {
  EXPECT_EQ("D41D8CD98F00B204E9800998ECF8427E", RawMd5(nullptr, 0));
  EXPECT_EQ("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", RawSha1(nullptr, 0));
  EXPECT_EQ("D41D8CD98F00B204E9800998ECF8427E", CZelHashEncrypt::CalcMD5(nullptr, 0));
  EXPECT_EQ("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", CZelHashEncrypt::CalcSHA1(nullptr, 0));
}

TEST(HashEncrypt, HexTextIsUppercaseWithoutSeparators) {
  const Bytes message = Pattern(1000, 3);
  const std::string md5 = CZelHashEncrypt::CalcMD5(message.data(), 1000);
  const std::string sha1 = CZelHashEncrypt::CalcSHA1(message.data(), 1000);
  ASSERT_EQ(32u, md5.size());
  ASSERT_EQ(40u, sha1.size());
  for (const std::string& text : {md5, sha1})
    EXPECT_EQ(std::string::npos, text.find_first_not_of("0123456789ABCDEF")) << text;
}

TEST(HashEncrypt, ZeroBytesAndHighBytesAreData) {
  // The hex overloads take char: bytes >= 0x80 must hash as their unsigned value.
  Bytes message(300);
  for (unsigned i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i % 3 == 0 ? 0 : 0x80 + i % 128);
  const auto length = static_cast<unsigned>(message.size());
  EXPECT_EQ(RawMd5(AsBytes(message), length), CZelHashEncrypt::CalcMD5(message.data(), length));
  EXPECT_EQ(RawSha1(AsBytes(message), length), CZelHashEncrypt::CalcSHA1(message.data(), length));
  EXPECT_NE(CZelHashEncrypt::CalcMD5(message.data(), length), CZelHashEncrypt::CalcMD5(message.data(), 1));
}

// Our own digests and Crypto++'s agree for every length over a few blocks, each message
// allocated exactly to size.
TEST(HashEncrypt, AgreesWithHexDigestsForEveryLengthUpTo300) {
  for (unsigned length = 0; length <= 300; ++length) {
    SCOPED_TRACE(length);
    const Bytes message = Pattern(length, length + 7);
    EXPECT_EQ(CZelMD5::Cipher16(message.data(), length), CZelHashEncrypt::CalcMD5(message.data(), length));
    EXPECT_EQ(CZelSHA1::Cipher20(message.data(), length), CZelHashEncrypt::CalcSHA1(message.data(), length));
  }
}

}  // namespace
}  // namespace zeltest
