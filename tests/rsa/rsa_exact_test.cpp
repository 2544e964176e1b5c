// InvCipherOAEPExact and InvCipherPK1v15Exact: each block gives back its own message, with
// no filler count, and every refusal matches the filler-count decryption.
#include <gtest/gtest.h>

#include <cstring>

#include <cryptopp/integer.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include <zelencrypt/CZelRSA.h>

#include "rsa/RsaSupport.h"

namespace zeltest {
namespace {

class RsaExact : public ::testing::TestWithParam<RsaScheme> {
 protected:
  CZelRSA& rsa() { return SharedKey(1024); }
  unsigned int k() const { return 128 - GetParam().overhead; }

  // One block carrying `message`, made by Crypto++ from the public key alone: it can carry
  // the empty message, which the encrypting operation does not take.
  Bytes BlockOf(const Bytes& message) {
    const CryptoPP::RSAFunction key = [&] {
      CryptoPP::RSAFunction f;
      f.Initialize(CryptoPP::Integer(rsa().GetModulus().c_str()), CryptoPP::Integer(rsa().GetPublicExponent().c_str()));
      return f;
    }();
    CryptoPP::AutoSeededRandomPool random;
    Bytes block(128);
    const auto* in = reinterpret_cast<const CryptoPP::byte*>(message.data());
    auto* out = reinterpret_cast<CryptoPP::byte*>(block.data());
    if (GetParam().overhead == 42) {
      CryptoPP::RSAES_OAEP_SHA_Encryptor(key).Encrypt(random, in, message.size(), out);
    } else {
      CryptoPP::RSAES_PKCS1v15_Encryptor(key).Encrypt(random, in, message.size(), out);
    }
    return block;
  }
};

// Around the chunk size and over many chunks: the data back, and the same as the
// filler-count operation with the encrypting side's count.
TEST_P(RsaExact, RoundTripsWhatTheEncryptingOperationMade) {
  const RsaScheme& s = GetParam();
  for (unsigned int n : {1u, 2u, k() - 1, k(), k() + 1, 2 * k(), 2 * k() + 1, 1000u}) {
    SCOPED_TRACE(n);
    const Bytes plain = Pattern(n, n + 11);
    const Sealed sealed = Seal(rsa(), s, plain);
    ASSERT_EQ(RESULT_OK, sealed.result);
    const Opened exact = OpenExact(rsa(), s, sealed.cipherText);
    ASSERT_EQ(RESULT_OK, exact.result);
    EXPECT_EQ(ToHex(plain), ToHex(exact.plain));
    EXPECT_EQ(ToHex(Open(rsa(), s, sealed.cipherText, sealed.filler).plain), ToHex(exact.plain));
  }
}

// Blocks whose messages have any length from 0 to k, in any order: their messages end to
// end, an empty one contributing nothing. A single empty block gives outputLength 0.
TEST_P(RsaExact, ConcatenatesTheMessagesOfBlocksOfAnyLength) {
  const std::vector<std::vector<unsigned int>> sequences = {
      {0}, {1}, {k()}, {0, 0}, {k(), 0, 1}, {0, k() - 1, k(), 5}, {3, 0, 0, k()},
  };
  for (const auto& lengths : sequences) {
    Bytes cipherText, expected;
    std::string trace;
    for (unsigned int n : lengths) {
      const Bytes message = Pattern(n, n + 5);
      const Bytes block = BlockOf(message);
      cipherText.insert(cipherText.end(), block.begin(), block.end());
      expected.insert(expected.end(), message.begin(), message.end());
      trace += std::to_string(n) + " ";
    }
    SCOPED_TRACE(trace);
    const Opened exact = OpenExact(rsa(), GetParam(), cipherText);
    ASSERT_EQ(RESULT_OK, exact.result);
    EXPECT_EQ(ToHex(expected), ToHex(exact.plain));
  }
}

// Whatever is wrong with a ciphertext, and in whichever block: the one code, a null output.
TEST_P(RsaExact, RefusesEveryBadCiphertextAlike) {
  const Sealed sealed = Seal(rsa(), GetParam(), Pattern(3 * k(), 2));
  ASSERT_EQ(RESULT_OK, sealed.result);
  const Bytes& ct = sealed.cipherText;
  auto with = [&](auto&& change) {
    Bytes b = ct;
    change(b);
    return b;
  };
  const Bytes cases[] = {
      Bytes(ct.begin(), ct.end() - 1),
      Bytes(ct.begin(), ct.begin() + 1),
      Bytes(ct.begin(), ct.begin() + 129),
      with([](Bytes& b) { b.push_back('\0'); }),
      with([](Bytes& b) { b[5] ^= 0x01; }),                            // first block
      with([](Bytes& b) { b[128 + 77] ^= 0x40; }),                     // a middle block
      with([](Bytes& b) { b[b.size() - 1] ^= 0x01; }),                 // the last block
      with([](Bytes& b) { std::memset(b.data() + 256, 0xff, 128); }),  // last block not below n
      Bytes(ct.size(), '\0'),
      Seal(SharedKey(2048), GetParam(), Pattern(20, 1)).cipherText,  // another key's block
  };
  for (const Bytes& c : cases) {
    SCOPED_TRACE(c.size());
    const Opened exact = OpenExact(rsa(), GetParam(), c);
    EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, exact.result);
    EXPECT_TRUE(exact.outputNull);
    EXPECT_EQ(Open(rsa(), GetParam(), c, 0).result, exact.result);
  }
}

TEST_P(RsaExact, ArgumentChecksWriteNothing) {
  const RsaScheme& s = GetParam();
  const Bytes data = Pattern(128, 1);
  struct Case {
    const char* data;
    unsigned int length;
    bool nullOutput;
  };
  const Case cases[] = {{nullptr, 128, false}, {data.data(), 128, true}, {data.data(), 0, false}, {nullptr, 0, true}};
  for (const Case& c : cases) {
    char sentinel = 's';
    char* out = &sentinel;
    unsigned int length = 0xA5A5A5A5u;
    EXPECT_EQ(RESULT_INVALID_PARAM, (rsa().*s.invCipherExact)(c.data, c.length, c.nullOutput ? nullptr : &out, length));
    EXPECT_EQ(&sentinel, out);
    EXPECT_EQ(0xA5A5A5A5u, length);
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, RsaExact, ::testing::ValuesIn(kRsaSchemes),
                         [](const auto& info) { return std::string(info.param.label); });

// The moduli each scheme has no room in: refused by size before any block is read.
TEST(RsaExactSizes, TooShortAModulusIsRefusedBySize) {
  for (const auto& [bits, scheme] :
       {std::pair{336u, &kRsaOaep}, std::pair{88u, &kRsaOaep}, std::pair{88u, &kRsaPkcs1v15}}) {
    SCOPED_TRACE(std::to_string(bits) + " " + scheme->label);
    const Bytes blocks(3 * ((bits + 7) / 8), '\x01');
    const Opened exact = OpenExact(SharedKey(bits), *scheme, blocks);
    EXPECT_EQ(RESULT_INVALID_SIZE, exact.result);
    EXPECT_FALSE(exact.outputNull);
  }
}

}  // namespace
}  // namespace zeltest
