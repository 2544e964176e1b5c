// Published AES-128 known answers through the public CZelAES operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <zelencrypt/CZelAES.h>

#include "cipher/AesVectors.h"
#include "support/TestSupport.h"
#include "support/VectorTest.h"
#include "zel_deployment_settings.h"

namespace zeltest {
namespace {

// Whether the build's IV is this one (ECB has none), and its default key this key as well.
bool IvIsTheBuildOne(const Bytes& iv) { return iv.empty() || std::memcmp(zel::settings::kAesIv, iv.data(), 16) == 0; }

// Both comparisons cover exactly 16 bytes, so the key needs at least that many. For a vector
// without an IV the key alone decides the answer.
bool SettingsAre(const Bytes& key, const Bytes& iv) {
  return std::memcmp(zel::settings::kDefaultAesKey, key.data(), 16) == 0 && IvIsTheBuildOne(iv);
}

// A vector with no IV field gives an empty Bytes, which IvIsTheBuildOne accepts, so ECB vectors
// run whatever IV the build has.
Bytes IvOf(Case& v) { return v.Has("IV") ? v.GetBytes<char>("IV") : Bytes(); }

class Sp80038a : public ::testing::TestWithParam<SpFile> {};

TEST_P(Sp80038a, FullOverloadsWithoutPaddingMatchBothDirections) {
  const SpFile& f = GetParam();
  ForEachVector(f.file, [&](Case& v) {
    const Bytes key = v.GetBytes<char>("KEY"), iv = IvOf(v), plain = v.GetBytes<char>("PLAINTEXT"),
                cipher = v.GetBytes<char>("CIPHERTEXT");
    // The cipher calls take no IV argument, so the published ciphertext can be reproduced only
    // when the build's IV equals the vector's.
    if (!IvIsTheBuildOne(iv)) {
      // GTEST_SKIP returns from the lambda, so the case has to be marked as skipped before it.
      v.Skip();
      GTEST_SKIP() << "the build's AES IV is not the SP 800-38A one";
    }
    const auto n = static_cast<unsigned int>(plain.size());

    Output enc;
    unsigned int length = 0, filler = 0;
    ASSERT_EQ(RESULT_OK, f.mode->cipher(plain.data(), n, AES_NO_PADDING, key.data(), enc.slot(), length, filler));
    EXPECT_EQ(n, length);
    EXPECT_EQ(0u, filler);
    EXPECT_EQ(ToHex(cipher), ToHex(enc.get(), length));

    Output dec;
    // Decryption starts from the published ciphertext, not from enc, so an encryption error cannot
    // be hidden by a decryption error that mirrors it.
    ASSERT_EQ(RESULT_OK, f.mode->invCipher(cipher.data(), n, 0, AES_NO_PADDING, key.data(), dec.slot(), length));
    EXPECT_EQ(ToHex(plain), ToHex(dec.get(), length));
  });
}

// The dev settings are the SP 800-38A key and IV, so the short overloads (default key,
// AES_DEFAULT_PADDING) reproduce the published ciphertext, followed by one block of padding.
TEST_P(Sp80038a, ShortOverloadsUseTheDefaultKeyAndIv) {
  const SpFile& f = GetParam();
  ForEachVector(f.file, [&](Case& v) {
    const Bytes key = v.GetBytes<char>("KEY"), iv = IvOf(v), plain = v.GetBytes<char>("PLAINTEXT"),
                cipher = v.GetBytes<char>("CIPHERTEXT");
    if (!SettingsAre(key, iv)) {
      v.Skip();
      GTEST_SKIP() << "the build's default AES key and IV are not the SP 800-38A ones";
    }
    const auto n = static_cast<unsigned int>(plain.size());

    Output enc;
    unsigned int length = 0, filler = 0;
    ASSERT_EQ(RESULT_OK, f.mode->shortCipher(plain.data(), n, enc.slot(), length, filler));
    // Whole-block input still gains a full block, so 64 bytes would become 80. This is an ASSERT
    // because the steps below rely on the length.
    ASSERT_EQ(n + 16, length);
    EXPECT_EQ(16u, filler);
    EXPECT_EQ(ToHex(cipher), ToHex(enc.get(), n));

    Output dec;
    // The variable length supplies the ciphertext length and then receives the plaintext length,
    // so afterwards it should hold n, no longer n + 16.
    ASSERT_EQ(RESULT_OK, f.mode->shortInvCipher(enc.get(), length, filler, dec.slot(), length));
    EXPECT_EQ(ToHex(plain), ToHex(dec.get(), length));
  });
}

// The label becomes part of the test name, so labels must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(AesKnownAnswer, Sp80038a, ::testing::ValuesIn(kSpFiles),
                         [](const auto& info) { return std::string(info.param.mode->label); });

// FIPS-197 Appendix B and C.1: the AES-128 block cipher itself, through ECB.
TEST(AesKnownAnswer, Fips197BlocksThroughEcb) {
  ForEachVector("aes/fips197.rsp", [](Case& v) {
    const Bytes key = v.GetBytes<char>("KEY"), plain = v.GetBytes<char>("PLAINTEXT"),
                cipher = v.GetBytes<char>("CIPHERTEXT");
    Output enc, dec;
    unsigned int length = 0, filler = 0;
    // ECB uses no IV and the key is passed explicitly, so these vectors need no check against the
    // build settings.
    ASSERT_EQ(RESULT_OK,
              CZelAES::AesECBCipher(plain.data(), 16, AES_NO_PADDING, key.data(), enc.slot(), length, filler));
    EXPECT_EQ(ToHex(cipher), ToHex(enc.get(), length));
    EXPECT_EQ(0, enc.get()[16]) << "terminating byte";
    ASSERT_EQ(RESULT_OK,
              CZelAES::AesECBInvCipher(cipher.data(), 16, 0, AES_NO_PADDING, key.data(), dec.slot(), length));
    EXPECT_EQ(ToHex(plain), ToHex(dec.get(), length));
  });
}

}  // namespace
}  // namespace zeltest
