// White-box tests of the AES layer under CZelAES, which takes the IV as an argument, so
// that vectors with their own IVs can be run.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cipher/AesPipeline.h"
#include "cipher/AesVectors.h"
#include "support/TestSupport.h"
#include "support/VectorTest.h"
#include "support/WycheproofTest.h"

namespace zeltest {
namespace {

using zel::aes::Mode;

Mode ModeOf(const AesMode& m) {
  const std::string_view label = m.label;
  if (label == "ECB") return Mode::kECB;
  if (label == "CBC") return Mode::kCBC;
  if (label == "CFB") return Mode::kCFB;
  return Mode::kOFB;
}

const unsigned char* AsIv(const Bytes& iv) { return reinterpret_cast<const unsigned char*>(iv.data()); }

// ECB takes no IV: it is handed a zero one.
TEST(AesPipeline, Sp80038aWithExplicitIv) {
  for (const SpFile& f : kSpFiles) {
    ForEachVector(f.file, [&](Case& v) {
      const Bytes key = v.GetBytes<char>("KEY"), plain = v.GetBytes<char>("PLAINTEXT"),
                  cipher = v.GetBytes<char>("CIPHERTEXT");
      const Bytes iv = v.Has("IV") ? v.GetBytes<char>("IV") : Bytes(16, 0);
      const auto n = static_cast<unsigned int>(plain.size());
      Output enc, dec;
      unsigned int length = 0, filler = 0;
      ASSERT_EQ(RESULT_OK, zel::aes::Encrypt(ModeOf(*f.mode), plain.data(), n, AES_NO_PADDING, key.data(), AsIv(iv),
                                             enc.slot(), length, filler));
      EXPECT_EQ(ToHex(cipher), ToHex(enc.get(), length));
      ASSERT_EQ(RESULT_OK, zel::aes::Decrypt(ModeOf(*f.mode), cipher.data(), n, 0, AES_NO_PADDING, key.data(), AsIv(iv),
                                             dec.slot(), length));
      EXPECT_EQ(ToHex(plain), ToHex(dec.get(), length));
    });
  }
}

// Wycheproof AES-CBC-PKCS5, 128-bit groups. Every invalid padding gives one and the same
// refusal, so the API offers no padding oracle beyond the fact of failure. The exact
// decryption gives each valid message without being told its length, and refuses alike.
// No "acceptable" case in this file: a new one fails the run until it is decided.
TEST(AesPipeline, WycheproofCbcPkcs5) {
  wycheproof::Policy policy;
  policy.fields = {"key", "iv", "msg", "ct"};
  policy.flags = {"Pseudorandom", "BadPadding", "NoPadding"};
  policy.groups = [](const nlohmann::json& group) { return group.at("keySize").get<int>() == 128; };
  int valid = 0, invalid = 0;
  ForEachWycheproof("wycheproof/aes_cbc_pkcs5_test.json", policy, [&](const wycheproof::TestCase& t) {
    const Bytes key = t.BytesAs<char>("key"), iv = t.BytesAs<char>("iv"), msg = t.BytesAs<char>("msg"),
                ct = t.BytesAs<char>("ct");
    const auto ctLength = static_cast<unsigned int>(ct.size());
    const char empty = 0;
    const char* ctData = ct.empty() ? &empty : ct.data();

    Output dec;
    unsigned int length = 0;
    if (t.Expected() == wycheproof::Expect::kSuccess) {
      ++valid;
      const unsigned int filler = ctLength - static_cast<unsigned int>(msg.size());
      ASSERT_EQ(RESULT_OK, zel::aes::Decrypt(Mode::kCBC, ctData, ctLength, filler, AES_PKCS_PADDING, key.data(),
                                             AsIv(iv), dec.slot(), length));
      EXPECT_EQ(ToHex(msg), ToHex(dec.get(), length));
      Output exact;
      unsigned int exactLength = 0;
      ASSERT_EQ(RESULT_OK, zel::aes::DecryptExact(Mode::kCBC, ctData, ctLength, AES_PKCS_PADDING, key.data(), AsIv(iv),
                                                  exact.slot(), exactLength));
      EXPECT_EQ(ToHex(msg) + "00", ToHex(exact.get(), exactLength + 1));
      Output enc;
      unsigned int encLength = 0, encFiller = 0;
      const int result =
          zel::aes::Encrypt(Mode::kCBC, msg.empty() ? &empty : msg.data(), static_cast<unsigned int>(msg.size()),
                            AES_PKCS_PADDING, key.data(), AsIv(iv), enc.slot(), encLength, encFiller);
      if (msg.empty()) {
        EXPECT_EQ(RESULT_INVALID_PARAM, result) << "the API encrypts no empty input";
      } else {
        ASSERT_EQ(RESULT_OK, result);
        EXPECT_EQ(ToHex(ct), ToHex(enc.get(), encLength));
        EXPECT_EQ(filler, encFiller);
      }
    } else {
      ++invalid;
      char sentinel = 0;
      *dec.slot() = &sentinel;
      EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, zel::aes::Decrypt(Mode::kCBC, ctData, ctLength, 0, AES_PKCS_PADDING,
                                                           key.data(), AsIv(iv), dec.slot(), length));
      EXPECT_EQ(nullptr, dec.get());
      *dec.slot() = &sentinel;
      length = 12345;
      EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, zel::aes::DecryptExact(Mode::kCBC, ctData, ctLength, AES_PKCS_PADDING,
                                                                key.data(), AsIv(iv), dec.slot(), length));
      EXPECT_EQ(nullptr, dec.get());
      EXPECT_EQ(12345u, length);
    }
  });
  EXPECT_GT(valid, 0);
  EXPECT_GT(invalid, 0);
}

}  // namespace
}  // namespace zeltest
