// The DES-family ECB body against the Crypto++ cipher objects run block by block, and its
// guarded region when the cipher throws.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <cryptopp/des.h>

#include <zelencrypt/CZelDES.h>

#include "cipher/DesEcb.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

using CryptoPP::byte;

// The reference: every 8-byte block, zero-completed, through ProcessAndXorBlock on its own.
template <typename Cipher>
Bytes BlockByBlock(const Bytes& key, const Bytes& in) {
  Cipher cipher;
  cipher.SetKey(reinterpret_cast<const byte*>(key.data()), key.size());
  Bytes out((in.size() + 7) / 8 * 8, 0);
  for (std::size_t i = 0; i < out.size(); i += 8) {
    byte block[8] = {};
    std::memcpy(block, in.data() + i, std::min<std::size_t>(8, in.size() - i));
    cipher.ProcessAndXorBlock(block, nullptr, reinterpret_cast<byte*>(out.data() + i));
  }
  return out;
}

template <typename T>
class DesEcbBody : public ::testing::Test {};
using Ciphers = ::testing::Types<CryptoPP::DES, CryptoPP::DES_EDE2, CryptoPP::DES_EDE3>;
TYPED_TEST_SUITE(DesEcbBody, Ciphers);

// Lengths around the split between the whole blocks done in one call and the staged tail.
TYPED_TEST(DesEcbBody, EqualsBlockByBlockReference) {
  const Bytes key = Pattern(TypeParam::DEFAULT_KEYLENGTH, 21);
  for (unsigned int n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 65u, 1000u, 4097u}) {
    SCOPED_TRACE("length " + std::to_string(n));
    const Bytes data = Pattern(n, n + 3);
    typename TypeParam::Encryption enc;
    Output out;
    unsigned int length = 0, filler = 0;
    ASSERT_EQ(RESULT_OK, zel::des::Encrypt(enc, data.data(), n, key.data(), out.slot(), length, filler));
    const Bytes expected = BlockByBlock<typename TypeParam::Encryption>(key, data);
    ASSERT_EQ(expected.size(), length);
    EXPECT_EQ(ToHex(expected), ToHex(out.get(), length));

    // Decrypting the same bytes as ciphertext, with every filler count in the last two blocks.
    const Bytes plain = BlockByBlock<typename TypeParam::Decryption>(key, data);
    for (unsigned int f = 0; f <= std::min<unsigned int>(16, length); ++f) {
      typename TypeParam::Decryption dec;
      Output back;
      unsigned int backLength = 0;
      ASSERT_EQ(RESULT_OK, zel::des::Decrypt(dec, data.data(), n, f, key.data(), back.slot(), backLength));
      ASSERT_EQ(plain.size() - f, backLength);
      EXPECT_EQ(ToHex(plain.data(), backLength), ToHex(back.get(), backLength)) << "f = " << f;
    }
  }
}

enum class ThrowAt { kSetKey, kWholeBlocks, kLastBlock };

// A DES object that refuses at one chosen step, as Crypto++ reports failures.
class RefusingDes : public CryptoPP::DES::Encryption {
 public:
  explicit RefusingDes(ThrowAt at) : at_(at) {}

  void SetKey(const byte* key, std::size_t length, const CryptoPP::NameValuePairs& params) override {
    if (at_ == ThrowAt::kSetKey) throw CryptoPP::InvalidKeyLength("RefusingDes", length);
    CryptoPP::DES::Encryption::SetKey(key, length, params);
  }
  std::size_t AdvancedProcessBlocks(const byte*, const byte*, byte*, std::size_t, CryptoPP::word32) const override {
    if (at_ == ThrowAt::kWholeBlocks) throw CryptoPP::InvalidArgument("RefusingDes: whole blocks");
    return 0;
  }
  void ProcessAndXorBlock(const byte* in, const byte* x, byte* out) const override {
    if (at_ == ThrowAt::kLastBlock) throw CryptoPP::InvalidDataFormat("RefusingDes: last block");
    CryptoPP::DES::Encryption::ProcessAndXorBlock(in, x, out);
  }

 private:
  ThrowAt at_;
};

// Whether it throws before or after the output buffer exists, the call ends with
// RESULT_CRYPTO_EXCEPTION and a null `*output`, no length written, and nothing leaked (the
// sanitizer build checks leaks).
TEST(DesEcbGuard, CipherExceptionBecomesResultCode) {
  const Bytes key = Pattern(8, 1), data = Pattern(20, 2);
  for (ThrowAt at : {ThrowAt::kSetKey, ThrowAt::kWholeBlocks, ThrowAt::kLastBlock}) {
    SCOPED_TRACE(static_cast<int>(at));
    char sentinel = 's';
    {
      RefusingDes cipher(at);
      char* output = &sentinel;
      unsigned int length = 77, filler = 88;
      EXPECT_EQ(RESULT_CRYPTO_EXCEPTION,
                zel::des::Encrypt(cipher, data.data(), 20, key.data(), &output, length, filler));
      EXPECT_EQ(nullptr, output);
      EXPECT_EQ(77u, length);
      EXPECT_EQ(88u, filler);
    }
    {
      RefusingDes cipher(at);
      char* output = &sentinel;
      unsigned int length = 77;
      EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, zel::des::Decrypt(cipher, data.data(), 20, 4, key.data(), &output, length));
      EXPECT_EQ(nullptr, output);
      EXPECT_EQ(77u, length);
    }
  }
}

}  // namespace
}  // namespace zeltest
