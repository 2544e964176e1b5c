// Published DES and triple-DES known answers through the public CZelDES operations, both
// directions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <zelencrypt/CZelDES.h>

#include "support/Families.h"
#include "support/TestSupport.h"
#include "support/VectorTest.h"
#include "zel_deployment_settings.h"

namespace zeltest {
namespace {

constexpr const char* kExamples = "des/des-tdes-examples.rsp";
constexpr const char* kKnownAnswers = "des/des-known-answers.rsp";

// The variant a case's keys select, and the key bytes it reads: KEYs is one DES key,
// KEY1 KEY2 two-key and KEY1 KEY2 KEY3 three-key triple DES.
struct Keyed {
  const DesVariant* variant;
  Bytes key;
};

Keyed KeysOf(Case& v) {
  if (v.Has("KEYs")) return {&kDes, v.GetBytes<char>("KEYs")};
  Bytes key = v.GetBytes<char>("KEY1");
  for (const char* k : {"KEY2", "KEY3"}) {
    if (!v.Has(k)) return {&kDes2, key};
    const Bytes part = v.GetBytes<char>(k);
    key.insert(key.end(), part.begin(), part.end());
  }
  return {&kDes3, key};
}

std::string VariantNameOf(const Case& v) {
  return v.Has("KEYs") ? kDes.label : v.Has("KEY3") ? kDes3.label : kDes2.label;
}

// K1 K2 K3 of SP 800-67's example: the keys of the first three-key case.
Bytes ExampleKeys() {
  for (Case& c : zel::vectors::ReadCases(zel::vectors::RequireEmbedded(kExamples), kExamples)) {
    if (c.Has("KEY3")) return KeysOf(c).key;
  }
  return {};
}

class DesKnownAnswer : public VectorTest {};

TEST_P(DesKnownAnswer, EncryptsAndDecrypts) {
  Case& v = Vector();
  const Keyed k = KeysOf(v);
  const Bytes plain = v.GetBytes<char>("PLAINTEXT"), cipher = v.GetBytes<char>("CIPHERTEXT");
  ASSERT_EQ(k.variant->keyLength, k.key.size());
  const auto n = static_cast<unsigned int>(plain.size());

  Output enc;
  unsigned int length = 0, filler = 99;
  ASSERT_EQ(RESULT_OK, k.variant->cipher(plain.data(), n, k.key.data(), enc.slot(), length, filler));
  EXPECT_EQ(n, length);
  EXPECT_EQ(0u, filler);
  EXPECT_EQ(ToHex(cipher), ToHex(enc.get(), length));
  EXPECT_EQ(0, enc.get()[length]);

  Output dec;
  ASSERT_EQ(RESULT_OK, k.variant->invCipher(cipher.data(), n, 0, k.key.data(), dec.slot(), length));
  EXPECT_EQ(n, length);
  EXPECT_EQ(ToHex(plain), ToHex(dec.get(), length));
  EXPECT_EQ(0, dec.get()[length]);
}

std::string KnownAnswerName(const ::testing::TestParamInfo<VectorParam>& info) {
  if (!info.param.error.empty()) return "Unreadable";
  return VariantNameOf(info.param.vector) + "Count" + info.param.vector.Peek("COUNT");
}

INSTANTIATE_TEST_SUITE_P(Examples, DesKnownAnswer, VectorCases(kExamples), KnownAnswerName);
INSTANTIATE_TEST_SUITE_P(Published, DesKnownAnswer, VectorCases(kKnownAnswers), KnownAnswerName);

// Triple DES with all keys equal collapses to single DES: E(K) D(K) E(K) = E(K).
TEST(DesKnownAnswer, TripleDesWithEqualKeysIsSingleDes) {
  for (const char* file : {kExamples, kKnownAnswers}) {
    ForEachVector(file, [](Case& v) {
      if (!v.Has("KEYs")) return v.Skip();
      const Bytes k = v.GetBytes<char>("KEYs"), plain = v.GetBytes<char>("PLAINTEXT"),
                  cipher = v.GetBytes<char>("CIPHERTEXT");
      Bytes key3 = k;
      key3.insert(key3.end(), k.begin(), k.end());
      key3.insert(key3.end(), k.begin(), k.end());
      for (const DesVariant* triple : {&kDes2, &kDes3}) {
        Output enc;
        unsigned int length = 0, filler = 0;
        ASSERT_EQ(RESULT_OK, triple->cipher(plain.data(), 8, key3.data(), enc.slot(), length, filler));
        EXPECT_EQ(ToHex(cipher), ToHex(enc.get(), length)) << triple->label;
      }
    });
  }
}

// Three-key triple DES with K3 = K1 is two-key triple DES.
TEST(DesKnownAnswer, ThreeKeyWithK3EqualK1IsTwoKey) {
  const Bytes example = ExampleKeys();
  ASSERT_EQ(24u, example.size());
  const Bytes key2(example.begin(), example.begin() + 16);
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
  const Bytes dev = ExampleKeys();
  ASSERT_EQ(24u, dev.size());
  if (std::memcmp(zel::settings::kDefaultDesKey, dev.data(), 24) != 0) {
    GTEST_SKIP() << "the build's default DES key is not the SP 800-67 one";
  }
  int checked = 0;
  for (const char* file : {kExamples, kKnownAnswers}) {
    ForEachVector(file, [&](Case& v) {
      // Only the answers under the leading bytes of the default key that the variant reads.
      const Keyed k = KeysOf(v);
      if (std::memcmp(k.key.data(), dev.data(), k.key.size()) != 0) return v.Skip();
      ++checked;
      const Bytes plain = v.GetBytes<char>("PLAINTEXT"), cipher = v.GetBytes<char>("CIPHERTEXT");
      const auto n = static_cast<unsigned int>(plain.size());
      Output enc, dec;
      unsigned int length = 0, filler = 0;
      ASSERT_EQ(RESULT_OK, k.variant->shortCipher(plain.data(), n, enc.slot(), length, filler));
      EXPECT_EQ(ToHex(cipher), ToHex(enc.get(), length));
      ASSERT_EQ(RESULT_OK, k.variant->shortInvCipher(cipher.data(), n, 0, dec.slot(), length));
      EXPECT_EQ(ToHex(plain), ToHex(dec.get(), length));
    });
  }
  EXPECT_EQ(4, checked);  // one per variant, two for three-key
}

}  // namespace
}  // namespace zeltest
