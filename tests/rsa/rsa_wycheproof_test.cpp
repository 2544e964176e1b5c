// Project Wycheproof RSAES-OAEP (SHA-1, MGF1-SHA-1) and RSAES-PKCS1-v1_5 decryption vectors,
// 2048-bit keys imported through the text CreateInstance.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include <zelencrypt/CZelRSA.h>

#include "rsa/RsaSupport.h"

namespace zeltest {
namespace {

nlohmann::json LoadVectors(const std::string& name) {
  std::ifstream in(std::string(ZEL_TEST_DATA_DIR) + "/wycheproof/" + name);
  EXPECT_TRUE(in.good()) << name;
  return nlohmann::json::parse(in);
}

struct VectorFile {
  const char* file;
  const RsaScheme* scheme;
};

void PrintTo(const VectorFile& f, std::ostream* os) { *os << f.file; }

class RsaWycheproof : public ::testing::TestWithParam<VectorFile> {};

// Valid ciphertexts of one block, with the filler count k - message length, decrypt to the
// message. Every invalid one that holds any bytes gives one and the same result and a null
// output, whatever is wrong with it, so the result code tells no padding error from
// another. The empty ciphertext is refused by the argument check as every zero length is.
// OAEP vectors made with a label are refused: the API encrypts with the empty label.
// The exact operation is held to the same: the message itself, without a filler count, or
// the same refusal. An "acceptable" case (none in these files yet) may go either way, but
// only those two ways. Every flag a case carries must be one the file's notes describe.
TEST_P(RsaWycheproof, DecryptsTheValidAndRefusesTheRest) {
  const VectorFile& f = GetParam();
  const nlohmann::json doc = LoadVectors(f.file);
  const std::set<std::string> known = {"tcId", "comment", "flags", "msg", "ct", "label", "result"};
  int decrypted = 0, refused = 0, acceptable = 0;
  for (const auto& group : doc.at("testGroups")) {
    const auto& key = group.at("privateKey");
    RsaPtr rsa(CZelRSA::CreateInstance("0x" + key.at("modulus").get<std::string>(),
                                       "0x" + key.at("publicExponent").get<std::string>(),
                                       "0x" + key.at("privateExponent").get<std::string>(), RSA_BIG_ENDIAN));
    ASSERT_EQ(group.at("keySize").get<unsigned int>(), rsa->GetModulusBitCount());
    const unsigned int k = rsa->GetModulusByteCount() - f.scheme->overhead;

    for (const auto& t : group.at("tests")) {
      for (const auto& item : t.items()) ASSERT_TRUE(known.count(item.key())) << "unread field " << item.key();
      SCOPED_TRACE("tcId " + std::to_string(t.at("tcId").get<int>()) + " " + t.at("comment").get<std::string>());
      const Bytes msg = FromHex(t.at("msg").get<std::string>());
      const Bytes ct = FromHex(t.at("ct").get<std::string>());
      const bool labelled = !t.value("label", std::string()).empty();
      for (const auto& flag : t.at("flags")) EXPECT_TRUE(doc.at("notes").contains(flag)) << flag;

      if (ct.empty()) {
        char sentinel = 's';
        char* out = &sentinel;
        unsigned int length = 0;
        EXPECT_EQ(RESULT_INVALID_PARAM, (rsa.get()->*f.scheme->invCipher)(&sentinel, 0, 0, &out, length));
        EXPECT_EQ(RESULT_INVALID_PARAM, (rsa.get()->*f.scheme->invCipherExact)(&sentinel, 0, &out, length));
        EXPECT_EQ(&sentinel, out);
        ++refused;
        continue;
      }
      const Opened exact = OpenExact(*rsa, *f.scheme, ct);
      if (t.at("result") == "acceptable") {
        if (exact.result == RESULT_OK) {
          EXPECT_EQ(ToHex(msg), ToHex(exact.plain));
        } else {
          EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, exact.result);
          EXPECT_TRUE(exact.outputNull);
        }
        ++acceptable;
      } else if (t.at("result") == "valid" && !labelled) {
        ASSERT_LE(msg.size(), k);
        const Opened opened = Open(*rsa, *f.scheme, ct, k - static_cast<unsigned int>(msg.size()));
        ASSERT_EQ(RESULT_OK, opened.result);
        EXPECT_EQ(ToHex(msg), ToHex(opened.plain));
        ASSERT_EQ(RESULT_OK, exact.result);
        EXPECT_EQ(ToHex(msg), ToHex(exact.plain));
        ++decrypted;
      } else {
        ASSERT_TRUE(t.at("result") == "invalid" || labelled);
        const Opened opened = Open(*rsa, *f.scheme, ct, 0);
        EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, opened.result);
        EXPECT_TRUE(opened.outputNull);
        EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, exact.result);
        EXPECT_TRUE(exact.outputNull);
        ++refused;
      }
    }
  }
  EXPECT_EQ(doc.at("numberOfTests").get<int>(), decrypted + refused + acceptable);
  EXPECT_GT(decrypted, 0);
  EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, RsaWycheproof,
                         ::testing::Values(VectorFile{"rsa_oaep_2048_sha1_mgf1sha1_test.json", &kRsaOaep},
                                           VectorFile{"rsa_pkcs1_2048_test.json", &kRsaPkcs1v15}),
                         [](const auto& info) { return std::string(info.param.scheme->label); });

}  // namespace
}  // namespace zeltest
