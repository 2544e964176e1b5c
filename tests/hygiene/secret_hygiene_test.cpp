// Key material and plaintext that the library copies for itself are overwritten before the
// memory goes back to the heap. The release probe sees every block as it is released.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <cryptopp/integer.h>
#include <cryptopp/misc.h>
#include <cryptopp/rsa.h>

#include <zelencrypt/CZelAES.h>
#include <zelencrypt/CZelAES128.h>
#include <zelencrypt/CZelAESStream.h>
#include <zelencrypt/CZelBase64.h>
#include <zelencrypt/CZelDESStream.h>
#include <zelencrypt/CZelHashStream.h>
#include <zelencrypt/CZelRSA.h>

#include "cipher/Aes128Dispatch.h"
#include "cipher/AesChain.h"
#include "digest/Md5.h"

#include "frame/OutputBuffer.h"
#include "hygiene/ReleaseProbe.h"
#include "support/Families.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

const Bytes kKey = FromHex("000102030405060708090a0b0c0d0e0f");

bool AllZero(const std::string& bytes) { return bytes.find_first_not_of('\0') == std::string::npos; }

// The ranges of bytes in which `a` and `b` differ, as "32-47, 64-239".
std::string DifferingRanges(const std::string& a, const std::string& b) {
  std::string ranges;
  for (std::size_t i = 0; i < std::min(a.size(), b.size());) {
    if (a[i] == b[i]) {
      ++i;
      continue;
    }
    const std::size_t first = i;
    while (i < std::min(a.size(), b.size()) && a[i] != b[i]) ++i;
    ranges += (ranges.empty() ? "" : ", ") + std::to_string(first) + "-" + std::to_string(i - 1);
  }
  return ranges;
}

// The released block of an instance of `size` bytes, released by delete; empty if none.
std::string ReleasedInstance(ReleaseProbe& probe, std::size_t size) {
  for (const auto& b : probe.blocks())
    if (!b.array && !b.secBlock && b.bytes.size() == size) return b.bytes;
  return {};
}

TEST(SecretHygiene, ProbeSeesWhatIsReleased) {
  // The probe itself: a block released unwiped shows its contents.
  const std::string secret = "not wiped, and seen";
  ReleaseProbe probe;
  char* block = new char[secret.size()];
  secret.copy(block, secret.size());
  delete[] block;
  EXPECT_TRUE(probe.SawBytes(secret));
}

// Crypto++'s SecBlock memory, released by Crypto++'s own code (an Integer's words): the
// probe sees the block, and sees it wiped.
TEST(SecretHygiene, ProbeSeesSecBlocksReleasedWiped) {
  ReleaseProbe probe;
  {
    const CryptoPP::Integer allOnes = CryptoPP::Integer::Power2(2048) - CryptoPP::Integer::One();
    ASSERT_EQ(2048u, allOnes.BitCount());
  }
  probe.Stop();
  bool sawWords = false;
  for (const auto& b : probe.blocks()) sawWords |= b.secBlock && b.bytes.size() >= 256 && AllZero(b.bytes);
  EXPECT_TRUE(sawWords);
  EXPECT_FALSE(probe.SawBytes(std::string(32, '\xff')));
}

TEST(SecretHygiene, OutputBufferThatNeverReachesTheCallerIsWiped) {
  ReleaseProbe probe;
  {
    zel::frame::OutputBuffer out(40);
    std::fill(out.bytes(), out.bytes() + 41, 0x5A);
  }
  const auto& blocks = probe.blocks();
  ASSERT_EQ(1u, blocks.size());
  EXPECT_TRUE(blocks[0].array);
  EXPECT_EQ(41u, blocks[0].bytes.size());
  EXPECT_TRUE(AllZero(blocks[0].bytes));
}

