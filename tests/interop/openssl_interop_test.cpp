// Ciphertexts made by OpenSSL, decrypted by the exact operations: AES-128-ECB and -CBC with
// OpenSSL's default PKCS #7 padding (and one-and-zeros padding added by hand) under the
// deployment's key and IV, and RSAES-OAEP (SHA-1, MGF1-SHA-1) and RSAES-PKCS1-v1_5 blocks
// made with the public half of a CZelRSA key.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <zelencrypt/CZelAES.h>
#include <zelencrypt/CZelRSA.h>

#include "support/Families.h"
#include "support/TestSupport.h"
#include "zel_deployment_settings.h"

namespace zeltest {
namespace {

using zel::settings::kAesIv;
using zel::settings::kDefaultAesKey;

// The whole buffer an exact operation handed back, terminator included, or the result.
struct Exact {
  // Holds the operation's own code; bytes stays empty unless this is RESULT_OK.
  int result = 0;
  Bytes bytes;  // outputLength + 1 bytes
};

// Runs one exact operation through a lambda that receives the output slot and the length by
// reference, so both AES and RSA calls share the same handling of the result.
template <typename Call>
Exact Take(Call&& call) {
  Exact e;
  Output out;
  unsigned int length = 0;
  e.result = call(out.slot(), length);
  // The extra byte is the terminator, which the tests compare too. The cast comes before the
  // addition so that the sum is formed in size_t, not in unsigned int.
  if (e.result == RESULT_OK) e.bytes = out.Take(static_cast<std::size_t>(length) + 1);
  return e;
}

// Takes its argument by value, so the caller's plaintext stays unchanged.
Bytes WithTerminator(Bytes b) {
  b.push_back('\0');
  return b;
}

// AES ---------------------------------------------------------------------------------

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// OpenSSL's encryption of `plain`, its padding on or off. The result is exactly sized.
Bytes OpenSslAes(const EVP_CIPHER* cipher, const Bytes& plain, bool pad) {
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  // The IV is passed for both modes; ECB has no use for it and ignores it.
  EXPECT_EQ(1, EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, kDefaultAesKey, kAesIv));
  // Padding is a setting of the initialised context, so this comes after the init call and before
  // any data.
  EXPECT_EQ(1, EVP_CIPHER_CTX_set_padding(ctx.get(), pad ? 1 : 0));
  // PKCS #7 adds 1 to 16 bytes, so 16 more than the plaintext is enough: 16 bytes in give 32 out.
  Bytes out(plain.size() + 16);
  int written = 0, last = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  EXPECT_EQ(1, EVP_EncryptUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char*>(plain.data()),
                                 static_cast<int>(plain.size())));
  // Writes the padded last block behind what the update wrote. With padding off it adds nothing
  // and fails on a partial block, so such callers must pass a multiple of 16 bytes.
  EXPECT_EQ(1, EVP_EncryptFinal_ex(ctx.get(), o + written, &last));
  out.resize(static_cast<std::size_t>(written + last));
  return out;
}

