// Key component texts that are no key at all: only separators, a hundred thousand digits,
// negative values. Setting them never fails; every operation then gives its documented
// result code at once and leaves the caller's buffers as the frame promises. The hostile
// triples and the texts at and above the size bound are in rsa_hostile_key_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include <cryptopp/integer.h>
#include <cryptopp/misc.h>

#include <zelencrypt/CZelRSA.h>

#include "rsa/RsaSupport.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

constexpr unsigned int kUntouched = 0xA5A5A5A5u;
char gSentinel = 's';

// An odd number of `digits` decimal digits, no RSA modulus.
std::string Digits(std::size_t digits, unsigned seed) {
  std::string s(digits, '0');
  for (std::size_t i = 0; i < digits; ++i) s[i] = static_cast<char>('0' + (i * 7 + seed) % 10);
  s.front() = '9';
  s.back() = '7';
  return s;
}

struct BadKey {
  const char* name;
  std::string n, e, d;
  int encrypting;  // CipherOAEP and CipherPK1v15
  int decrypting;  // InvCipherOAEP and InvCipherPK1v15, one modulus-sized block
};

void PrintTo(const BadKey& k, std::ostream* os) { *os << k.name; }

std::vector<BadKey> BadKeys() {
  const CZelRSA& good = SharedKey(1024);
  const std::string n = good.GetModulus(), e = good.GetPublicExponent(), d = good.GetPrivateExponent();
  return {
      // Nothing to read: every component is 0, a modulus of no bytes.
      {"OnlySeparators", " ,\t, ,", ", ,", "\t\t", RESULT_INVALID_SIZE, RESULT_INVALID_SIZE},
      // Some 332,000 bits: stored as 2^16384, above the largest modulus the operations take.
      {"HundredThousandDigits", Digits(100000, 3), "17", Digits(301, 1), RESULT_INVALID_SIZE, RESULT_INVALID_SIZE},
      {"NegativeModulus", "-" + n, e, d, RESULT_CRYPTO_EXCEPTION, RESULT_CRYPTO_EXCEPTION},
      {"NegativeExponents", n, "-" + e, "-" + d, RESULT_CRYPTO_EXCEPTION, RESULT_CRYPTO_EXCEPTION},
      {"NegativeHexModulus", "-" + n + "h", e, d, RESULT_CRYPTO_EXCEPTION, RESULT_CRYPTO_EXCEPTION},
  };
}

class RsaBadKey : public ::testing::TestWithParam<BadKey> {};

TEST_P(RsaBadKey, OperationsRefuseItWithTheirDocumentedResult) {
  const BadKey& key = GetParam();
  RsaPtr rsa(CZelRSA::CreateInstance(key.n, key.e, key.d, RSA_BIG_ENDIAN));
  ASSERT_NE(nullptr, rsa);
  // The texts are stored as read, sign and all, up to the bound of 16,384 bits; reading
  // them never fails.
  if (key.n.find_first_of("0123456789") == std::string::npos) {
    EXPECT_EQ("0", rsa->GetModulus());
    EXPECT_EQ(0u, rsa->GetModulusByteCount());
  } else if (key.n.size() > 4933) {  // more digits than 2^16384 has
    EXPECT_EQ(CryptoPP::IntToString(CryptoPP::Integer::Power2(16384), 10), rsa->GetModulus());
    EXPECT_EQ(2049u, rsa->GetModulusByteCount());
    EXPECT_EQ(key.d, rsa->GetPrivateExponent());
  } else if (key.n.back() != 'h') {
    EXPECT_EQ(key.n, rsa->GetModulus());
    EXPECT_EQ(key.d, rsa->GetPrivateExponent());
  }

  const Bytes data = Pattern(10, 4);
  for (const RsaScheme& scheme : kRsaSchemes) {
    SCOPED_TRACE(scheme.label);
    char* output = &gSentinel;
    unsigned int length = kUntouched, filler = kUntouched;
    EXPECT_EQ(key.encrypting, ((*rsa).*scheme.cipher)(data.data(), 10, &output, length, filler));
    if (key.encrypting == RESULT_CRYPTO_EXCEPTION) {
      EXPECT_EQ(nullptr, output);
    } else {
      EXPECT_EQ(&gSentinel, output);
    }
    EXPECT_EQ(kUntouched, length);
    EXPECT_EQ(kUntouched, filler);

    const Bytes block = Pattern(rsa->GetModulusByteCount() ? rsa->GetModulusByteCount() : 1, 5);
    output = &gSentinel;
    length = kUntouched;
    EXPECT_EQ(key.decrypting,
              ((*rsa).*scheme.invCipher)(block.data(), static_cast<unsigned int>(block.size()), 0, &output, length));
    if (key.decrypting == RESULT_CRYPTO_EXCEPTION) {
      EXPECT_EQ(nullptr, output);
    } else {
      EXPECT_EQ(&gSentinel, output);
    }
    EXPECT_EQ(kUntouched, length);

    output = &gSentinel;
    EXPECT_EQ(key.decrypting,
              ((*rsa).*scheme.invCipherExact)(block.data(), static_cast<unsigned int>(block.size()), &output, length));
    EXPECT_EQ(key.decrypting == RESULT_CRYPTO_EXCEPTION ? nullptr : &gSentinel, output);
    EXPECT_EQ(kUntouched, length);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, RsaBadKey, ::testing::ValuesIn(BadKeys()),
                         [](const ::testing::TestParamInfo<BadKey>& info) { return info.param.name; });

// The integer forms: a modulus of at most 4 bytes is too short for every operation.
TEST(RsaBadKey, NegativeIntegersGiveATooShortModulus) {
  RsaPtr rsa(CZelRSA::CreateInstance(-3233, -17, -2753));
  EXPECT_EQ("-3233", rsa->GetModulus());
  EXPECT_EQ(2u, rsa->GetModulusByteCount());
  const Bytes data = Pattern(10, 4);
  for (const RsaScheme& scheme : kRsaSchemes) {
    char* output = &gSentinel;
    unsigned int length = kUntouched, filler = kUntouched;
    EXPECT_EQ(RESULT_INVALID_SIZE, ((*rsa).*scheme.cipher)(data.data(), 10, &output, length, filler));
    EXPECT_EQ(RESULT_INVALID_SIZE, ((*rsa).*scheme.invCipher)(data.data(), 10, 0, &output, length));
    EXPECT_EQ(RESULT_INVALID_SIZE, ((*rsa).*scheme.invCipherExact)(data.data(), 10, &output, length));
    EXPECT_EQ(&gSentinel, output);
    EXPECT_EQ(kUntouched, length);
    EXPECT_EQ(kUntouched, filler);
  }
}

}  // namespace
}  // namespace zeltest