// A decryption refused at its last block has already written the plaintext of the blocks
// before it into the output buffer; that buffer is released, and must not carry them.
TEST(SecretHygiene, RefusedDecryptionLeavesNoPlaintextBehind) {
  const std::string plain = "secret plaintext, three blocks of it, and then a bad ending.....";  // 64 bytes
  for (const AesMode* mode : {&kAesEcb, &kAesCbc}) {
    SCOPED_TRACE(mode->label);
    // Encrypted without padding, so that its last block does not end in valid padding.
    Output cipherText;
    unsigned int length = 0, filler = 0;
    ASSERT_EQ(RESULT_OK, mode->cipher(plain.data(), static_cast<unsigned int>(plain.size()), AES_NO_PADDING,
                                      kKey.data(), cipherText.slot(), length, filler));
    char* out = nullptr;
    unsigned int outLength = 0;
    int result = 0;
    {
      ReleaseProbe probe;
      result = mode->invCipher(cipherText.get(), length, 0, AES_PKCS_PADDING, kKey.data(), &out, outLength);
      probe.Stop();
      EXPECT_FALSE(probe.SawBytes(plain.substr(0, 16)));
      EXPECT_FALSE(probe.SawBytes(plain.substr(16, 16)));
    }
    EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, result);
    EXPECT_EQ(nullptr, out);
  }
}