// One of our block modes and OpenSSL's cipher for it.
struct AesCase {
  const AesMode* mode;
  const EVP_CIPHER* (*cipher)();
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the struct's
// raw bytes.
void PrintTo(const AesCase& c, std::ostream* os) { *os << c.mode->label; }

class OpenSslAesInterop : public ::testing::TestWithParam<AesCase> {};

std::vector<std::size_t> AesLengths() {
  std::vector<std::size_t> lengths;
  // 1 to 100 meets every remainder modulo 16 several times; the lengths below straddle 256 and
  // 4096.
  for (std::size_t n = 1; n <= 100; ++n) lengths.push_back(n);
  for (std::size_t n : {255u, 256u, 257u, 4095u, 4096u, 4097u}) lengths.push_back(n);
  return lengths;
}

TEST_P(OpenSslAesInterop, PkcsCiphertextsDecryptToExactlyThePlaintext) {
  const AesCase& c = GetParam();
  const auto* key = reinterpret_cast<const char*>(kDefaultAesKey);
  for (std::size_t n : AesLengths()) {
    SCOPED_TRACE(n);
    const Bytes plain = Pattern(n, static_cast<unsigned>(n) + 1);
    const Bytes ct = OpenSslAes(c.cipher(), plain, true);
    // A full block of padding follows a plaintext that already ends on a block boundary: n = 15
    // gives 16 bytes, n = 16 gives 32.
    ASSERT_EQ((n / 16 + 1) * 16, ct.size());
    const auto ctLength = static_cast<unsigned int>(ct.size());
    // Both constants must decrypt PKCS #7 data alike.
    for (int padding : {AES_PKCS_PADDING, AES_DEFAULT_PADDING}) {
      const Exact e = Take([&](char** out, unsigned int& length) {
        return c.mode->invCipherExact(ct.data(), ctLength, static_cast<AESBlockPadding>(padding), key, out, length);
      });
      ASSERT_EQ(RESULT_OK, e.result);
      EXPECT_EQ(ToHex(WithTerminator(plain)), ToHex(e.bytes));
    }
    // The short form is given neither key nor padding, so it succeeds only if its built-in choices
    // match the key, IV and padding used by OpenSslAes.
    const Exact e = Take([&](char** out, unsigned int& length) {
      return c.mode->shortInvCipherExact(ct.data(), ctLength, out, length);
    });
    ASSERT_EQ(RESULT_OK, e.result);
    EXPECT_EQ(ToHex(WithTerminator(plain)), ToHex(e.bytes));
  }
}

// OpenSSL has no one-and-zeros scheme: the padding is added by hand and encrypted unpadded.
TEST_P(OpenSslAesInterop, OneAndZerosCiphertextsDecryptToExactlyThePlaintext) {
  const AesCase& c = GetParam();
  for (std::size_t n : {1u, 14u, 15u, 16u, 17u, 31u, 32u, 100u}) {
    SCOPED_TRACE(n);
    const Bytes plain = Pattern(n, static_cast<unsigned>(n) + 9);
    Bytes padded = plain;
    padded.push_back('\x80');
    // Zeros fill up to the next boundary. For n = 15 the 0x80 byte alone completes the block; for
    // n = 16 a whole block of 0x80 and 15 zeros is added.
    padded.resize((n / 16 + 1) * 16, '\0');
    const Bytes ct = OpenSslAes(c.cipher(), padded, false);
    const Exact e = Take([&](char** out, unsigned int& length) {
      return c.mode->invCipherExact(ct.data(), static_cast<unsigned int>(ct.size()), AES_ONE_AND_ZEROS_PADDING,
                                    reinterpret_cast<const char*>(kDefaultAesKey), out, length);
    });
    ASSERT_EQ(RESULT_OK, e.result);
    EXPECT_EQ(ToHex(WithTerminator(plain)), ToHex(e.bytes));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, OpenSslAesInterop,
                         ::testing::Values(AesCase{&kAesEcb, &EVP_aes_128_ecb}, AesCase{&kAesCbc, &EVP_aes_128_cbc}),
                         [](const auto& info) { return std::string(info.param.mode->label); });

// RSA ---------------------------------------------------------------------------------

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// BN_dec2bn allocates the number because bn starts null, and returns 0 on failure. The caller owns
// the result and must free it.
BIGNUM* FromDecimal(const std::string& digits) {
  BIGNUM* bn = nullptr;
  EXPECT_GT(BN_dec2bn(&bn, digits.c_str()), 0);
  return bn;
}

// OpenSSL's public key for the n and e of `rsa`.
Pkey PublicKeyOf(const CZelRSA& rsa) {
  BIGNUM* n = FromDecimal(rsa.GetModulus());
  BIGNUM* e = FromDecimal(rsa.GetPublicExponent());
  // The builder refers to the pushed numbers until OSSL_PARAM_BLD_to_param copies them out, so n
  // and e are freed only after that.
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  EXPECT_EQ(1, OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n));
  EXPECT_EQ(1, OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e));
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  EXPECT_EQ(1, EVP_PKEY_fromdata_init(ctx.get()));
  // Only n and e are supplied, so the key can encrypt but not decrypt; decryption is left to the
  // CZelRSA object.
  EXPECT_EQ(1, EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params));
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  BN_free(n);
  BN_free(e);
  return Pkey(key);
}

// One of our schemes and OpenSSL's padding for it.
struct RsaCase {
  const RsaScheme* scheme;
  int padding;
};

void PrintTo(const RsaCase& c, std::ostream* os) { *os << c.scheme->label; }

class OpenSslRsaInterop : public ::testing::TestWithParam<RsaCase> {
 protected:
  // One key pair serves the whole suite, under both schemes, since generating one for each test
  // would be slow. The raw static pointer takes over ownership through release(), and
  // TearDownTestSuite frees it.
  static void SetUpTestSuite() {
    rsa_ = CZelRSA::CreateInstance(1024);
    key_ = PublicKeyOf(*rsa_).release();
  }
  static void TearDownTestSuite() {
    EVP_PKEY_free(key_);
    CZelRSA::FreeInstance(&rsa_);
  }

  // The longest message one block can carry. With a 128-byte modulus that is 128 - 42 = 86 for
  // OAEP with SHA-1 and 128 - 11 = 117 for PKCS #1 v1.5.
  unsigned int k() const { return rsa_->GetModulusByteCount() - GetParam().scheme->overhead; }

