// CZelAESStream and CZelDESStream: every cut of every message gives the one-shot call's
// bytes, filler count and result code; then the refusals, the capacities and the reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <zelencrypt/CZelAESStream.h>
#include <zelencrypt/CZelDESStream.h>

#include "cipher/CipherStreamSupport.h"

namespace zeltest {
namespace {

// The five paddings and one value outside them, which behaves as AES_DEFAULT_PADDING.
const int kPaddings[] = {
    AES_NO_PADDING, AES_ZEROS_PADDING, AES_PKCS_PADDING, AES_ONE_AND_ZEROS_PADDING, AES_DEFAULT_PADDING, 9};

class AesStreamSweep : public ::testing::TestWithParam<AesMode> {};

// Both key choices, every padding, cut and length, both directions: decryption of what the
// one-shot produced with its filler count, and with 0 where the padding records the length.
TEST_P(AesStreamSweep, EveryCutIsTheOneShot) {
  const AesMode& m = GetParam();
  const Bytes key = Pattern(16, 7);
  for (const char* k : {key.data(), static_cast<const char*>(nullptr)}) {
    const char* oneShotKey = k != nullptr ? k : DefaultAesKey();
    for (int padding : kPaddings) {
      for (std::size_t n : CipherStreamLengths()) {
        SCOPED_TRACE(testing::Message() << "padding " << padding << ", length " << n << (k ? "" : ", default key"));
        const Bytes message = Pattern(n, static_cast<unsigned>(n));
        const Outcome enc = OneShotAesEncrypt(m, padding, oneShotKey, message);
        const Bytes cipher = FromOutcome(enc);
        std::vector<std::size_t> fillers = {enc.filler};
        if (ExactDecryption(m, padding) && enc.filler != 0) fillers.push_back(0);
        std::vector<Outcome> dec;
        for (std::size_t f : fillers) dec.push_back(OneShotAesDecrypt(m, padding, oneShotKey, cipher, f));
        if (!m.blockMode && (padding == AES_PKCS_PADDING || padding == AES_ONE_AND_ZEROS_PADDING)) {
          // Refused at creation, so an empty message too (which the one-shot call refuses
          // as empty first).
          EXPECT_EQ(Refused(n == 0 ? RESULT_INVALID_PARAM : RESULT_CRYPTO_EXCEPTION), enc);
          EXPECT_EQ(Refused(RESULT_CRYPTO_EXCEPTION),
                    AesStream(CIPHER_ENCRYPT, m, padding, k, 0, CipherCuts()[0], message));
          continue;
        }
        for (const Split& cut : CipherCuts()) {
          SCOPED_TRACE(cut.name);
          ASSERT_EQ(enc, AesStream(CIPHER_ENCRYPT, m, padding, k, 0, cut, message));
          if (enc.result != RESULT_OK) continue;
          for (std::size_t i = 0; i < fillers.size(); ++i)
            ASSERT_EQ(dec[i], AesStream(CIPHER_DECRYPT, m, padding, k, fillers[i], cut, cipher)) << fillers[i];
          if (ExactDecryption(m, padding)) {
            EXPECT_EQ(ToHex(message), dec[0].hex);
          }
        }
      }
    }
  }
}

// Decryption of data no encryption gave: lengths off the block, filler counts beyond the
// ciphertext or above 16, empty ciphertexts.
TEST_P(AesStreamSweep, DecryptionRefusalsAreTheOneShot) {
  const AesMode& m = GetParam();
  const Bytes key = Pattern(16, 3);
  for (int padding : kPaddings) {
    if (!m.blockMode && (padding == AES_PKCS_PADDING || padding == AES_ONE_AND_ZEROS_PADDING)) continue;
    for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 48u}) {
      const Bytes cipher = Pattern(n, 11);
      for (std::size_t f : {0u, 1u, 5u, 16u, 17u, 40u}) {
        if (ExactDecryption(m, padding) && f > 16) continue;  // refused at creation
        SCOPED_TRACE(testing::Message() << "padding " << padding << ", length " << n << ", filler " << f);
        const Outcome expected = OneShotAesDecrypt(m, padding, key.data(), cipher, f);
        for (const Split& cut : CipherCuts())
          ASSERT_EQ(expected, AesStream(CIPHER_DECRYPT, m, padding, key.data(), f, cut, cipher)) << cut.name;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, AesStreamSweep, ::testing::ValuesIn(kAesModes),
                         [](const auto& info) { return std::string(info.param.label); });

class DesStreamSweep : public ::testing::TestWithParam<DesVariant> {};

TEST_P(DesStreamSweep, EveryCutIsTheOneShot) {
  const DesVariant& v = GetParam();
  const Bytes key = Pattern(v.keyLength, 5);
  for (const char* k : {key.data(), static_cast<const char*>(nullptr)}) {
    const char* oneShotKey = k != nullptr ? k : DefaultDesKey();
    for (std::size_t n : CipherStreamLengths()) {
      SCOPED_TRACE(testing::Message() << "length " << n << (k ? "" : ", default key"));
      const Bytes message = Pattern(n, static_cast<unsigned>(n) + 1);
      const Outcome enc = OneShotDesEncrypt(v, oneShotKey, message);
      const Bytes cipher = FromOutcome(enc);
      const Outcome dec = OneShotDesDecrypt(v, oneShotKey, cipher, enc.filler);
      for (const Split& cut : CipherCuts()) {
        SCOPED_TRACE(cut.name);
        ASSERT_EQ(enc, DesStream(CIPHER_ENCRYPT, v, k, 0, cut, message));
        if (enc.result == RESULT_OK) {
          ASSERT_EQ(dec, DesStream(CIPHER_DECRYPT, v, k, enc.filler, cut, cipher));
        }
      }
    }
  }
}

// Any ciphertext length, 0 included, and filler counts up to and past the rounded length.
TEST_P(DesStreamSweep, DecryptionOfAnyLengthIsTheOneShot) {
  const DesVariant& v = GetParam();
  const Bytes key = Pattern(v.keyLength, 9);
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 23u, 40u}) {
    const Bytes cipher = Pattern(n, 13);
    for (std::size_t f : {0u, 1u, 7u, 8u, 9u, 16u, 24u, 33u, 48u}) {
      SCOPED_TRACE(testing::Message() << "length " << n << ", filler " << f);
      const Outcome expected = OneShotDesDecrypt(v, key.data(), cipher, f);
      for (const Split& cut : CipherCuts())
        ASSERT_EQ(expected, DesStream(CIPHER_DECRYPT, v, key.data(), f, cut, cipher)) << cut.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, DesStreamSweep, ::testing::ValuesIn(kDesVariants),
                         [](const auto& info) { return std::string(info.param.label); });

// A flipped bit anywhere in the last block: the stream refuses at Final exactly when the
// exact one-shot refuses, and otherwise gives its bytes.
TEST(AesStreamTamper, LastBlockAsTheOneShot) {
  const Bytes key = Pattern(16, 21);
  for (const AesMode* m : {&kAesEcb, &kAesCbc}) {
    for (int padding : {AES_PKCS_PADDING, AES_ONE_AND_ZEROS_PADDING, AES_DEFAULT_PADDING}) {
      for (std::size_t n : {1u, 5u, 15u, 16u, 30u}) {
        const Bytes cipher = FromOutcome(OneShotAesEncrypt(*m, padding, key.data(), Pattern(n, 2)));
        // CBC: a bit of the block before the last lands in the last plaintext block as it is.
        for (std::size_t bit = 0; bit < 16 * 8; ++bit) {
          Bytes tampered = cipher;
          const std::size_t at = m == &kAesCbc && tampered.size() > 16 ? tampered.size() - 32 : tampered.size() - 16;
          tampered[at + bit / 8] = static_cast<char>(tampered[at + bit / 8] ^ (1 << (bit % 8)));
          SCOPED_TRACE(testing::Message() << m->label << " padding " << padding << " length " << n << " bit " << bit);
          const Outcome expected = OneShotAesDecrypt(*m, padding, key.data(), tampered, 0);
          ASSERT_EQ(expected, AesStream(CIPHER_DECRYPT, *m, padding, key.data(), 0, CipherCuts()[1], tampered));
        }
      }
    }
  }
}

// A filler count other than 0 and the padding's own length contradicts the padding.
TEST(AesStreamTamper, FillerContradictingThePadding) {
  const Bytes key = Pattern(16, 22);
  const Bytes cipher = FromOutcome(OneShotAesEncrypt(kAesCbc, AES_PKCS_PADDING, key.data(), Pattern(21, 1)));
  const Split& whole = CipherCuts()[0];
  EXPECT_EQ(RESULT_OK, AesStream(CIPHER_DECRYPT, kAesCbc, AES_PKCS_PADDING, key.data(), 11, whole, cipher).result);
  for (std::size_t f : {1u, 10u, 12u, 16u})
    EXPECT_EQ(RESULT_NOT_BLOCK_ALIGNED,
              AesStream(CIPHER_DECRYPT, kAesCbc, AES_PKCS_PADDING, key.data(), f, whole, cipher).result)
        << f;
}

TEST(AesStreamCreate, Refusals) {
  const Bytes key = Pattern(16);
  CZelAESStream* s = nullptr;
  struct Case {
    CipherDirection direction;
    int mode;
    int padding;
    const char* key;
    std::size_t filler;
    int expected;
  };
  const Case cases[] = {
      {CIPHER_ENCRYPT, AES_MODE_CBC, AES_PKCS_PADDING, nullptr, 0, RESULT_INVALID_PARAM},
      {CIPHER_ENCRYPT, 4, AES_PKCS_PADDING, key.data(), 0, RESULT_INVALID_PARAM},
      {CIPHER_ENCRYPT, -1, AES_PKCS_PADDING, key.data(), 0, RESULT_INVALID_PARAM},
      {static_cast<CipherDirection>(2), AES_MODE_CBC, AES_PKCS_PADDING, key.data(), 0, RESULT_INVALID_PARAM},
      {CIPHER_ENCRYPT, AES_MODE_CBC, AES_PKCS_PADDING, key.data(), 1, RESULT_INVALID_PARAM},
      {CIPHER_DECRYPT, AES_MODE_ECB, AES_PKCS_PADDING, key.data(), 17, RESULT_NOT_BLOCK_ALIGNED},
      {CIPHER_DECRYPT, AES_MODE_CBC, 9, key.data(), 17, RESULT_NOT_BLOCK_ALIGNED},
      {CIPHER_ENCRYPT, AES_MODE_CFB, AES_PKCS_PADDING, key.data(), 0, RESULT_CRYPTO_EXCEPTION},
      {CIPHER_DECRYPT, AES_MODE_OFB, AES_ONE_AND_ZEROS_PADDING, key.data(), 0, RESULT_CRYPTO_EXCEPTION},
  };
  for (const Case& c : cases) {
    CZelAESStream* const before = reinterpret_cast<CZelAESStream*>(&s);
    s = before;
    EXPECT_EQ(c.expected, CZelAESStream::CreateInstance(c.direction, static_cast<AESMode>(c.mode), Padding(c.padding),
                                                        c.key, c.filler, &s));
    EXPECT_EQ(before, s);
  }
  EXPECT_EQ(RESULT_INVALID_PARAM,
            CZelAESStream::CreateInstance(CIPHER_ENCRYPT, AES_MODE_ECB, AES_NO_PADDING, key.data(), 0, nullptr));
  // Where the length is not recorded, any filler count is taken (the buffer comes at creation).
  s = nullptr;
  ASSERT_EQ(RESULT_OK, CZelAESStream::CreateInstance(CIPHER_DECRYPT, AES_MODE_CBC, AES_NO_PADDING, 1000, &s));
  CZelAESStream::FreeInstance(&s);
  EXPECT_EQ(nullptr, s);
  CZelAESStream::FreeInstance(&s);
  CZelAESStream::FreeInstance(nullptr);
}

TEST(DesStreamCreate, Refusals) {
  const Bytes key = Pattern(24);
  CZelDESStream* s = nullptr;
  EXPECT_EQ(RESULT_INVALID_PARAM, CZelDESStream::CreateInstance(CIPHER_ENCRYPT, DES_SINGLE, nullptr, 0, &s));
  EXPECT_EQ(RESULT_INVALID_PARAM,
            CZelDESStream::CreateInstance(CIPHER_ENCRYPT, static_cast<DESVariant>(0), key.data(), 0, &s));
  EXPECT_EQ(RESULT_INVALID_PARAM,
            CZelDESStream::CreateInstance(CIPHER_ENCRYPT, static_cast<DESVariant>(4), key.data(), 0, &s));
  EXPECT_EQ(RESULT_INVALID_PARAM,
            CZelDESStream::CreateInstance(static_cast<CipherDirection>(-1), DES_SINGLE, key.data(), 0, &s));
  EXPECT_EQ(RESULT_INVALID_PARAM, CZelDESStream::CreateInstance(CIPHER_ENCRYPT, DES_TWO_KEY, key.data(), 3, &s));
  EXPECT_EQ(RESULT_INVALID_PARAM, CZelDESStream::CreateInstance(CIPHER_DECRYPT, DES_TWO_KEY, key.data(), 3, nullptr));
  EXPECT_EQ(nullptr, s);
  CZelDESStream::FreeInstance(&s);
  CZelDESStream::FreeInstance(nullptr);
}

// Steps that refuse before consuming anything: the same message then still comes out whole.
// Each update is first offered one byte less than it needs, then null pointers; Final too.
template <typename Stream>
void CheckRefusedSteps(Stream* s, const Bytes& message, const std::string& expectedHex, std::size_t expectedFiller) {
  Bytes out;
  std::size_t written = 77;
  FeedPieces(CipherCuts()[2], message, [&](const char* piece, std::size_t n) {
    Bytes room(n + 16);
    // Find the exact need: the first capacity the update takes.
    std::size_t need = 0;
    while (need < room.size() && s->Update(piece, n, room.data(), need, written) == RESULT_INVALID_SIZE) {
      EXPECT_EQ(77u, written);
      ++need;
    }
    out.insert(out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(written));
    EXPECT_EQ(need, written);
    written = 77;
  });
  // Between the pieces: refusals that consume nothing.
  std::size_t filler = 99;
  char byte = 0;
  EXPECT_EQ(RESULT_INVALID_PARAM, s->Update(nullptr, 1, &byte, 1, written));
  EXPECT_EQ(RESULT_INVALID_PARAM, s->Update(&byte, 0, nullptr, 1, written));
  EXPECT_EQ(RESULT_INVALID_PARAM, s->Final(nullptr, 1, written, filler));
  Bytes room(32);
  std::size_t need = 0;
  while (s->Final(room.data(), need, written, filler) == RESULT_INVALID_SIZE) ++need;
  EXPECT_EQ(need, written);
  out.insert(out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(written));
  EXPECT_EQ(expectedHex, ToHex(out));
  EXPECT_EQ(expectedFiller, filler);
}

TEST(AesStreamSteps, RefusedStepsConsumeNothing) {
  const Bytes key = Pattern(16, 4);
  for (const AesMode& m : kAesModes) {
    for (int padding : {AES_NO_PADDING, AES_ZEROS_PADDING, AES_PKCS_PADDING, AES_DEFAULT_PADDING}) {
      if (!m.blockMode && padding == AES_PKCS_PADDING) continue;
      for (std::size_t n : {16u, 37u, 48u}) {
        const Bytes message = Pattern(n, 8);
        const Outcome enc = OneShotAesEncrypt(m, padding, key.data(), message);
        if (enc.result != RESULT_OK) continue;
        SCOPED_TRACE(testing::Message() << m.label << " padding " << padding << " length " << n);
        CZelAESStream* s = nullptr;
        ASSERT_EQ(RESULT_OK,
                  CZelAESStream::CreateInstance(CIPHER_ENCRYPT, m.streamMode, Padding(padding), key.data(), 0, &s));
        CheckRefusedSteps(s, message, enc.hex, enc.filler);
        // After Final: a new message from the IV, same settings.
        CheckRefusedSteps(s, message, enc.hex, enc.filler);
        CZelAESStream::FreeInstance(&s);

        const Bytes cipher = FromOutcome(enc);
        const Outcome dec = OneShotAesDecrypt(m, padding, key.data(), cipher, enc.filler);
        ASSERT_EQ(RESULT_OK, CZelAESStream::CreateInstance(CIPHER_DECRYPT, m.streamMode, Padding(padding), key.data(),
                                                           enc.filler, &s));
        CheckRefusedSteps(s, cipher, dec.hex, dec.filler);
        CheckRefusedSteps(s, cipher, dec.hex, dec.filler);
        CZelAESStream::FreeInstance(&s);
      }
    }
  }
}

TEST(DesStreamSteps, RefusedStepsConsumeNothing) {
  const Bytes key = Pattern(24, 4);
  for (const DesVariant& v : kDesVariants) {
    for (std::size_t n : {8u, 21u}) {
      const Bytes message = Pattern(n, 8);
      const Outcome enc = OneShotDesEncrypt(v, key.data(), message);
      const Bytes cipher = FromOutcome(enc);
      const Outcome dec = OneShotDesDecrypt(v, key.data(), cipher, enc.filler);
      CZelDESStream* s = nullptr;
      ASSERT_EQ(RESULT_OK, CZelDESStream::CreateInstance(CIPHER_ENCRYPT, v.streamVariant, key.data(), 0, &s));
      CheckRefusedSteps(s, message, enc.hex, enc.filler);
      CheckRefusedSteps(s, message, enc.hex, enc.filler);
      CZelDESStream::FreeInstance(&s);
      ASSERT_EQ(RESULT_OK, CZelDESStream::CreateInstance(CIPHER_DECRYPT, v.streamVariant, key.data(), enc.filler, &s));
      CheckRefusedSteps(s, cipher, dec.hex, dec.filler);
      CheckRefusedSteps(s, cipher, dec.hex, dec.filler);
      CZelDESStream::FreeInstance(&s);
    }
  }
}

// A Final that refuses the message still starts a new one: the next message comes out whole.
TEST(AesStreamSteps, RefusingFinalResets) {
  const Bytes key = Pattern(16, 6);
  const Bytes message = Pattern(32, 6);
  const Outcome enc = OneShotAesEncrypt(kAesCbc, AES_NO_PADDING, key.data(), message);
  CZelAESStream* s = nullptr;
  ASSERT_EQ(RESULT_OK, CZelAESStream::CreateInstance(CIPHER_ENCRYPT, AES_MODE_CBC, AES_NO_PADDING, key.data(), 0, &s));
  char room[64];
  std::size_t written = 0, filler = 0;
  ASSERT_EQ(RESULT_OK, s->Update(message.data(), 21, room, sizeof room, written));
  EXPECT_EQ(RESULT_NOT_BLOCK_ALIGNED, s->Final(room, sizeof room, written, filler));
  EXPECT_EQ(RESULT_INVALID_PARAM, s->Final(room, sizeof room, written, filler));  // empty message
  CheckRefusedSteps(s, message, enc.hex, enc.filler);
  CZelAESStream::FreeInstance(&s);

  // A bad padding too; and the exact Final that lacked room keeps its decrypted block.
  const Bytes padded = FromOutcome(OneShotAesEncrypt(kAesCbc, AES_PKCS_PADDING, key.data(), message));
  ASSERT_EQ(RESULT_OK,
            CZelAESStream::CreateInstance(CIPHER_DECRYPT, AES_MODE_CBC, AES_PKCS_PADDING, key.data(), 0, &s));
  Bytes bad = padded;
  bad[bad.size() - 20] ^= 1;
  ASSERT_EQ(RESULT_OK, s->Update(bad.data(), bad.size(), room, sizeof room, written));
  EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, s->Final(room, sizeof room, written, filler));
  CheckRefusedSteps(s, padded, ToHex(message), 16);
  CZelAESStream::FreeInstance(&s);

  // A Final refused for room has decrypted the kept block; more ciphertext then makes it a
  // middle block. The first 32 bytes end in a valid padding (0x01), the whole in its own.
  Bytes plain = Pattern(31, 3);
  plain.push_back(1);
  Bytes longer = plain;
  longer.resize(37, 'x');
  const Bytes cipher = FromOutcome(OneShotAesEncrypt(kAesCbc, AES_PKCS_PADDING, key.data(), longer));
  ASSERT_EQ(48u, cipher.size());
  ASSERT_EQ(RESULT_OK,
            CZelAESStream::CreateInstance(CIPHER_DECRYPT, AES_MODE_CBC, AES_PKCS_PADDING, key.data(), 0, &s));
  Bytes out(64);
  std::size_t at = 0;
  ASSERT_EQ(RESULT_OK, s->Update(cipher.data(), 32, out.data(), out.size(), written));
  at += written;
  EXPECT_EQ(RESULT_INVALID_SIZE, s->Final(out.data() + at, 14, written, filler));  // it needs 15
  ASSERT_EQ(RESULT_OK, s->Update(cipher.data() + 32, 16, out.data() + at, out.size() - at, written));
  at += written;
  ASSERT_EQ(RESULT_OK, s->Final(out.data() + at, out.size() - at, written, filler));
  at += written;
  EXPECT_EQ(ToHex(longer), ToHex(out.data(), at));
  EXPECT_EQ(11u, filler);
  CZelAESStream::FreeInstance(&s);
}

}  // namespace
}  // namespace zeltest
