// Project Wycheproof RSAES-OAEP (SHA-1, MGF1-SHA-1) and RSAES-PKCS1-v1_5 decryption vectors,
// 2048-bit keys imported through the text CreateInstance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zelencrypt/CZelRSA.h>

#include "rsa/RsaSupport.h"
#include "support/WycheproofTest.h"

namespace zeltest {
namespace {

struct VectorFile {
  const char* file;
  const RsaScheme* scheme;
  std::vector<std::string> flags;  // the file's flags, all of which the test below handles alike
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
// only those two ways.
TEST_P(RsaWycheproof, DecryptsTheValidAndRefusesTheRest) {
  const VectorFile& f = GetParam();
  wycheproof::Policy policy;
  policy.fields = {"msg", "ct", "label"};
  policy.flags = f.flags;
  policy.acceptable = wycheproof::Expect::kEither;
  int decrypted = 0, refused = 0;
  const nlohmann::json* keyGroup = nullptr;
  RsaPtr rsa;
  unsigned int k = 0;
  ForEachWycheproof(std::string("wycheproof/") + f.file, policy, [&](const wycheproof::TestCase& t) {
    if (keyGroup != &t.Group()) {  // one key per group
      const auto& key = t.Group().at("privateKey");
      rsa.reset(CZelRSA::CreateInstance("0x" + key.at("modulus").get<std::string>(),
                                        "0x" + key.at("publicExponent").get<std::string>(),
                                        "0x" + key.at("privateExponent").get<std::string>(), RSA_BIG_ENDIAN));
      keyGroup = &t.Group();
      ASSERT_EQ(t.Group().at("keySize").get<unsigned int>(), rsa->GetModulusBitCount());
      k = rsa->GetModulusByteCount() - f.scheme->overhead;
    }
    const Bytes msg = t.BytesAs<char>("msg");
    const Bytes ct = t.BytesAs<char>("ct");
    const bool labelled = t.Has("label") && !t.Text("label").empty();

    if (ct.empty()) {
      char sentinel = 's';
      char* out = &sentinel;
      unsigned int length = 0;
      EXPECT_EQ(RESULT_INVALID_PARAM, (rsa.get()->*f.scheme->invCipher)(&sentinel, 0, 0, &out, length));
      EXPECT_EQ(RESULT_INVALID_PARAM, (rsa.get()->*f.scheme->invCipherExact)(&sentinel, 0, &out, length));
      EXPECT_EQ(&sentinel, out);
      ++refused;
      return;
    }
    const Opened exact = OpenExact(*rsa, *f.scheme, ct);
    if (t.Expected() == wycheproof::Expect::kEither) {
      if (exact.result == RESULT_OK) {
        EXPECT_EQ(ToHex(msg), ToHex(exact.plain));
      } else {
        EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, exact.result);
        EXPECT_TRUE(exact.outputNull);
      }
    } else if (t.Expected() == wycheproof::Expect::kSuccess && !labelled) {
      ASSERT_LE(msg.size(), k);
      const Opened opened = Open(*rsa, *f.scheme, ct, k - static_cast<unsigned int>(msg.size()));
      ASSERT_EQ(RESULT_OK, opened.result);
      EXPECT_EQ(ToHex(msg), ToHex(opened.plain));
      ASSERT_EQ(RESULT_OK, exact.result);
      EXPECT_EQ(ToHex(msg), ToHex(exact.plain));
      ++decrypted;
    } else {
      ASSERT_TRUE(t.Expected() == wycheproof::Expect::kRefusal || labelled);
      const Opened opened = Open(*rsa, *f.scheme, ct, 0);
      EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, opened.result);
      EXPECT_TRUE(opened.outputNull);
      EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, exact.result);
      EXPECT_TRUE(exact.outputNull);
      ++refused;
    }
  });
  EXPECT_GT(decrypted, 0);
  EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, RsaWycheproof,
                         ::testing::Values(VectorFile{"rsa_oaep_2048_sha1_mgf1sha1_test.json",
                                                      &kRsaOaep,
                                                      {"Normal", "Constructed", "EncryptionWithLabel",
                                                       "InvalidOaepPadding", "InvalidCiphertext"}},
                                           VectorFile{"rsa_pkcs1_2048_test.json",
                                                      &kRsaPkcs1v15,
                                                      {"Normal", "SpecialCase", "SpecialCasePadding", "Sslv23Padding",
                                                       "InvalidPkcs1Padding", "InvalidCiphertextFormat",
                                                       "CVE 2020-14967", "CVE 2021-3580"}}),
                         [](const auto& info) { return std::string(info.param.scheme->label); });

}  // namespace
}  // namespace zeltest