  // One OpenSSL block of m bytes carrying `message`.
  Bytes Block(const Bytes& message) const {
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_, nullptr));
    EXPECT_EQ(1, EVP_PKEY_encrypt_init(ctx.get()));
    EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_padding(ctx.get(), GetParam().padding));
    // The digest settings are valid only for OAEP, and only once that padding is selected; the
    // other scheme would reject them.
    if (GetParam().padding == RSA_PKCS1_OAEP_PADDING) {
      EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()));
      EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha1()));
    }
    std::size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(message.data());
    // With a null output this call only reports the size needed. The second call reads length as
    // the buffer's capacity and replaces it with the size written.
    EXPECT_EQ(1, EVP_PKEY_encrypt(ctx.get(), nullptr, &length, in, message.size()));
    Bytes out(length);
    EXPECT_EQ(1,
              EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, in, message.size()));
    // Each block must fill the modulus size exactly, otherwise concatenated blocks could not be
    // told apart.
    EXPECT_EQ(rsa_->GetModulusByteCount(), length);
    out.resize(length);
    return out;
  }

  Exact Decrypt(const Bytes& cipherText) const {
    return Take([&](char** out, unsigned int& length) {
      return (rsa_->*GetParam().scheme->invCipherExact)(cipherText.data(), static_cast<unsigned int>(cipherText.size()),
                                                        out, length);
    });
  }

  static CZelRSA* rsa_;
  static EVP_PKEY* key_;
};

CZelRSA* OpenSslRsaInterop::rsa_ = nullptr;
EVP_PKEY* OpenSslRsaInterop::key_ = nullptr;

TEST_P(OpenSslRsaInterop, SingleBlocksOfEveryMessageLength) {
  // Both ends count: an empty message still makes a full block and must decrypt to the terminator
  // alone, while k() is the longest that fits.
  for (unsigned int n = 0; n <= k(); ++n) {
    SCOPED_TRACE(n);
    const Bytes message = Pattern(n, n + 2);
    const Exact e = Decrypt(Block(message));
    ASSERT_EQ(RESULT_OK, e.result);
    EXPECT_EQ(ToHex(WithTerminator(message)), ToHex(e.bytes));
  }
}

// Data cut into chunks of k as the encrypting operation cuts it, and chunks of uneven
// lengths as another sender may cut it.
TEST_P(OpenSslRsaInterop, ConcatenatedBlocksAroundTheChunkSize) {
  std::vector<std::vector<unsigned int>> cuts;
  for (unsigned int total : {k() - 1, k(), k() + 1, 2 * k(), 2 * k() + 1}) {
    std::vector<unsigned int> chunks;
    // Taking the smaller of left and k() keeps the unsigned counter from wrapping. With k() = 86,
    // a total of 173 is cut into 86, 86 and 1.
    for (unsigned int left = total; left > 0; left -= std::min(left, k())) chunks.push_back(std::min(left, k()));
    cuts.push_back(chunks);
  }
  // Short and empty chunks stand before the end, so the output position must follow each block's
  // real message length. For k() = 86 the five blocks carry 1 + 86 + 0 + 85 + 2 = 174 bytes.
  cuts.push_back({1, k(), 0, k() - 1, 2});
  for (const auto& chunks : cuts) {
    Bytes cipherText, expected;
    std::string trace;
    for (unsigned int n : chunks) {
      // The second argument depends on the offset as well, so two chunks of equal length are
      // requested with different values.
      const Bytes message = Pattern(n, n + static_cast<unsigned>(expected.size()));
      const Bytes block = Block(message);
      cipherText.insert(cipherText.end(), block.begin(), block.end());
      expected.insert(expected.end(), message.begin(), message.end());
      trace += std::to_string(n) + " ";
    }
    SCOPED_TRACE(trace);
    const Exact e = Decrypt(cipherText);
    ASSERT_EQ(RESULT_OK, e.result);
    EXPECT_EQ(ToHex(WithTerminator(expected)), ToHex(e.bytes));
  }
}

// Each scheme must be paired with the OpenSSL padding of the same standard. The labels become part
// of the test names, so they must be unique and valid there.
INSTANTIATE_TEST_SUITE_P(Schemes, OpenSslRsaInterop,
                         ::testing::Values(RsaCase{&kRsaOaep, RSA_PKCS1_OAEP_PADDING},
                                           RsaCase{&kRsaPkcs1v15, RSA_PKCS1_PADDING}),
                         [](const auto& info) { return std::string(info.param.scheme->label); });

}  // namespace
}  // namespace zeltest
