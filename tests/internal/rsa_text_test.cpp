// White-box tests of the RSA key component texts: ParseComponent reads every text as
// Crypto++'s Integer text constructor does, up to the 16,384-bit bound, and DecimalText
// writes what IntToString writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include <cryptopp/integer.h>
#include <cryptopp/misc.h>
#include <cryptopp/osrng.h>

#include "rsa/RsaKey.h"

namespace zeltest {
namespace {

using CryptoPP::Integer;
using zel::rsa::DecimalText;
using zel::rsa::kMaxComponentBits;
using zel::rsa::ParseComponent;

// Crypto++'s reading, with the bound applied as ParseComponent documents it.
Integer Reference(const std::string& text, RSAByteOrder order) {
  Integer value(text.c_str(), order == RSA_BIG_ENDIAN ? CryptoPP::BIG_ENDIAN_ORDER : CryptoPP::LITTLE_ENDIAN_ORDER);
  if (value.BitCount() > kMaxComponentBits) {
    const bool negative = value.IsNegative();
    value = Integer::Power2(kMaxComponentBits);
    if (negative) value.Negate();
  }
  return value;
}

// Random texts from the characters that matter to the rules: digits, hexadecimal letters,
// radix letters and prefixes, signs, separators, a zero byte and bytes above 0x7F. One in
// a hundred is thousands of characters long, so that the bound is crossed in every radix.
TEST(RsaComponentParse, AgreesWithCryptoPPOnRandomTexts) {
  static const char kAlphabet[] = "0123456789abcdefABCDEFxXhHoObBnN- ,.\t+\x80\xff";
  std::mt19937 gen(20240611);
  for (int i = 0; i < 20000; ++i) {
    std::size_t length = gen() % 12;
    if (i % 100 == 0) length = gen() % 9000;
    std::string text;
    for (std::size_t j = 0; j < length; ++j) text += kAlphabet[gen() % (sizeof kAlphabet - 1)];
    if (gen() % 4 == 0 && !text.empty()) text[0] = '-';
    if (gen() % 4 == 0 && text.size() > 3) {  // a prefix, after the sign if there is one
      const std::size_t at = text[0] == '-' ? 1 : 0;
      text[at] = '0';
      text[at + 1] = "xXnNoO"[gen() % 6];
    }
    if (gen() % 16 == 0) text.insert(gen() % (text.size() + 1), 1, '\0');
    for (RSAByteOrder order : {RSA_BIG_ENDIAN, RSA_LITTLE_ENDIAN}) {
      ASSERT_EQ(Reference(text, order), ParseComponent(text, order))
          << text.substr(0, 80) << " (" << text.size() << " characters) order " << order;
    }
  }
}

// The bound in each radix and order: 2^16384 - 1 is read exactly, 2^16384 and above give
// 2^16384, whatever the number of characters.
TEST(RsaComponentParse, BoundIsExactInEveryRadix) {
  const Integer ceiling = Integer::Power2(kMaxComponentBits);
  struct Radix {
    unsigned int base;
    const char* suffix;
  };
  for (const Radix& radix : {Radix{10, ""}, Radix{16, "h"}, Radix{8, "o"}, Radix{2, "b"}}) {
    SCOPED_TRACE(radix.base);
    for (const Integer& value : {ceiling - 1, ceiling, ceiling + 1, ceiling * 3, Integer::Power2(20000) - 1}) {
      const std::string digits = CryptoPP::IntToString(value, radix.base);
      const Integer expected = value < ceiling ? value : ceiling;
      EXPECT_EQ(expected, ParseComponent(digits + radix.suffix, RSA_BIG_ENDIAN));
      EXPECT_EQ(-expected, ParseComponent("-" + digits + radix.suffix, RSA_BIG_ENDIAN));
      // Little-endian, other than hexadecimal: the digits from the end.
      if (radix.base != 16) {
        const std::string reversed(digits.rbegin(), digits.rend());
        EXPECT_EQ(expected, ParseComponent(reversed + radix.suffix, RSA_LITTLE_ENDIAN));
      }
    }
  }
  // Little-endian hexadecimal: 2048 bytes fit, a nonzero 2049th does not.
  EXPECT_EQ(ceiling - 1, ParseComponent("0x" + std::string(4096, 'f'), RSA_LITTLE_ENDIAN));
  EXPECT_EQ(ceiling - 1, ParseComponent("0x" + std::string(4096, 'f') + std::string(5000, '0'), RSA_LITTLE_ENDIAN));
  EXPECT_EQ(ceiling, ParseComponent("0x" + std::string(4096, '0') + "01", RSA_LITTLE_ENDIAN));
  EXPECT_EQ(ceiling, ParseComponent("0x" + std::string(4096, '0') + "1", RSA_LITTLE_ENDIAN));
  EXPECT_EQ(ceiling,
            ParseComponent("0x" + std::string(4096, '0') + "00" + std::string(999, '0') + "1", RSA_LITTLE_ENDIAN));
}

TEST(RsaComponentParse, CostDoesNotGrowWithTheValue) {
  // A million digits: Crypto++'s own reading takes minutes for this.
  const std::string million(1000000, '9');
  EXPECT_EQ(Integer::Power2(kMaxComponentBits), ParseComponent(million, RSA_BIG_ENDIAN));
  EXPECT_EQ(Integer::Power2(kMaxComponentBits), ParseComponent(million, RSA_LITTLE_ENDIAN));
  EXPECT_EQ(Integer::Power2(kMaxComponentBits), ParseComponent(million + "h", RSA_LITTLE_ENDIAN));
  EXPECT_EQ(Integer(17), ParseComponent(std::string(1000000, '0') + "17", RSA_BIG_ENDIAN));
}

TEST(RsaDecimalText, AgreesWithIntToString) {
  CryptoPP::AutoSeededRandomPool rng;
  std::vector<Integer> values = {Integer::Zero(),
                                 Integer::One(),
                                 Integer(-1),
                                 Integer(9),
                                 Integer(10),
                                 Integer::Power2(63),
                                 Integer::Power2(64),
                                 Integer::Power2(64) - 1,
                                 Integer::Power2(kMaxComponentBits),
                                 -Integer::Power2(kMaxComponentBits)};
  // Powers of ten and their neighbours: chunks of zeros and nines.
  Integer ten = Integer::One();
  for (int i = 0; i < 60; ++i, ten *= 10) {
    values.push_back(ten);
    values.push_back(ten - 1);
    values.push_back(-(ten + 1));
  }
  for (unsigned int bits : {5u, 64u, 65u, 127u, 1000u, 2048u, 16384u}) {
    Integer v;
    v.Randomize(rng, bits);
    values.push_back(v);
    values.push_back(-v);
  }
  for (const Integer& v : values) EXPECT_EQ(CryptoPP::IntToString(v, 10), DecimalText(v));
}

}  // namespace
}  // namespace zeltest
