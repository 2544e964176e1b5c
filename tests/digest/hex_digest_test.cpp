// CZelMD5::Cipher16 and CZelSHA1::Cipher20: the character-array contract and the string form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <zelencrypt/CZelHashEncrypt.h>
#include <zelencrypt/CZelMD5.h>
#include <zelencrypt/CZelSHA1.h>

#include "digest/DigestVectors.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

// Runs the same checks over the MD5 and SHA1 hex digests, with each family described by a row of
// function pointers. GetParam() hands a test its row; the test calls the string form or the char**
// form, or both, and compares the text with the other form, with the digest from CZelHashEncrypt
// or with one taken from a vector file. Lengths are passed explicitly, so a message may hold zero
// bytes.
struct HexFamily {
  const char* name;
  int (*intoArray)(const char*, unsigned, char**);
  std::string (*asString)(const char*, unsigned);
  std::string (*ownDigest)(const char*, unsigned);
  int digits;
  const char* vectors;  // the file whose empty message gives the empty digest
};

// Cipher16 and Cipher20 stand twice in their rows: the type of the field being filled selects the
// overload.
const HexFamily kFamilies[] = {
    {"MD5", CZelMD5::Cipher16, CZelMD5::Cipher16, CZelHashEncrypt::CalcMD5, 32, kMd5Rfc1321},
    {"SHA1", CZelSHA1::Cipher20, CZelSHA1::Cipher20, CZelHashEncrypt::CalcSHA1, 40, kSha1Fips180},
};

class HexDigest : public ::testing::TestWithParam<HexFamily> {};

TEST_P(HexDigest, EmptyInputGivesTheEmptyMessageDigest) {
  const HexFamily& f = GetParam();
  const std::string empty = EmptyDigestOf(f.vectors);
  Output out;
  ASSERT_EQ(f.digits, f.intoArray(nullptr, 0, out.slot()));
  EXPECT_EQ(empty, std::string(out.get()));
  EXPECT_EQ(empty, f.asString(nullptr, 0));
}

TEST_P(HexDigest, ArrayHoldsTheDigitsAndOneZeroByte) {
  const HexFamily& f = GetParam();
  const Bytes message = Pattern(777, 5);
  Output out;
  ASSERT_EQ(f.digits, f.intoArray(message.data(), 777, out.slot()));
  ASSERT_NE(nullptr, out.get());
  EXPECT_EQ(static_cast<std::size_t>(f.digits), std::strlen(out.get()));
  EXPECT_EQ('\0', out.get()[f.digits]);
  // Taken by count, so a zero byte among the digits would show up as a bad character.
  const std::string text(out.get(), f.digits);
  EXPECT_EQ(std::string::npos, text.find_first_not_of("0123456789ABCDEF")) << text;
  EXPECT_EQ(text, f.asString(message.data(), 777));
}

TEST_P(HexDigest, ZeroBytesInsideAreHashed) {
  const HexFamily& f = GetParam();
  const Bytes withZeros = FromHex("41 00 42 00 00 43");
  const std::string full = f.asString(withZeros.data(), 6);
  // Reading the data as a C string would stop after 41 and make these two equal.
  EXPECT_NE(full, f.asString(withZeros.data(), 1));
  EXPECT_NE(full, f.asString(withZeros.data(), 5));
  EXPECT_EQ(full, f.ownDigest(withZeros.data(), 6));
}

TEST_P(HexDigest, EqualsTheOwnDigestAcrossBlockCounts) {
  const HexFamily& f = GetParam();
  // 63, 64 and 65 lie around the 64-byte block of both hashes; 100003 is 1562 blocks and 35 bytes.
  for (unsigned length : {1u, 63u, 64u, 65u, 4096u, 100003u}) {
    SCOPED_TRACE(length);
    const Bytes message = Pattern(length, length);
    const std::string text = f.asString(message.data(), length);
    EXPECT_EQ(static_cast<std::size_t>(f.digits), text.size());
    EXPECT_EQ(f.ownDigest(message.data(), length), text);
  }
}

INSTANTIATE_TEST_SUITE_P(Families, HexDigest, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zeltest
