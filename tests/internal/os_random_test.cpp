// Crypto++'s OS random source on the platform at hand (getrandom or /dev/urandom on Linux,
// CNG's BCryptGenRandom on Windows): RSA key generation and padding depend on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

namespace {

using Block = std::string;

Block Draw(CryptoPP::RandomNumberGenerator& rng, std::size_t n) {
  Block block(n, '\0');
  rng.GenerateBlock(reinterpret_cast<CryptoPP::byte*>(&block[0]), n);
  return block;
}

bool AllZero(const Block& block) {
  return std::all_of(block.begin(), block.end(), [](char c) { return c == 0; });
}

TEST(OsRandom, NonblockingSourceGivesFreshBytes) {
  CryptoPP::NonblockingRng os;
  const Block first = Draw(os, 64), second = Draw(os, 64);
  EXPECT_FALSE(AllZero(first));
  EXPECT_NE(first, second);
}

TEST(OsRandom, AutoSeededPoolsDiffer) {
  // Two pools seeded separately from the OS must not hand out the same stream.
  CryptoPP::AutoSeededRandomPool a, b;
  const Block fromA = Draw(a, 32), fromB = Draw(b, 32);
  EXPECT_FALSE(AllZero(fromA));
  EXPECT_NE(fromA, fromB);
  EXPECT_NE(fromA, Draw(a, 32));
}

TEST(OsRandom, DrivesRsaKeyGenerationAndOaep) {
  CryptoPP::AutoSeededRandomPool rng;
  CryptoPP::InvertibleRSAFunction key;
  key.GenerateRandomWithKeySize(rng, 1024);
  ASSERT_TRUE(key.Validate(rng, 2));

  CryptoPP::RSAES_OAEP_SHA_Encryptor encryptor(key);
  CryptoPP::RSAES_OAEP_SHA_Decryptor decryptor(key);
  const std::string message = "sixteen bytes!!!";
  std::string first(encryptor.FixedCiphertextLength(), '\0'), second = first;
  auto* in = reinterpret_cast<const CryptoPP::byte*>(message.data());
  encryptor.Encrypt(rng, in, message.size(), reinterpret_cast<CryptoPP::byte*>(&first[0]));
  encryptor.Encrypt(rng, in, message.size(), reinterpret_cast<CryptoPP::byte*>(&second[0]));
  EXPECT_NE(first, second) << "OAEP must be randomised";

  std::string plain(decryptor.FixedMaxPlaintextLength(), '\0');
  const auto result = decryptor.Decrypt(rng, reinterpret_cast<const CryptoPP::byte*>(first.data()), first.size(),
                                        reinterpret_cast<CryptoPP::byte*>(&plain[0]));
  ASSERT_TRUE(result.isValidCoding);
  EXPECT_EQ(plain.substr(0, result.messageLength), message);
}

}  // namespace