// An unfinished message leaves its last partial block and the chaining state in the
// instance; FreeInstance must not hand either back to the heap.
TEST(SecretHygiene, HashStreamIsWipedOnFree) {
  const std::string head(64, 'h');
  const std::string tail = "secret tail, buffered";
  // The chaining state after the first block, as the instance holds it in memory.
  std::uint32_t chain[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  zel::digest::Md5Blocks(chain, reinterpret_cast<const unsigned char*>(head.data()), 1);
  const std::string chainBytes(reinterpret_cast<const char*>(chain), sizeof chain);

  CZelHashStream* s = CZelHashStream::CreateInstance(HASH_MD5);
  ASSERT_NE(nullptr, s);
  s->Update(head.data(), head.size());
  s->Update(tail.data(), tail.size());
  ReleaseProbe probe;
  CZelHashStream::FreeInstance(&s);
  probe.Stop();
  EXPECT_EQ(nullptr, s);
  EXPECT_GE(probe.blocks().size(), 2u);  // the instance and its state
  EXPECT_FALSE(probe.SawBytes(tail));
  EXPECT_FALSE(probe.SawBytes(chainBytes));
}

// A cipher stream holds the key (and its schedule, which starts with it), the chain and the
// unfinished bytes of a message: plaintext while encrypting, and when decrypting the last
// block's plaintext once a Final that lacked room has decrypted it. None of it may outlive
// FreeInstance, in the inline buffer or in the one taken for a filler count above 16.
TEST(SecretHygiene, CipherStreamsAreWipedOnFree) {
  const std::string key(kKey.data(), 16), key24 = key + "8 more b";
  const std::string tail = "an unfinished secret";  // 20 bytes: a block and 4 kept
  struct Case {
    CipherDirection direction;
    AESMode mode;
    AESBlockPadding padding;
    std::size_t filler;
  };
  for (const Case& c :
       {Case{CIPHER_ENCRYPT, AES_MODE_ECB, AES_PKCS_PADDING, 0},
        Case{CIPHER_ENCRYPT, AES_MODE_CBC, AES_PKCS_PADDING, 0}, Case{CIPHER_ENCRYPT, AES_MODE_CFB, AES_NO_PADDING, 0},
        Case{CIPHER_ENCRYPT, AES_MODE_OFB, AES_NO_PADDING, 0},
        Case{CIPHER_DECRYPT, AES_MODE_OFB, AES_NO_PADDING, 40}}) {
    SCOPED_TRACE(c.mode);
    CZelAESStream* s = nullptr;
    ASSERT_EQ(RESULT_OK, CZelAESStream::CreateInstance(c.direction, c.mode, c.padding, key.data(), c.filler, &s));
    char out[64];
    std::size_t written = 0;
    ASSERT_EQ(RESULT_OK, s->Update(tail.data(), tail.size(), out, sizeof out, written));
    ReleaseProbe probe;
    CZelAESStream::FreeInstance(&s);
    probe.Stop();
    EXPECT_GE(probe.blocks().size(), 2u);
    EXPECT_FALSE(probe.SawBytes(key));
    EXPECT_FALSE(probe.SawBytes(tail.substr(16)));
    EXPECT_FALSE(probe.SawBytes(tail.substr(0, 16)));
  }
  // The last block decrypted by a Final refused for room: a PKCS block of 12 bytes' text.
  const std::string secret = "twelve bytes";
  Output sealed;
  unsigned int length = 0, filler = 0;
  ASSERT_EQ(RESULT_OK,
            CZelAES::AesCBCCipher(secret.data(), 12, AES_PKCS_PADDING, key.data(), sealed.slot(), length, filler));
  CZelAESStream* s = nullptr;
  ASSERT_EQ(RESULT_OK,
            CZelAESStream::CreateInstance(CIPHER_DECRYPT, AES_MODE_CBC, AES_PKCS_PADDING, key.data(), 0, &s));
  char out[32];
  std::size_t written = 0, removed = 0;
  ASSERT_EQ(RESULT_OK, s->Update(sealed.get(), length, out, sizeof out, written));
  ASSERT_EQ(RESULT_INVALID_SIZE, s->Final(out, 11, written, removed));
  {
    ReleaseProbe probe;
    CZelAESStream::FreeInstance(&s);
    probe.Stop();
    EXPECT_FALSE(probe.SawBytes(secret));
    EXPECT_FALSE(probe.SawBytes(key));
  }
  CZelDESStream* des = nullptr;
  ASSERT_EQ(RESULT_OK, CZelDESStream::CreateInstance(CIPHER_ENCRYPT, DES_THREE_KEY, key24.data(), 0, &des));
  ASSERT_EQ(RESULT_OK, des->Update(tail.data(), 13, out, sizeof out, written));  // 5 bytes kept
  ReleaseProbe probe;
  CZelDESStream::FreeInstance(&des);
  probe.Stop();
  EXPECT_FALSE(probe.SawBytes(tail.substr(8, 5)));
  EXPECT_FALSE(probe.SawBytes(key24.substr(16)));
}

// The instance keeps the key, its schedule and the last block it worked on in its fields;
// they must not outlive FreeInstance in the released memory. Most of them in forms other
// than the key and the blocks (the state and the round keys by column, the last matrix
// product), so the released instance is compared whole with a fresh one: zeros, and the
// two S-boxes that every instance holds.
TEST(SecretHygiene, Aes128InstanceIsWipedOnFree) {
  const std::string plain = "sixteen secret b";
  const auto* key = reinterpret_cast<const unsigned char*>(kKey.data());
  std::string fresh;
  {
    CZelAES128* unused = CZelAES128::CreateInstance();
    ReleaseProbe probe;
    CZelAES128::FreeInstance(&unused);
    fresh = ReleasedInstance(probe, sizeof(CZelAES128));
  }
  ASSERT_EQ(sizeof(CZelAES128), fresh.size());
  for (auto engine : {zel::aes128::Engine::kReference, zel::aes128::Engine::kPortable}) {
    ASSERT_TRUE(zel::aes128::OverrideEngine(engine));
    CZelAES128* aes = CZelAES128::CreateInstance();
    unsigned char* out = nullptr;
    std::string data = plain;
    ASSERT_EQ(16u, aes->Cipher(reinterpret_cast<unsigned char*>(&data[0]), 16, key, 16, &out));
    const std::string cipherText(reinterpret_cast<char*>(out), 16);
    delete[] out;
    zel::aes128::ClearEngineOverride();

    ReleaseProbe probe;
    CZelAES128::FreeInstance(&aes);
    probe.Stop();
    EXPECT_EQ(nullptr, aes);
    bool sawInstance = false;
    for (const auto& b : probe.blocks()) sawInstance |= !b.array && b.bytes.size() == sizeof(CZelAES128);
    EXPECT_TRUE(sawInstance);
    EXPECT_FALSE(probe.SawBytes(std::string(kKey.data(), 16)));
    EXPECT_FALSE(probe.SawBytes(plain));
    EXPECT_FALSE(probe.SawBytes(cipherText));
    const std::string released = ReleasedInstance(probe, sizeof(CZelAES128));
    EXPECT_TRUE(released == fresh) << "bytes " << DifferingRanges(released, fresh) << " of the instance were not wiped";
  }
}

// The chain engine under the AES streams keeps its key schedule and the chaining value in
// blocks of its own (the bitsliced schedule in a second one), the only ones its destruction
// releases: they must go back all zeros, on every engine.
TEST(SecretHygiene, AesChainIsWipedOnDestruction) {
  const auto* key = reinterpret_cast<const unsigned char*>(kKey.data());
  const unsigned char iv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  const std::string plain(48, 's');
  for (auto engine : {zel::aes128::Engine::kPortable, zel::aes128::Engine::kAesNi, zel::aes128::Engine::kVaes256,
                      zel::aes128::Engine::kVaes512}) {
    if (!zel::aes128::EngineAvailable(engine)) continue;
    for (bool encrypting : {true, false}) {
      auto* chain = new zel::aes::AesChain(zel::aes::Mode::kCBC, encrypting, key, iv, engine);
      unsigned char out[48];
      chain->Process(reinterpret_cast<const unsigned char*>(plain.data()), out, 3);
      zel::aes::AesChain* const released = chain;
      ReleaseProbe probe;
      chain->~AesChain();
      probe.Stop();
      ::operator delete(static_cast<void*>(released));
      ASSERT_EQ(engine == zel::aes128::Engine::kPortable ? 2u : 1u, probe.blocks().size()) << static_cast<int>(engine);
      for (const auto& b : probe.blocks()) {
        EXPECT_TRUE(AllZero(b.bytes)) << "engine " << static_cast<int>(engine)
                                      << (encrypting ? " encrypting" : " decrypting") << ": bytes "
                                      << DifferingRanges(b.bytes, std::string(b.bytes.size(), '\0')) << " of "
                                      << b.bytes.size() << " not wiped";
      }
    }
  }
}

// The instance holds n, e and d, the factors worked out from them, the encrypting and
// decrypting objects built from the key (each with a copy of it) and its random generator,
// all in Crypto++'s objects: the key's numbers are Integers, whose words live in SecBlocks
// that Crypto++ wipes when it releases them. FreeInstance must leave none of the private
// numbers in released memory, in the instance itself or in the blocks it owned.
TEST(SecretHygiene, RsaInstanceIsWipedOnFree) {
  CZelRSA* rsa = CZelRSA::CreateInstance(1024);
  // One decryption, so that the private factors and the decrypting object exist as well.
  const std::string plain = "a message, so that the instance builds its decryptor";
  Output cipherText, decrypted;
  unsigned int length = 0, filler = 0, decryptedLength = 0;
  ASSERT_EQ(RESULT_OK,
            rsa->CipherOAEP(plain.data(), static_cast<unsigned int>(plain.size()), cipherText.slot(), length, filler));
  ASSERT_EQ(RESULT_OK, rsa->InvCipherOAEP(cipherText.get(), length, filler, decrypted.slot(), decryptedLength));
  ASSERT_EQ(plain, std::string(decrypted.get(), decryptedLength));

  // The private numbers, worked out again here; the factors in either order.
  const CryptoPP::Integer n(rsa->GetModulus().c_str()), e(rsa->GetPublicExponent().c_str()),
      d(rsa->GetPrivateExponent().c_str());
  CryptoPP::InvertibleRSAFunction key;
  key.Initialize(n, e, d);
  const CryptoPP::Integer& p = key.GetPrime1();
  const CryptoPP::Integer& q = key.GetPrime2();
  const CryptoPP::Integer one = CryptoPP::Integer::One();
  const std::pair<const char*, CryptoPP::Integer> numbers[] = {
      {"d", d},
      {"p", p},
      {"q", q},
      {"d mod (p - 1)", d % (p - one)},
      {"d mod (q - 1)", d % (q - one)},
      {"q^-1 mod p", q.InverseMod(p)},
      {"p^-1 mod q", p.InverseMod(q)},
  };

  ReleaseProbe probe;
  CZelRSA::FreeInstance(&rsa);
  probe.Stop();
  EXPECT_EQ(nullptr, rsa);
  std::size_t wipedWordBlocks = 0;
  for (const auto& b : probe.blocks()) wipedWordBlocks += b.secBlock && b.bytes.size() >= 64 && AllZero(b.bytes);
  // d and the factors, in the key and in the decrypting object's copy of it, at least.
  EXPECT_GE(wipedWordBlocks, 6u);
  for (const auto& [name, value] : numbers) {
    SCOPED_TRACE(name);
    // As bytes, most significant first; as an Integer's words in memory, least significant
    // first and each little-endian (x86-64); as decimal digits, the text the getters give.
    std::string bigEndian(value.MinEncodedSize(), '\0');
    value.Encode(reinterpret_cast<CryptoPP::byte*>(&bigEndian[0]), bigEndian.size());
    const std::string words(bigEndian.rbegin(), bigEndian.rend());
    const std::string digits = CryptoPP::IntToString(value);
    EXPECT_FALSE(probe.SawBytes(bigEndian.substr(0, 24))) << "as bytes";
    EXPECT_FALSE(probe.SawBytes(words.substr(0, 24))) << "as words";
    EXPECT_FALSE(probe.SawBytes(digits.substr(0, 24))) << "as decimal digits";
  }
}

// Reading the private exponent back as text: the digits go to the caller alone, with no
// copy of them (or of a part of them) left in released memory.
TEST(SecretHygiene, PrivateExponentTextLeavesNoCopies) {
  // A 617-digit private exponent; any run of 12 of its digits found in released memory is
  // a copy of key material.
  std::string d = "1";
  for (int i = 0; i < 616; ++i) d.push_back(static_cast<char>('0' + (i * 7 + 3) % 10));
  CZelRSA* rsa = CZelRSA::CreateInstance("3233", "17", d, RSA_BIG_ENDIAN);
  std::string got;
  {
    ReleaseProbe probe;
    got = rsa->GetPrivateExponent();
    probe.Stop();
    for (std::size_t at = 0; at + 12 <= d.size(); at += 12) {
      SCOPED_TRACE(at);
      EXPECT_FALSE(probe.SawBytes(d.substr(at, 12)));
    }
  }
  EXPECT_EQ(d, got);
  CZelRSA::FreeInstance(&rsa);
}

// Reading the private exponent from text: its digits pass through working memory on their
// way to the value, which must be wiped too, in either byte order.
TEST(SecretHygiene, PrivateExponentFromTextLeavesNoCopies) {
  std::string d = "1";
  for (int i = 0; i < 616; ++i) d.push_back(static_cast<char>('0' + (i * 7 + 3) % 10));
  std::string values;  // the digits as digit values, forward and backward
  for (char c : d) values.push_back(static_cast<char>(c - '0'));
  const std::string backward(values.rbegin(), values.rend());
  CZelRSA* rsa = CZelRSA::CreateInstance(3233, 17, 2753);
  for (RSAByteOrder order : {RSA_BIG_ENDIAN, RSA_LITTLE_ENDIAN}) {
    SCOPED_TRACE(order);
    ReleaseProbe probe;
    rsa->SetPrivateExponent(d, order);
    probe.Stop();
    for (std::size_t at = 0; at + 12 <= values.size(); at += 12) {
      SCOPED_TRACE(at);
      EXPECT_FALSE(probe.SawBytes(values.substr(at, 12)));
      EXPECT_FALSE(probe.SawBytes(backward.substr(at, 12)));
    }
  }
  CZelRSA::FreeInstance(&rsa);
}

// An RSA decryption refused at its second block has decrypted the first into the output
// buffer already; neither the buffer nor any working area may carry it away.
TEST(SecretHygiene, RefusedRsaDecryptionLeavesNoPlaintextBehind) {
  CZelRSA* rsa = CZelRSA::CreateInstance(1024);
  const std::string plain = "the first chunk of an RSA message, secret all the way through....";  // 66 bytes
  Output cipherText;
  unsigned int length = 0, filler = 0;
  ASSERT_EQ(RESULT_OK,
            rsa->CipherOAEP(plain.data(), static_cast<unsigned int>(plain.size()), cipherText.slot(), length, filler));
  // The first block twice, then a second one with a bit flipped.
  std::string twoBlocks(cipherText.get(), length);
  twoBlocks += twoBlocks;
  twoBlocks[length + 50] ^= 0x01;
  char* out = nullptr;
  unsigned int outLength = 0;
  int result = 0;
  {
    ReleaseProbe probe;
    result = rsa->InvCipherOAEP(twoBlocks.data(), 2 * length, filler, &out, outLength);
    probe.Stop();
    EXPECT_FALSE(probe.SawBytes(plain.substr(0, 16)));
    EXPECT_FALSE(probe.SawBytes(plain.substr(40, 16)));
  }
  EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, result);
  EXPECT_EQ(nullptr, out);
  CZelRSA::FreeInstance(&rsa);
}

