// Imported and edited keys decrypt: the private factors are worked out again from n, e and
// d, and a triple that is no RSA key is refused with RESULT_CRYPTO_EXCEPTION.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cryptopp/integer.h>
#include <cryptopp/nbtheory.h>
#include <cryptopp/osrng.h>

#include <zelencrypt/CZelRSA.h>

#include "rsa/RsaSupport.h"

namespace zeltest {
namespace {

using CryptoPP::Integer;

std::string Decimal(const Integer& value) { return CryptoPP::IntToString(value, 10); }

class RsaImport : public ::testing::TestWithParam<RsaScheme> {};

TEST_P(RsaImport, ExportedThenImportedKeyDecryptsAndEncrypts) {
  CZelRSA& original = SharedKey(1024);
  const Bytes plain = Pattern(300, 11);
  const Sealed sealed = Seal(original, GetParam(), plain);
  ASSERT_EQ(RESULT_OK, sealed.result);

  RsaPtr imported = ImportCopy(original);
  EXPECT_EQ(original.GetModulus(), imported->GetModulus());
  const Opened opened = Open(*imported, GetParam(), sealed.cipherText, sealed.filler);
  ASSERT_EQ(RESULT_OK, opened.result);
  EXPECT_EQ(plain, opened.plain);

  // And the other way round.
  const Sealed back = Seal(*imported, GetParam(), plain);
  ASSERT_EQ(RESULT_OK, back.result);
  EXPECT_EQ(plain, Open(original, GetParam(), back.cipherText, back.filler).plain);
}

TEST_P(RsaImport, HexadecimalLittleEndianImportDecrypts) {
  CZelRSA& original = SharedKey(1024);
  auto littleHex = [](const std::string& decimal) {
    std::string hex = CryptoPP::IntToString(Integer(decimal.c_str()), 16);
    if (hex.size() % 2) hex.insert(0, "0");
    std::string out = "0x";
    for (std::size_t i = hex.size(); i >= 2; i -= 2) out += hex.substr(i - 2, 2);
    return out;
  };
  RsaPtr imported(CZelRSA::CreateInstance(littleHex(original.GetModulus()), littleHex(original.GetPublicExponent()),
                                          littleHex(original.GetPrivateExponent()), RSA_LITTLE_ENDIAN));
  ASSERT_EQ(original.GetModulus(), imported->GetModulus());
  const Bytes plain = Pattern(100, 2);
  const Sealed sealed = Seal(original, GetParam(), plain);
  EXPECT_EQ(plain, Open(*imported, GetParam(), sealed.cipherText, sealed.filler).plain);
}

// Replacing the key of a generated instance with the setters: decryption follows.
TEST_P(RsaImport, SettersReplaceTheWholeKey) {
  CZelRSA& other = SharedKey(1024);
  const Bytes plain = Pattern(50, 3);
  const Sealed sealed = Seal(other, GetParam(), plain);
  ASSERT_EQ(RESULT_OK, sealed.result);

  RsaPtr rsa(CZelRSA::CreateInstance(512));
  // A first round trip under the generated key, so that the change must be noticed.
  const Sealed own = Seal(*rsa, GetParam(), plain);
  ASSERT_EQ(plain, Open(*rsa, GetParam(), own.cipherText, own.filler).plain);
  rsa->SetModulus(other.GetModulus(), RSA_BIG_ENDIAN);
  // Halfway, n and d do not belong together: refused, and nothing is kept of the refusal.
  const Opened half = Open(*rsa, GetParam(), sealed.cipherText, sealed.filler);
  EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, half.result);
  EXPECT_TRUE(half.outputNull);
  rsa->SetPublicExponent(other.GetPublicExponent(), RSA_BIG_ENDIAN);
  rsa->SetPrivateExponent(other.GetPrivateExponent(), RSA_BIG_ENDIAN);
  const Opened opened = Open(*rsa, GetParam(), sealed.cipherText, sealed.filler);
  ASSERT_EQ(RESULT_OK, opened.result);
  EXPECT_EQ(plain, opened.plain);
}

// Setting each component to the text its getter returns leaves a working key.
TEST_P(RsaImport, SettingTheExportedValuesKeepsTheKey) {
  RsaPtr rsa(CZelRSA::CreateInstance(512));
  const std::string n = rsa->GetModulus(), e = rsa->GetPublicExponent(), d = rsa->GetPrivateExponent();
  rsa->SetModulus(n, RSA_BIG_ENDIAN);
  rsa->SetPublicExponent(e, RSA_BIG_ENDIAN);
  rsa->SetPrivateExponent(d, RSA_BIG_ENDIAN);
  EXPECT_EQ(n, rsa->GetModulus());
  EXPECT_EQ(e, rsa->GetPublicExponent());
  EXPECT_EQ(d, rsa->GetPrivateExponent());
  const Bytes plain = Pattern(30, 4);
  const Sealed sealed = Seal(*rsa, GetParam(), plain);
  ASSERT_EQ(RESULT_OK, sealed.result);
  EXPECT_EQ(plain, Open(*rsa, GetParam(), sealed.cipherText, sealed.filler).plain);
}

// Encryption uses n and e alone, so it follows a replacement at once.
TEST_P(RsaImport, EncryptionFollowsTheReplacedModulus) {
  CZelRSA& other = SharedKey(1024);
  RsaPtr rsa(CZelRSA::CreateInstance(512));
  const Bytes plain = Pattern(20, 6);
  ASSERT_EQ(64u, Seal(*rsa, GetParam(), plain).length);
  rsa->SetModulus(other.GetModulus(), RSA_BIG_ENDIAN);
  const Sealed sealed = Seal(*rsa, GetParam(), plain);
  ASSERT_EQ(RESULT_OK, sealed.result);
  EXPECT_EQ(128u, sealed.length);
  EXPECT_EQ(plain, Open(other, GetParam(), sealed.cipherText, sealed.filler).plain);
}

INSTANTIATE_TEST_SUITE_P(Schemes, RsaImport, ::testing::ValuesIn(kRsaSchemes),
                         [](const auto& info) { return std::string(info.param.label); });

// Keys that are no RSA key -------------------------------------------------------------

struct BadKey {
  const char* name;
  std::string n, e, d;
  int encrypt;  // encryption needs only a valid public key
};

void PrintTo(const BadKey& k, std::ostream* os) { *os << k.name; }

// A prime of `bits` bits with gcd(17, p - 1) = 1.
Integer PrimeFor17(unsigned int bits) {
  CryptoPP::AutoSeededRandomPool rng;
  for (;;) {
    Integer p;
    p.Randomize(rng, Integer::Power2(bits - 1), Integer::Power2(bits) - 1, Integer::PRIME);
    if (CryptoPP::GCD(Integer(17), p - 1) == Integer::One()) return p;
  }
}

const std::vector<BadKey>& BadKeys() {
  static const std::vector<BadKey> keys = [] {
    CZelRSA& good = SharedKey(1024);
    const std::string n = good.GetModulus(), e = good.GetPublicExponent(), d = good.GetPrivateExponent();
    const Integer N(n.c_str()), D(d.c_str());
    // A prime modulus with e·d ≡ 1 mod (p - 1), and a prime square with e·d ≡ 1 mod
    // p(p - 1): textbook RSA works with both, but factoring n from d never ends.
    const Integer p = PrimeFor17(1024), q = PrimeFor17(512);
    const Integer squareOrder = q * (q - 1);
    return std::vector<BadKey>{
        {"ExponentsOne", n, "1", "1", RESULT_CRYPTO_EXCEPTION},
        {"PublicExponentOne", n, "1", d, RESULT_CRYPTO_EXCEPTION},
        {"PrivateExponentOne", n, e, "1", RESULT_OK},
        {"PrimeModulus", Decimal(p), "17", Decimal(Integer(17).InverseMod(p - 1)), RESULT_OK},
        {"PrimeSquareModulus", Decimal(q * q), "17", Decimal(Integer(17).InverseMod(squareOrder)), RESULT_OK},
        {"EvenModulus", Decimal(N + 1), e, d, RESULT_CRYPTO_EXCEPTION},
        {"NegativeModulus", "-" + n, e, d, RESULT_CRYPTO_EXCEPTION},
        {"EvenPrivateExponent", n, e, Decimal(D + 1), RESULT_OK},
        {"NegativePrivateExponent", n, e, "-" + d, RESULT_OK},
        {"PrivateExponentAboveModulus", n, e, Decimal(D + N), RESULT_OK},
        {"InconsistentPrivateExponent", n, e, Decimal(D + 2), RESULT_OK},
    };
  }();
  return keys;
}

class RsaRefusedKey : public ::testing::TestWithParam<RsaScheme> {};

// Decryption under such a key ends, and ends with the one code and a null output.
TEST_P(RsaRefusedKey, DecryptionEndsWithCryptoException) {
  const RsaScheme& scheme = GetParam();
  for (const BadKey& bad : BadKeys()) {
    SCOPED_TRACE(bad.name);
    RsaPtr rsa(CZelRSA::CreateInstance(bad.n, bad.e, bad.d, RSA_BIG_ENDIAN));
    const unsigned int m = rsa->GetModulusByteCount();
    const Bytes plain = Pattern(8, 8);
    const Sealed sealed = Seal(*rsa, scheme, plain);
    EXPECT_EQ(bad.encrypt, sealed.result);
    const Bytes cipherText = sealed.result == RESULT_OK ? sealed.cipherText : Bytes(m, '\x01');
    for (int attempt = 0; attempt < 2; ++attempt) {  // the refusal is remembered, not retried
      const Opened opened = Open(*rsa, scheme, cipherText, sealed.filler);
      EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, opened.result);
      EXPECT_TRUE(opened.outputNull);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, RsaRefusedKey, ::testing::ValuesIn(kRsaSchemes),
                         [](const auto& info) { return std::string(info.param.label); });

// An instance made from integers has a modulus of at most 4 bytes: too short for any
// scheme, whatever the values.
TEST(RsaIntegerInstance, EveryOperationRefusesItsSize) {
  RsaPtr rsa(CZelRSA::CreateInstance(2147483647, 17, 5));
  const Bytes data = Pattern(4, 1);
  for (const RsaScheme& scheme : kRsaSchemes) {
    EXPECT_EQ(RESULT_INVALID_SIZE, Seal(*rsa, scheme, data).result);
    EXPECT_EQ(RESULT_INVALID_SIZE, Open(*rsa, scheme, data, 0).result);
  }
}

}  // namespace
}  // namespace zeltest
