// The CZelRSA key object: generation, the reading of key component texts, the getters and
// the instance life cycle.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include <cryptopp/cryptlib.h>
#include <cryptopp/integer.h>
#include <cryptopp/nbtheory.h>
#include <cryptopp/rsa.h>

#include <zelencrypt/CZelRSA.h>

#include "rsa/RsaSupport.h"

namespace zeltest {
namespace {

using CryptoPP::Integer;

// Checks CZelRSA as a holder of three numbers: components go in by generation, as texts or as
// ints, and come back as decimal texts with bit and byte counts. Crypto++ integers serve as the
// reference for generated and long values. Tests that change components build their own instance
// in an RsaPtr, while the key from SharedKey is only read. The two tables drive parameterised
// tests, so a new parsing or counting rule needs a row, not a new test.
Integer FromDecimal(const std::string& text) { return Integer(text.c_str()); }

TEST(RsaKeyGeneration, Key1024HasExponent17AndMinimalPrivateExponent) {
  CZelRSA& rsa = SharedKey(1024);
  EXPECT_EQ(1024u, rsa.GetModulusBitCount());
  EXPECT_EQ(128u, rsa.GetModulusByteCount());
  EXPECT_EQ("17", rsa.GetPublicExponent());
  // 17 is 10001 in binary: five bits, which round up to one byte.
  EXPECT_EQ(5u, rsa.GetPublicExponentBitCount());
  EXPECT_EQ(1u, rsa.GetPublicExponentByteCount());

  // Factor n with the reference to check d = 17^-1 mod lcm(p-1, q-1) exactly.
  const Integer n = FromDecimal(rsa.GetModulus()), d = FromDecimal(rsa.GetPrivateExponent());
  CryptoPP::InvertibleRSAFunction reference;
  reference.Initialize(n, 17, d);
  const Integer lcm = CryptoPP::LCM(reference.GetPrime1() - 1, reference.GetPrime2() - 1);
  // The congruence alone would accept larger inverses too, so the range check after it is what
  // makes d the minimal one. With p = 5 and q = 11 the lcm is 20: both 13 and 33 pass here, since
  // 17 * 13 = 221 and 17 * 33 = 561 leave 1, but only 13 is below 20.
  EXPECT_EQ(Integer::One(), (d * 17) % lcm);
  EXPECT_LT(d, lcm);
  EXPECT_EQ(d.BitCount(), rsa.GetPrivateExponentBitCount());
  EXPECT_EQ(d.ByteCount(), rsa.GetPrivateExponentByteCount());
}

TEST(RsaKeyGeneration, SixteenBitsIsTheSmallestSize) {
  RsaPtr rsa(CZelRSA::CreateInstance(16));
  ASSERT_TRUE(rsa);
  // The size is exact: the modulus must lie between 32768 and 65535, with its top bit set.
  EXPECT_EQ(16u, rsa->GetModulusBitCount());
  EXPECT_EQ("17", rsa->GetPublicExponent());
}

class RsaKeyGenerationRefused : public ::testing::TestWithParam<unsigned int> {};

// The size is read as a signed 32-bit value: 2^31 and above are as small as negative.
TEST_P(RsaKeyGenerationRefused, ThrowsInvalidArgument) {
  // Starts as null so that a throw, which skips the assignment, leaves it null; the check after
  // the call would reveal an instance that was returned after all.
  CZelRSA* rsa = nullptr;
  EXPECT_THROW(rsa = CZelRSA::CreateInstance(GetParam()), CryptoPP::InvalidArgument);
  EXPECT_EQ(nullptr, rsa);
}

// 15 is the last size below the limit of 16. As signed values the last two are -2147483648 and -1,
// which a plain unsigned comparison with 16 would let through.
INSTANTIATE_TEST_SUITE_P(Sizes, RsaKeyGenerationRefused, ::testing::Values(0u, 1u, 15u, 0x80000000u, 0xFFFFFFFFu));

// Key component texts ------------------------------------------------------------------

struct ParseCase {
  const char* text;
  RSAByteOrder order;
  // What the getters must return: decimal without a suffix, with a minus sign for values below
  // zero.
  const char* decimal;
};

// Prints any order other than RSA_BIG_ENDIAN as little, which is also how such values are read.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << '"' << c.text << "\" " << (c.order == RSA_BIG_ENDIAN ? "big" : "little");
}

// In the little-endian hexadecimal rows the pairs are cut from the front, so an odd last digit
// forms the most significant byte alone: 0x123 splits into 12 and 3, giving 18 + 3 * 256 = 786.
// Octal 17o is turned digit by digit into 71, which is 57.
const ParseCase kParseCases[] = {
    // Radix from the last character.
    {"ffh", RSA_BIG_ENDIAN, "255"},
    {"FFH", RSA_BIG_ENDIAN, "255"},
    {"ff", RSA_BIG_ENDIAN, "0"},  // decimal: both letters skipped
    {"377o", RSA_BIG_ENDIAN, "255"},
    {"11111111b", RSA_BIG_ENDIAN, "255"},
    {"1b", RSA_BIG_ENDIAN, "1"},
    {"ab", RSA_BIG_ENDIAN, "0"},  // binary: a is no binary digit
    {"255.", RSA_BIG_ENDIAN, "255"},
    {"12a3", RSA_BIG_ENDIAN, "123"},
    {"1e3", RSA_BIG_ENDIAN, "13"},
    // Prefixes, only with more than two characters after the sign.
    {"0xff", RSA_BIG_ENDIAN, "255"},
    {"0XFF", RSA_BIG_ENDIAN, "255"},
    {"0x", RSA_BIG_ENDIAN, "0"},
    {"0o17", RSA_BIG_ENDIAN, "15"},
    {"0nffh", RSA_BIG_ENDIAN, "0"},    // the prefix beats the suffix
    {"0b101", RSA_BIG_ENDIAN, "101"},  // no binary prefix
    // Sign: only as the very first character.
    {"-42", RSA_BIG_ENDIAN, "-42"},
    {"--42", RSA_BIG_ENDIAN, "-42"},
    {"- 42", RSA_BIG_ENDIAN, "-42"},
    {" -42", RSA_BIG_ENDIAN, "42"},
    {"+42", RSA_BIG_ENDIAN, "42"},
    {"42-", RSA_BIG_ENDIAN, "42"},
    {"-0", RSA_BIG_ENDIAN, "0"},
    {"-", RSA_BIG_ENDIAN, "0"},
    {"", RSA_BIG_ENDIAN, "0"},
    {"-0x10", RSA_BIG_ENDIAN, "-16"},
    // Separators and blanks are skipped.
    {"1,000 000", RSA_BIG_ENDIAN, "1000000"},
    {" 17", RSA_BIG_ENDIAN, "17"},
    {"1\t7", RSA_BIG_ENDIAN, "17"},
    // Little-endian: hexadecimal in byte pairs, first pair least significant; other radixes
    // read from the end.
    {"123", RSA_LITTLE_ENDIAN, "321"},
    {"0x0102", RSA_LITTLE_ENDIAN, "513"},
    {"0x123", RSA_LITTLE_ENDIAN, "786"},
    {"0xabc", RSA_LITTLE_ENDIAN, "3243"},
    {"17o", RSA_LITTLE_ENDIAN, "57"},
    {"0102h", RSA_LITTLE_ENDIAN, "513"},
    {"-123", RSA_LITTLE_ENDIAN, "-321"},
    // Only RSA_BIG_ENDIAN reads big-endian.
    {"123", static_cast<RSAByteOrder>(2), "321"},
    {"0x0102", static_cast<RSAByteOrder>(-1), "513"},
};

class RsaComponentText : public ::testing::TestWithParam<ParseCase> {};

// Every setter reads the same way; each writes its own component only.
TEST_P(RsaComponentText, EachSetterReadsIt) {
  const ParseCase& c = GetParam();
  // The starting values are distinct and 7 is no expected result in the table, so a private
  // exponent written by another setter shows up.
  RsaPtr rsa(CZelRSA::CreateInstance(3, 5, 7));
  rsa->SetModulus(c.text, c.order);
  EXPECT_EQ(c.decimal, rsa->GetModulus());
  rsa->SetPublicExponent(c.text, c.order);
  EXPECT_EQ(c.decimal, rsa->GetPublicExponent());
  EXPECT_EQ("7", rsa->GetPrivateExponent());
  rsa->SetPrivateExponent(c.text, c.order);
  EXPECT_EQ(c.decimal, rsa->GetPrivateExponent());
  // One byte order applies to all three texts; the single digit 5 reads alike in both.
  RsaPtr imported(CZelRSA::CreateInstance(c.text, "5", c.text, c.order));
  EXPECT_EQ(c.decimal, imported->GetModulus());
  EXPECT_EQ(c.decimal, imported->GetPrivateExponent());
}

INSTANTIATE_TEST_SUITE_P(Examples, RsaComponentText, ::testing::ValuesIn(kParseCases));

TEST(RsaComponentTexts, StopsAtTheFirstZeroByte) {
  RsaPtr rsa(CZelRSA::CreateInstance(0, 0, 0));
  // The explicit length 5 keeps the zero byte and the 34 behind it; without it the string itself
  // would end at 12. The literal is split because \034 would be read as one octal escape.
  rsa->SetModulus(std::string("12\0"
                              "34",
                              5),
                  RSA_BIG_ENDIAN);
  // Were the zero byte skipped like a blank, the result would be 1234.
  EXPECT_EQ("12", rsa->GetModulus());
}

TEST(RsaComponentTexts, LongTextsRoundTripThroughTheGetters) {
  const std::string decimal = SharedKey(1024).GetModulus();
  RsaPtr rsa(CZelRSA::CreateInstance(decimal, decimal, decimal, RSA_BIG_ENDIAN));
  EXPECT_EQ(decimal, rsa->GetModulus());
  EXPECT_EQ(1024u, rsa->GetModulusBitCount());
  // The same value in hexadecimal, both ways round.
  const std::string hex = CryptoPP::IntToString(Integer(decimal.c_str()), 16);
  // The suffix has to be added by hand: without it the last digit would choose the radix, and most
  // texts would be read as decimal.
  rsa->SetPublicExponent(hex + "h", RSA_BIG_ENDIAN);
  EXPECT_EQ(decimal, rsa->GetPublicExponent());
  std::string reversed;  // byte pairs, least significant first
  // Taking pairs from the end turns 0102 into 0201. The digit count must be even or the first
  // digit would be lost; a 1024-bit value has exactly 256 hexadecimal digits.
  for (std::size_t i = hex.size(); i >= 2; i -= 2) reversed += hex.substr(i - 2, 2);
  rsa->SetPrivateExponent("0x" + reversed, RSA_LITTLE_ENDIAN);
  EXPECT_EQ(decimal, rsa->GetPrivateExponent());
}

// Integer values and counts ------------------------------------------------------------

struct CountCase {
  int value;
  const char* decimal;
  // Sizes of the absolute value: bytes are the bits divided by 8, rounded up, so 9 bits need 2
  // bytes and zero needs none.
  unsigned int bits, bytes;
};

// INT_MIN needs one bit more than INT_MAX, since its magnitude is 2^31, a value that an int cannot
// hold when negated.
const CountCase kCountCases[] = {
    {0, "0", 0, 0},
    {1, "1", 1, 1},
    {255, "255", 8, 1},
    {256, "256", 9, 2},
    {-256, "-256", 9, 2},
    {-42, "-42", 6, 1},
    {INT_MAX, "2147483647", 31, 4},
    {INT_MIN, "-2147483648", 32, 4},
};

class RsaIntegerComponents : public ::testing::TestWithParam<CountCase> {};

TEST_P(RsaIntegerComponents, CountTheMagnitude) {
  const CountCase& c = GetParam();
  RsaPtr rsa(CZelRSA::CreateInstance(c.value, c.value, c.value));
  EXPECT_EQ(c.decimal, rsa->GetModulus());
  EXPECT_EQ(c.decimal, rsa->GetPublicExponent());
  EXPECT_EQ(c.decimal, rsa->GetPrivateExponent());
  EXPECT_EQ(c.bits, rsa->GetModulusBitCount());
  EXPECT_EQ(c.bits, rsa->GetPublicExponentBitCount());
  EXPECT_EQ(c.bits, rsa->GetPrivateExponentBitCount());
  EXPECT_EQ(c.bytes, rsa->GetModulusByteCount());
  EXPECT_EQ(c.bytes, rsa->GetPublicExponentByteCount());
  EXPECT_EQ(c.bytes, rsa->GetPrivateExponentByteCount());

  // 7 and 9 occur nowhere in the table, and the getters run after all three setters, so a later
  // setter that overwrote an earlier component would be noticed.
  rsa->SetModulus(7);
  rsa->SetPublicExponent(c.value);
  rsa->SetPrivateExponent(9);
  EXPECT_EQ("7", rsa->GetModulus());
  EXPECT_EQ(c.decimal, rsa->GetPublicExponent());
  EXPECT_EQ("9", rsa->GetPrivateExponent());
}

INSTANTIATE_TEST_SUITE_P(Values, RsaIntegerComponents, ::testing::ValuesIn(kCountCases));

TEST(RsaIntegerValues, NegativeTextKeepsItsSign) {
  RsaPtr rsa(CZelRSA::CreateInstance(0, 0, 0));
  rsa->SetModulus("-42", RSA_BIG_ENDIAN);
  EXPECT_EQ("-42", rsa->GetModulus());
  EXPECT_EQ(1u, rsa->GetModulusByteCount());
  rsa->SetPublicExponent(0);
  EXPECT_EQ("0", rsa->GetPublicExponent());
  EXPECT_EQ(0u, rsa->GetPublicExponentBitCount());
}

// Life cycle ---------------------------------------------------------------------------

TEST(RsaLifeCycle, FreeInstanceNullsThePointerAndIgnoresNull) {
  // Held as a raw pointer because FreeInstance needs its address and the test releases it itself.
  CZelRSA* rsa = CZelRSA::CreateInstance(1, 2, 3);
  ASSERT_NE(nullptr, rsa);
  CZelRSA::FreeInstance(&rsa);
  EXPECT_EQ(nullptr, rsa);
  CZelRSA::FreeInstance(&rsa);  // a second release does nothing
  EXPECT_EQ(nullptr, rsa);
  // Here the address itself is null, unlike the call before, which passed a valid address of a
  // null pointer.
  CZelRSA::FreeInstance(nullptr);
}

TEST(RsaLifeCycle, InstancesAreIndependent) {
  // Both start from equal values, so state shared between them would show as 99 in b.
  RsaPtr a(CZelRSA::CreateInstance(1, 2, 3)), b(CZelRSA::CreateInstance(1, 2, 3));
  a->SetModulus(99);
  EXPECT_EQ("99", a->GetModulus());
  EXPECT_EQ("1", b->GetModulus());
}

}  // namespace
}  // namespace zeltest