// The exact decryptions hand over a buffer of exactly the plaintext and its terminator
// (seen when the caller releases it), and release nothing that carries the plaintext, after
// success or after a refusal at the last block.
TEST(SecretHygiene, ExactDecryptionsSizeTheOutputExactlyAndLeaveNoPlaintext) {
  const std::string plain = "secret plaintext, three blocks and a bit of it, for exact ones";  // 62 bytes
  auto released = [](char* out) {
    ReleaseProbe probe;
    delete[] out;
    probe.Stop();
    return probe.blocks().size() == 1 && probe.blocks()[0].array ? probe.blocks()[0].bytes.size() : 0;
  };
  for (const AesMode* mode : {&kAesEcb, &kAesCbc}) {
    for (const AESBlockPadding padding : {AES_PKCS_PADDING, AES_NO_PADDING}) {
      const std::string data = padding == AES_NO_PADDING ? plain.substr(0, 48) : plain;
      Output cipherText;
      unsigned int length = 0, filler = 0;
      ASSERT_EQ(RESULT_OK, mode->cipher(data.data(), static_cast<unsigned int>(data.size()), padding, kKey.data(),
                                        cipherText.slot(), length, filler));
      char* out = nullptr;
      unsigned int outLength = 0;
      ReleaseProbe probe;
      // Unpadded data is refused at its last block: the one decrypted first.
      const int result = mode->invCipherExact(cipherText.get(), length, AES_PKCS_PADDING, kKey.data(), &out, outLength);
      probe.Stop();
      for (std::size_t at = 0; at + 16 <= data.size(); at += 16) EXPECT_FALSE(probe.SawBytes(data.substr(at, 16)));
      if (padding == AES_NO_PADDING) {
        EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, result);
        continue;
      }
      ASSERT_EQ(RESULT_OK, result);
      EXPECT_EQ(plain, std::string(out, outLength));
      EXPECT_EQ(plain.size() + 1, released(out));
    }
  }

  CZelRSA* rsa = CZelRSA::CreateInstance(1024);
  Output cipherText;
  unsigned int length = 0, filler = 0;
  ASSERT_EQ(RESULT_OK, rsa->CipherOAEP(plain.data(), 40, cipherText.slot(), length, filler));
  const std::string block(cipherText.get(), length);
  for (const bool refused : {false, true}) {
    std::string twoBlocks = block + block;
    if (refused) twoBlocks[length + 50] ^= 0x01;
    char* out = nullptr;
    unsigned int outLength = 0;
    ReleaseProbe probe;
    const int result = rsa->InvCipherOAEPExact(twoBlocks.data(), 2 * length, &out, outLength);
    probe.Stop();
    EXPECT_FALSE(probe.SawBytes(plain.substr(0, 16)));
    EXPECT_FALSE(probe.SawBytes(plain.substr(24, 16)));
    if (refused) {
      EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, result);
      EXPECT_EQ(nullptr, out);
    } else {
      ASSERT_EQ(RESULT_OK, result);
      EXPECT_EQ(plain.substr(0, 40) + plain.substr(0, 40), std::string(out, outLength));
      EXPECT_EQ(81u, released(out));
    }
  }
  CZelRSA::FreeInstance(&rsa);
}

