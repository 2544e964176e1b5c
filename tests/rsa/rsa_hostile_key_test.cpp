// Keys that cannot stall anything: components above the 16,384-bit bound, given as text in
// every radix and byte order, are stored as 2^16384 and refused at once; triples that are
// no RSA key (n = p^k, a prime n, a d that does not fit, e = 1, an even n, d > n) are
// refused by the decrypting operations with RESULT_CRYPTO_EXCEPTION. Nothing here times
// anything: each refusal costs at most one modular exponentiation (under a second at
// 16,384 bits, milliseconds below), so a return to the old search, 64 of them and the
// refusal after, shows up as a test of the 16,384-bit triples that takes close to a minute.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <cryptopp/integer.h>
#include <cryptopp/misc.h>
#include <cryptopp/nbtheory.h>

#include <zelencrypt/CZelRSA.h>

#include "rsa/RsaCrafted.h"
#include "rsa/RsaSupport.h"

namespace zeltest {
namespace {

using CryptoPP::Integer;

constexpr unsigned int kUntouched = 0xA5A5A5A5u;
char gSentinel = 's';

const std::map<std::string, Integer>& Primes() {
  static const std::map<std::string, Integer> primes = LoadCraftedPrimes();
  return primes;
}

// What the getters give for any component above the bound: 2^16384.
const std::string& CeilingText() {
  static const std::string text = DecimalOf(Integer::Power2(16384));
  return text;
}

// Every decrypting operation, on one block of the modulus size, gives `expected`: with a
// null `*output` for RESULT_CRYPTO_EXCEPTION, the caller's untouched one otherwise; never
// a written `outputLength`.
void ExpectDecryptionRefused(CZelRSA& rsa, int expected, const Bytes& block) {
  for (const RsaScheme& scheme : kRsaSchemes) {
    SCOPED_TRACE(scheme.label);
    for (int attempt = 0; attempt < 2; ++attempt) {  // the refusal is remembered
      char* output = &gSentinel;
      unsigned int length = kUntouched;
      EXPECT_EQ(expected,
                (rsa.*scheme.invCipher)(block.data(), static_cast<unsigned int>(block.size()), 0, &output, length));
      EXPECT_EQ(expected == RESULT_CRYPTO_EXCEPTION ? nullptr : &gSentinel, output);
      EXPECT_EQ(kUntouched, length);
      output = &gSentinel;
      EXPECT_EQ(expected,
                (rsa.*scheme.invCipherExact)(block.data(), static_cast<unsigned int>(block.size()), &output, length));
      EXPECT_EQ(expected == RESULT_CRYPTO_EXCEPTION ? nullptr : &gSentinel, output);
      EXPECT_EQ(kUntouched, length);
    }
  }
}

// Encrypting 10 bytes gives `expected`; on RESULT_OK the ciphertext is returned.
Bytes ExpectEncryption(CZelRSA& rsa, int expected) {
  Bytes cipherText;
  for (const RsaScheme& scheme : kRsaSchemes) {
    SCOPED_TRACE(scheme.label);
    const Sealed sealed = Seal(rsa, scheme, Pattern(10, 7));
    EXPECT_EQ(expected, sealed.result);
    if (sealed.result == RESULT_OK && cipherText.empty()) cipherText = sealed.cipherText;
  }
  return cipherText;
}

// Hostile triples ------------------------------------------------------------------------

struct Hostile {
  std::string name;
  Integer n, e, d;
  int encrypting;  // encryption takes n and e alone
};

void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

std::vector<Hostile> HostileTriples() {
  const Integer& p = Primes().at("p2048");
  const Integer e(65537);
  std::vector<Hostile> table;
  // n = p^k with e·d ≡ 1 modulo the group order p^(k-1)(p - 1), for a few k; and p itself.
  Integer power = p;
  for (int k = 2; k <= 3; ++k) {
    const Integer order = power * (p - 1);
    power *= p;
    const std::string name = "PrimePower" + std::to_string(k) + "_" + std::to_string(2048 * k);
    table.push_back({name, power, e, e.InverseMod(order), RESULT_OK});
  }
  table.push_back({"PrimeModulus_2048", p, e, e.InverseMod(p - 1), RESULT_OK});
  // A real 1024-bit key with one component wrong.
  CZelRSA& shared = SharedKey(1024);
  const Integer n(shared.GetModulus().c_str()), d(shared.GetPrivateExponent().c_str());
  table.push_back({"InconsistentPrivateExponent_1024", n, Integer(17), d + 2, RESULT_OK});
  table.push_back({"PublicExponentOne_1024", n, Integer::One(), d, RESULT_CRYPTO_EXCEPTION});
  table.push_back({"EvenModulus_1024", n + 1, Integer(17), d, RESULT_CRYPTO_EXCEPTION});
  table.push_back({"PrivateExponentAboveModulus_1024", n, Integer(17), d + n * 2, RESULT_OK});
  // The same kinds at the bound.
  for (const CraftedTriple& t : HostileTriples16384(Primes())) {
    const bool publicKeyBad = t.e == Integer::One() || t.n.IsEven();
    table.push_back(
        {std::string(t.name) + "_16384", t.n, t.e, t.d, publicKeyBad ? RESULT_CRYPTO_EXCEPTION : RESULT_OK});
  }
  return table;
}

class RsaHostileTriple : public ::testing::TestWithParam<Hostile> {};

TEST_P(RsaHostileTriple, DecryptionRefusesIt) {
  const Hostile& h = GetParam();
  RsaPtr rsa(CZelRSA::CreateInstance(DecimalOf(h.n), DecimalOf(h.e), DecimalOf(h.d), RSA_BIG_ENDIAN));
  ASSERT_EQ(DecimalOf(h.n), rsa->GetModulus());
  const Bytes cipherText = ExpectEncryption(*rsa, h.encrypting);
  const Bytes block = cipherText.empty() ? Pattern(rsa->GetModulusByteCount(), 3) : cipherText;
  ExpectDecryptionRefused(*rsa, RESULT_CRYPTO_EXCEPTION, block);
}

INSTANTIATE_TEST_SUITE_P(Triples, RsaHostileTriple, ::testing::ValuesIn(HostileTriples()),
                         [](const ::testing::TestParamInfo<Hostile>& info) { return info.param.name; });

// The contrast: a real key of the same size imports, decrypts and encrypts.
TEST(RsaHostileTriple, RealKeyAtTheBoundDecrypts) {
  const CraftedTriple real = RealKey16384(Primes());
  RsaPtr rsa(CZelRSA::CreateInstance(DecimalOf(real.n), DecimalOf(real.e), DecimalOf(real.d), RSA_BIG_ENDIAN));
  ASSERT_EQ(16384u, rsa->GetModulusBitCount());
  const Bytes plain = Pattern(100, 9);
  const Sealed sealed = Seal(*rsa, kRsaOaep, plain);
  ASSERT_EQ(RESULT_OK, sealed.result);
  EXPECT_EQ(2048u, sealed.length);
  const Opened opened = Open(*rsa, kRsaOaep, sealed.cipherText, sealed.filler);
  ASSERT_EQ(RESULT_OK, opened.result);
  EXPECT_EQ(plain, opened.plain);
}

// A real key made hostile through the int setters, and back.
TEST(RsaHostileTriple, IntSettersMakeAndUnmakeHostileTriples) {
  CZelRSA& shared = SharedKey(1024);
  RsaPtr rsa = ImportCopy(shared);
  const Bytes plain = Pattern(20, 2);
  const Sealed sealed = Seal(shared, kRsaOaep, plain);
  ASSERT_EQ(RESULT_OK, sealed.result);

  rsa->SetPublicExponent(1);
  ExpectDecryptionRefused(*rsa, RESULT_CRYPTO_EXCEPTION, sealed.cipherText);
  rsa->SetPublicExponent(17);
  rsa->SetPrivateExponent(3);  // odd, above 1, below n: only the search shows it wrong
  ExpectDecryptionRefused(*rsa, RESULT_CRYPTO_EXCEPTION, sealed.cipherText);
  rsa->SetPrivateExponent(shared.GetPrivateExponent(), RSA_BIG_ENDIAN);
  EXPECT_EQ(plain, Open(*rsa, kRsaOaep, sealed.cipherText, sealed.filler).plain);
  rsa->SetModulus(3233);  // at most 4 bytes: too short for every operation
  ExpectDecryptionRefused(*rsa, RESULT_INVALID_SIZE, sealed.cipherText);
}

// Over-long components ------------------------------------------------------------------

// A text of one component and how its value compares with the bound.
struct LongText {
  const char* name;
  std::string text;
  RSAByteOrder order;
  bool over;  // value above 16,384 bits: stored as 2^16384
};

void PrintTo(const LongText& t, std::ostream* os) { *os << t.name; }

// `digits` decimal digits, the first and the last nonzero.
std::string Digits(std::size_t digits) {
  std::string s(digits, '0');
  for (std::size_t i = 0; i < digits; ++i) s[i] = static_cast<char>('0' + (i * 7 + 3) % 10);
  s.front() = '9';
  s.back() = '7';
  return s;
}

std::vector<LongText> LongTexts() {
  const std::string ceilingHex = "1" + std::string(4096, '0');  // 2^16384
  const std::string belowHex(4096, 'f');                        // 2^16384 - 1
  std::vector<LongText> texts = {
      {"Decimal200000Digits", Digits(200000), RSA_BIG_ENDIAN, true},
      {"Decimal200000DigitsLittleEndian", Digits(200000), RSA_LITTLE_ENDIAN, true},
      {"NegativeDecimal200000Digits", "-" + Digits(200000), RSA_BIG_ENDIAN, true},
      {"DecimalCeiling", CeilingText(), RSA_BIG_ENDIAN, true},
      {"DecimalBelowCeiling", DecimalOf(Integer::Power2(16384) - 1), RSA_BIG_ENDIAN, false},
      {"HexCeiling", ceilingHex + "h", RSA_BIG_ENDIAN, true},
      {"HexBelowCeiling", belowHex + "h", RSA_BIG_ENDIAN, false},
      {"PrefixedHexCeiling", "0x" + ceilingHex, RSA_BIG_ENDIAN, true},
      // Little-endian hexadecimal: byte pairs, the first least significant.
      {"LittleEndianHexCeiling", "0x" + std::string(4096, '0') + "01", RSA_LITTLE_ENDIAN, true},
      {"LittleEndianHexBelowCeiling", "0x" + belowHex, RSA_LITTLE_ENDIAN, false},
      // An unpaired last digit is one more byte, the 2049th.
      {"LittleEndianHexLoneDigit", "0x" + std::string(4096, '0') + "3", RSA_LITTLE_ENDIAN, true},
      {"OctalCeiling", "2" + std::string(5461, '0') + "o", RSA_BIG_ENDIAN, true},  // 2 · 8^5461
      {"OctalBelowCeiling", "1" + std::string(5461, '7') + "o", RSA_BIG_ENDIAN, false},
      {"BinaryCeiling", "1" + std::string(16384, '0') + "b", RSA_BIG_ENDIAN, true},
      {"BinaryBelowCeiling", std::string(16384, '1') + "b", RSA_BIG_ENDIAN, false},
      {"LittleEndianBinaryCeiling", std::string(16384, '0') + "1b", RSA_LITTLE_ENDIAN, true},
      // The bound counts the value, not the characters.
      {"LeadingZeros", std::string(300000, '0') + "17", RSA_BIG_ENDIAN, false},
      {"TrailingZerosLittleEndian", "71" + std::string(300000, '0'), RSA_LITTLE_ENDIAN, false},
      {"Separators", std::string(300000, ',') + "17" + std::string(300000, ' '), RSA_BIG_ENDIAN, false},
      {"SeparatorsAfterAnOverLongValue", Digits(5000) + std::string(300000, ' '), RSA_BIG_ENDIAN, true},
  };
  return texts;
}

class RsaLongComponent : public ::testing::TestWithParam<LongText> {};

// What reading the text gives: 2^16384 with the text's sign above the bound, Crypto++'s
// own reading of the text below it.
std::string ExpectedText(const LongText& t) {
  if (t.over) return (t.text[0] == '-' ? "-" : "") + CeilingText();
  const auto order = t.order == RSA_BIG_ENDIAN ? CryptoPP::BIG_ENDIAN_ORDER : CryptoPP::LITTLE_ENDIAN_ORDER;
  return DecimalOf(Integer(t.text.c_str(), order));
}

TEST_P(RsaLongComponent, EverySetterStoresItBounded) {
  const LongText& t = GetParam();
  const std::string expected = ExpectedText(t);
  const unsigned int bits = static_cast<unsigned int>(Integer(expected.c_str()).BitCount());
  if (t.over) {
    EXPECT_EQ(16385u, bits);
  } else {
    EXPECT_LE(bits, 16384u);
  }
  RsaPtr rsa(CZelRSA::CreateInstance(t.text, t.text, t.text, t.order));
  EXPECT_EQ(expected, rsa->GetModulus());
  EXPECT_EQ(expected, rsa->GetPublicExponent());
  EXPECT_EQ(expected, rsa->GetPrivateExponent());
  EXPECT_EQ(bits, rsa->GetModulusBitCount());
  EXPECT_EQ((bits + 7) / 8, rsa->GetPrivateExponentByteCount());

  RsaPtr set(CZelRSA::CreateInstance(3233, 17, 2753));
  set->SetModulus(t.text, t.order);
  set->SetPublicExponent(t.text, t.order);
  set->SetPrivateExponent(t.text, t.order);
  EXPECT_EQ(expected, set->GetModulus());
  EXPECT_EQ(expected, set->GetPublicExponent());
  EXPECT_EQ(expected, set->GetPrivateExponent());
  // The text a getter gives reads back as the same value.
  set->SetModulus(set->GetModulus(), RSA_BIG_ENDIAN);
  EXPECT_EQ(expected, set->GetModulus());
}

INSTANTIATE_TEST_SUITE_P(Texts, RsaLongComponent, ::testing::ValuesIn(LongTexts()),
                         [](const ::testing::TestParamInfo<LongText>& info) { return info.param.name; });

std::vector<LongText> OverLongTexts() {
  std::vector<LongText> over = LongTexts();
  over.erase(std::remove_if(over.begin(), over.end(), [](const LongText& t) { return !t.over; }), over.end());
  return over;
}

class RsaOverLongComponent : public ::testing::TestWithParam<LongText> {};

// An over-long modulus: every operation gives RESULT_INVALID_SIZE and writes nothing.
TEST_P(RsaOverLongComponent, ModulusIsRefusedBySize) {
  const LongText& t = GetParam();
  CZelRSA& shared = SharedKey(1024);
  RsaPtr rsa = ImportCopy(shared);
  rsa->SetModulus(t.text, t.order);
  EXPECT_EQ(2049u, rsa->GetModulusByteCount());
  ExpectEncryption(*rsa, RESULT_INVALID_SIZE);
  ExpectDecryptionRefused(*rsa, RESULT_INVALID_SIZE, Pattern(128, 1));
  // A modulus set afterwards replaces it entirely.
  rsa->SetModulus(shared.GetModulus(), RSA_BIG_ENDIAN);
  const Sealed sealed = Seal(shared, kRsaOaep, Pattern(30, 5));
  EXPECT_EQ(Pattern(30, 5), Open(*rsa, kRsaOaep, sealed.cipherText, sealed.filler).plain);
}

// An over-long exponent beside a real modulus: not below n, so refused by the key checks.
TEST_P(RsaOverLongComponent, ExponentsAreRefusedAsKeys) {
  const LongText& t = GetParam();
  CZelRSA& shared = SharedKey(1024);
  const Sealed sealed = Seal(shared, kRsaOaep, Pattern(30, 5));
  ASSERT_EQ(RESULT_OK, sealed.result);

  RsaPtr longE = ImportCopy(shared);
  longE->SetPublicExponent(t.text, t.order);
  ExpectEncryption(*longE, RESULT_CRYPTO_EXCEPTION);
  ExpectDecryptionRefused(*longE, RESULT_CRYPTO_EXCEPTION, sealed.cipherText);

  RsaPtr longD = ImportCopy(shared);
  longD->SetPrivateExponent(t.text, t.order);
  ExpectEncryption(*longD, RESULT_OK);  // n and e alone
  ExpectDecryptionRefused(*longD, RESULT_CRYPTO_EXCEPTION, sealed.cipherText);
}

INSTANTIATE_TEST_SUITE_P(Texts, RsaOverLongComponent, ::testing::ValuesIn(OverLongTexts()),
                         [](const ::testing::TestParamInfo<LongText>& info) { return info.param.name; });

// A real key's components padded with characters that carry no value import exactly.
TEST(RsaLongComponentTexts, PaddedRealKeyImportsAndDecrypts) {
  CZelRSA& shared = SharedKey(1024);
  const std::string pad(100000, '0'), blanks(100000, ' ');
  std::string reversed = shared.GetPrivateExponent();
  std::reverse(reversed.begin(), reversed.end());
  RsaPtr rsa(CZelRSA::CreateInstance(pad + shared.GetModulus(), blanks + shared.GetPublicExponent() + blanks,
                                     pad + shared.GetPrivateExponent(), RSA_BIG_ENDIAN));
  EXPECT_EQ(shared.GetModulus(), rsa->GetModulus());
  rsa->SetPrivateExponent(reversed + pad, RSA_LITTLE_ENDIAN);  // zeros at the most significant end
  EXPECT_EQ(shared.GetPrivateExponent(), rsa->GetPrivateExponent());
  const Sealed sealed = Seal(shared, kRsaPkcs1v15, Pattern(40, 8));
  EXPECT_EQ(Pattern(40, 8), Open(*rsa, kRsaPkcs1v15, sealed.cipherText, sealed.filler).plain);
}

}  // namespace
}  // namespace zeltest
