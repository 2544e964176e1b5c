// Published DES and triple-DES known answers through the public CZelDES operations, both
// directions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <zelencrypt/CZelDES.h>

#include "support/Families.h"
#include "support/TestSupport.h"
#include "zel_deployment_settings.h"

namespace zeltest {
namespace {

struct KnownAnswer {
  const char* name;
  const DesVariant* variant;
  const char* key;  // 8, 16 or 24 bytes: K1, K1 K2, K1 K2 K3
  const char* plain;
  const char* cipher;
};

void PrintTo(const KnownAnswer& v, std::ostream* os) { *os << v.name; }

// The SP 800-67 example keys.
constexpr const char* kK1 = "0123456789abcdef";
constexpr const char* kK1K2 = "0123456789abcdef 23456789abcdef01";
constexpr const char* kK1K2K3 = "0123456789abcdef 23456789abcdef01 456789abcdef0123";

const KnownAnswer kKnownAnswers[] = {
    // The DES worked example and the classic "Now is t" block (FIPS 46-3 DES).
    {"WorkedExample", &kDes, "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
    {"NowIsT", &kDes, kK1, "4e6f772069732074", "3fa40e8a984d4815"},
    // NBS SP 500-20 / SP 800-17 maintenance tests: variable plaintext, variable key,
    // substitution table.
    {"VariablePlaintext1", &kDes, "0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
    {"VariablePlaintext2", &kDes, "0101010101010101", "4000000000000000", "dd7f121ca5015619"},
    {"VariablePlaintext3", &kDes, "0101010101010101", "2000000000000000", "2e8653104f3834ea"},
    {"VariableKey1", &kDes, "8001010101010101", "0000000000000000", "95a8d72813daa94d"},
    {"VariableKey2", &kDes, "4001010101010101", "0000000000000000", "0eec1487dd8c26d5"},
    {"PermutationZeroOut", &kDes, "0e329232ea6d0d73", "8787878787878787", "0000000000000000"},
    {"Permutation", &kDes, "10316e028c8f3b4a", "0000000000000000", "82dcbafbdeab6602"},
    {"Substitution1", &kDes, "7ca110454a1a6e57", "01a1d6d039776742", "690f5b0d9a26939b"},
    {"Substitution2", &kDes, "0131d9619dc1376e", "5cd54ca83def57da", "7a389d10354bd271"},
    {"Substitution3", &kDes, "07a1133e4a0b2686", "0248d43806f67172", "868ebb51cab4599a"},
    // Triple DES (SP 800-67): two-key, and three-key with the Appendix B message.
    {"TwoKeyNowIsT", &kDes2, kK1K2, "4e6f772069732074", "b7835779ee26acb7"},
    {"ThreeKeyNowIsT", &kDes3, kK1K2K3, "4e6f772069732074", "314f8327fa7a09a8"},
    {"ThreeKeyQufckBrownFox", &kDes3, kK1K2K3, "5468652071756663 6b2062726f776e20 666f78206a756d70",
     "a826fd8ce53b855f cce21c8112256fe6 68d5c05dd9b6b900"},
};

class DesKnownAnswer : public ::testing::TestWithParam<KnownAnswer> {};

TEST_P(DesKnownAnswer, EncryptsAndDecrypts) {
  const KnownAnswer& v = GetParam();
  const Bytes key = FromHex(v.key), plain = FromHex(v.plain), cipher = FromHex(v.cipher);
  ASSERT_EQ(v.variant->keyLength, key.size());
  const auto n = static_cast<unsigned int>(plain.size());

  Output enc;
  unsigned int length = 0, filler = 99;
  ASSERT_EQ(RESULT_OK, v.variant->cipher(plain.data(), n, key.data(), enc.slot(), length, filler));
  EXPECT_EQ(n, length);
  EXPECT_EQ(0u, filler);
  EXPECT_EQ(ToHex(cipher), ToHex(enc.get(), length));
  EXPECT_EQ(0, enc.get()[length]);

  Output dec;
  ASSERT_EQ(RESULT_OK, v.variant->invCipher(cipher.data(), n, 0, key.data(), dec.slot(), length));
  EXPECT_EQ(n, length);
  EXPECT_EQ(ToHex(plain), ToHex(dec.get(), length));
  EXPECT_EQ(0, dec.get()[length]);
}

INSTANTIATE_TEST_SUITE_P(Published, DesKnownAnswer, ::testing::ValuesIn(kKnownAnswers),
                         [](const auto& info) { return info.param.variant->label + std::string(info.param.name); });

// Triple DES with all keys equal collapses to single DES: E(K) D(K) E(K) = E(K).
TEST(DesKnownAnswer, TripleDesWithEqualKeysIsSingleDes) {
  for (const KnownAnswer& v : kKnownAnswers) {
    if (v.variant != &kDes) continue;
    SCOPED_TRACE(v.name);
    const Bytes k = FromHex(v.key), plain = FromHex(v.plain), cipher = FromHex(v.cipher);
    Bytes key3 = k;
    key3.insert(key3.end(), k.begin(), k.end());
    key3.insert(key3.end(), k.begin(), k.end());
    for (const DesVariant* triple : {&kDes2, &kDes3}) {
      Output enc;
      unsigned int length = 0, filler = 0;
      ASSERT_EQ(RESULT_OK, triple->cipher(plain.data(), 8, key3.data(), enc.slot(), length, filler));
      EXPECT_EQ(ToHex(cipher), ToHex(enc.get(), length)) << triple->label;
    }
  }
}

// Three-key triple DES with K3 = K1 is two-key triple DES.
TEST(DesKnownAnswer, ThreeKeyWithK3EqualK1IsTwoKey) {
  const Bytes key2 = FromHex(kK1K2);
  Bytes key3 = key2;
  key3.insert(key3.end(), key2.begin(), key2.begin() + 8);
  const Bytes plain = Pattern(40, 7);
  Output a, b;
  unsigned int la = 0, lb = 0, fa = 0, fb = 0;
  ASSERT_EQ(RESULT_OK, CZelDES::Des2Cipher(plain.data(), 40, key2.data(), a.slot(), la, fa));
  ASSERT_EQ(RESULT_OK, CZelDES::Des3Cipher(plain.data(), 40, key3.data(), b.slot(), lb, fb));
  EXPECT_EQ(ToHex(a.get(), la), ToHex(b.get(), lb));
}

// The dev settings' default DES key is K1 K2 K3 of SP 800-67, so the short overloads
// reproduce the published answers; a deployment with its own key skips this.
TEST(DesKnownAnswer, ShortOverloadsUseTheDefaultKey) {
  const Bytes dev = FromHex(kK1K2K3);
  if (std::memcmp(zel::settings::kDefaultDesKey, dev.data(), 24) != 0) {
    GTEST_SKIP() << "the build's default DES key is not the SP 800-67 one";
  }
  int checked = 0;
  for (const KnownAnswer& v : kKnownAnswers) {
    // Only the answers under the leading bytes of the default key that the variant reads.
    const Bytes key = FromHex(v.key);
    if (std::memcmp(key.data(), dev.data(), key.size()) != 0) continue;
    SCOPED_TRACE(v.name);
    ++checked;
    const Bytes plain = FromHex(v.plain), cipher = FromHex(v.cipher);
    const auto n = static_cast<unsigned int>(plain.size());
    Output enc, dec;
    unsigned int length = 0, filler = 0;
    ASSERT_EQ(RESULT_OK, v.variant->shortCipher(plain.data(), n, enc.slot(), length, filler));
    EXPECT_EQ(ToHex(cipher), ToHex(enc.get(), length));
    ASSERT_EQ(RESULT_OK, v.variant->shortInvCipher(cipher.data(), n, 0, dec.slot(), length));
    EXPECT_EQ(ToHex(plain), ToHex(dec.get(), length));
  }
  EXPECT_EQ(4, checked);  // one per variant, two for three-key
}

}  // namespace
}  // namespace zeltest