// Base64 carries secrets too (keys, tokens): neither the decoded bytes nor the text made
// from them may be left behind in memory the conversion released.
TEST(SecretHygiene, Base64ConversionsLeaveNoCopies) {
  const Bytes secretBytes = Pattern(3000, 21);
  const std::string secret(secretBytes.begin(), secretBytes.end());
  const std::string text = CZelBase64::Encode(secret.data(), 3000);
  ASSERT_EQ(4000u, text.size());
  auto sawAnyWindow = [](ReleaseProbe& probe, const std::string& s) {
    for (std::size_t at = 0; at + 24 <= s.size(); at += 24)
      if (probe.SawBytes(s.substr(at, 24))) return true;
    return false;
  };
  {
    ReleaseProbe probe;
    const std::string decoded = CZelBase64::Decode(text.data(), 4000);
    probe.Stop();
    EXPECT_EQ(secret, decoded);
    EXPECT_FALSE(sawAnyWindow(probe, secret)) << "string Decode";
  }
  {
    ReleaseProbe probe;
    char* decoded = nullptr;
    EXPECT_EQ(3000, CZelBase64::Decode(text.data(), 4000, &decoded));
    probe.Stop();
    EXPECT_FALSE(sawAnyWindow(probe, secret)) << "char** Decode";
    delete[] decoded;
  }
  {
    ReleaseProbe probe;
    const std::string encoded = CZelBase64::Encode(secret.data(), 3000);
    probe.Stop();
    EXPECT_EQ(text, encoded);
    EXPECT_FALSE(sawAnyWindow(probe, text)) << "string Encode";
  }
  {
    ReleaseProbe probe;
    char* encoded = nullptr;
    EXPECT_EQ(4000, CZelBase64::Encode(secret.data(), 3000, &encoded));
    probe.Stop();
    EXPECT_FALSE(sawAnyWindow(probe, text)) << "char** Encode";
    delete[] encoded;
  }
}

}  // namespace
}  // namespace zeltest
