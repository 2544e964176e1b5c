// Published AES-128 known answers through the public CZelAES operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <zelencrypt/CZelAES.h>

#include "cipher/AesVectors.h"
#include "support/TestSupport.h"
#include "zel_deployment_settings.h"

namespace zeltest {
namespace {

bool SettingsAreSp80038a() {
  const Bytes key = FromHex(kSpKey);
  const Bytes iv = FromHex(kSpIv);
  return std::memcmp(zel::settings::kDefaultAesKey, key.data(), 16) == 0 &&
         std::memcmp(zel::settings::kAesIv, iv.data(), 16) == 0;
}

class Sp80038a : public ::testing::TestWithParam<SpVector> {};

TEST_P(Sp80038a, FullOverloadsWithoutPaddingMatchBothDirections) {
  if (!SettingsAreSp80038a()) GTEST_SKIP() << "the build's AES IV is not the SP 800-38A one";
  const SpVector& v = GetParam();
  const Bytes key = FromHex(kSpKey), plain = FromHex(kSpPlain), cipher = FromHex(v.cipherText);

  Output enc;
  unsigned int length = 0, filler = 0;
  ASSERT_EQ(RESULT_OK, v.mode->cipher(plain.data(), 64, AES_NO_PADDING, key.data(), enc.slot(), length, filler));
  EXPECT_EQ(64u, length);
  EXPECT_EQ(0u, filler);
  EXPECT_EQ(ToHex(cipher), ToHex(enc.get(), length));

  Output dec;
  ASSERT_EQ(RESULT_OK, v.mode->invCipher(cipher.data(), 64, 0, AES_NO_PADDING, key.data(), dec.slot(), length));
  EXPECT_EQ(ToHex(plain), ToHex(dec.get(), length));
}

// The dev settings are the SP 800-38A key and IV, so the short overloads (default key,
// AES_DEFAULT_PADDING) reproduce the published ciphertext in their first 64 bytes.
TEST_P(Sp80038a, ShortOverloadsUseTheDefaultKeyAndIv) {
  if (!SettingsAreSp80038a()) GTEST_SKIP() << "the build's default AES key and IV are not the SP 800-38A ones";
  const SpVector& v = GetParam();
  const Bytes plain = FromHex(kSpPlain), cipher = FromHex(v.cipherText);

  Output enc;
  unsigned int length = 0, filler = 0;
  ASSERT_EQ(RESULT_OK, v.mode->shortCipher(plain.data(), 64, enc.slot(), length, filler));
  ASSERT_EQ(80u, length);
  EXPECT_EQ(16u, filler);
  EXPECT_EQ(ToHex(cipher), ToHex(enc.get(), 64));

  Output dec;
  ASSERT_EQ(RESULT_OK, v.mode->shortInvCipher(enc.get(), length, filler, dec.slot(), length));
  EXPECT_EQ(ToHex(plain), ToHex(dec.get(), length));
}

INSTANTIATE_TEST_SUITE_P(AesKnownAnswer, Sp80038a, ::testing::ValuesIn(kSpVectors),
                         [](const auto& info) { return std::string(info.param.mode->label); });

// FIPS-197 Appendix C.1 and Appendix B: the AES-128 block cipher itself, through ECB.
struct BlockVector {
  const char* source;
  const char* key;
  const char* plain;
  const char* cipher;
};

const BlockVector kFips197[] = {
    {"FIPS-197 C.1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS-197 B", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
};

TEST(AesKnownAnswer, Fips197BlocksThroughEcb) {
  for (const auto& v : kFips197) {
    SCOPED_TRACE(v.source);
    const Bytes key = FromHex(v.key), plain = FromHex(v.plain), cipher = FromHex(v.cipher);
    Output enc, dec;
    unsigned int length = 0, filler = 0;
    ASSERT_EQ(RESULT_OK,
              CZelAES::AesECBCipher(plain.data(), 16, AES_NO_PADDING, key.data(), enc.slot(), length, filler));
    EXPECT_EQ(ToHex(cipher), ToHex(enc.get(), length));
    EXPECT_EQ(0, enc.get()[16]) << "terminating byte";
    ASSERT_EQ(RESULT_OK, CZelAES::AesECBInvCipher(cipher.data(), 16, 0, AES_NO_PADDING, key.data(), dec.slot(),
                                                  length));
    EXPECT_EQ(ToHex(plain), ToHex(dec.get(), length));
  }
}

}  // namespace
}  // namespace zeltest
