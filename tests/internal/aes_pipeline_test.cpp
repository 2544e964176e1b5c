// White-box tests of the AES layer under CZelAES, which takes the IV as an argument, so
// that vectors with their own IVs can be run.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cipher/AesPipeline.h"
#include "cipher/AesVectors.h"
#include "support/TestSupport.h"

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

TEST(AesPipeline, Sp80038aWithExplicitIv) {
  const Bytes key = FromHex(kSpKey), iv = FromHex(kSpIv), plain = FromHex(kSpPlain);
  for (const SpVector& v : kSpVectors) {
    SCOPED_TRACE(v.section);
    const Bytes cipher = FromHex(v.cipherText);
    Output enc, dec;
    unsigned int length = 0, filler = 0;
    ASSERT_EQ(RESULT_OK, zel::aes::Encrypt(ModeOf(*v.mode), plain.data(), 64, AES_NO_PADDING, key.data(), AsIv(iv),
                                           enc.slot(), length, filler));
    EXPECT_EQ(ToHex(cipher), ToHex(enc.get(), length));
    ASSERT_EQ(RESULT_OK, zel::aes::Decrypt(ModeOf(*v.mode), cipher.data(), 64, 0, AES_NO_PADDING, key.data(),
                                           AsIv(iv), dec.slot(), length));
    EXPECT_EQ(ToHex(plain), ToHex(dec.get(), length));
  }
}

nlohmann::json LoadVectors(const std::string& name) {
  std::ifstream in(std::string(ZEL_TEST_DATA_DIR) + "/wycheproof/" + name);
  EXPECT_TRUE(in.good()) << name;
  return nlohmann::json::parse(in);
}

// Wycheproof AES-CBC-PKCS5, 128-bit groups. Every invalid padding gives one and the same
// refusal, so the API offers no padding oracle beyond the fact of failure. The exact
// decryption gives each valid message without being told its length, and refuses alike.
TEST(AesPipeline, WycheproofCbcPkcs5) {
  const nlohmann::json doc = LoadVectors("aes_cbc_pkcs5_test.json");
  const std::set<std::string> known = {"tcId", "comment", "flags", "key", "iv", "msg", "ct", "result"};
  int valid = 0, invalid = 0;
  for (const auto& group : doc.at("testGroups")) {
    if (group.at("keySize").get<int>() != 128) continue;
    for (const auto& t : group.at("tests")) {
      for (const auto& item : t.items()) ASSERT_TRUE(known.count(item.key())) << "unread field " << item.key();
      SCOPED_TRACE("tcId " + std::to_string(t.at("tcId").get<int>()));
      for (const auto& flag : t.at("flags")) EXPECT_TRUE(doc.at("notes").contains(flag)) << flag;
      // No "acceptable" case in this file: a new one would fail below until it is decided.
      ASSERT_TRUE(t.at("result") == "valid" || t.at("result") == "invalid");
      const Bytes key = FromHex(t.at("key").get<std::string>());
      const Bytes iv = FromHex(t.at("iv").get<std::string>());
      const Bytes msg = FromHex(t.at("msg").get<std::string>());
      const Bytes ct = FromHex(t.at("ct").get<std::string>());
      const auto ctLength = static_cast<unsigned int>(ct.size());
      const char empty = 0;
      const char* ctData = ct.empty() ? &empty : ct.data();

      Output dec;
      unsigned int length = 0;
      if (t.at("result") == "valid") {
        ++valid;
        const unsigned int filler = ctLength - static_cast<unsigned int>(msg.size());
        ASSERT_EQ(RESULT_OK, zel::aes::Decrypt(Mode::kCBC, ctData, ctLength, filler, AES_PKCS_PADDING, key.data(),
                                               AsIv(iv), dec.slot(), length));
        EXPECT_EQ(ToHex(msg), ToHex(dec.get(), length));
        Output exact;
        unsigned int exactLength = 0;
        ASSERT_EQ(RESULT_OK, zel::aes::DecryptExact(Mode::kCBC, ctData, ctLength, AES_PKCS_PADDING, key.data(),
                                                    AsIv(iv), exact.slot(), exactLength));
        EXPECT_EQ(ToHex(msg) + "00", ToHex(exact.get(), exactLength + 1));
        Output enc;
        unsigned int encLength = 0, encFiller = 0;
        const int result = zel::aes::Encrypt(Mode::kCBC, msg.empty() ? &empty : msg.data(),
                                             static_cast<unsigned int>(msg.size()), AES_PKCS_PADDING, key.data(),
                                             AsIv(iv), enc.slot(), encLength, encFiller);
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
    }
  }
  EXPECT_GT(valid, 0);
  EXPECT_GT(invalid, 0);
}

}  // namespace
}  // namespace zeltest
