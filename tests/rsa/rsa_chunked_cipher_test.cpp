// Chunked encryption with CZelRSA: sizes and filler counts, round trips, argument checks
// and the results of refused ciphertexts.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include <zelencrypt/CZelRSA.h>

#include "rsa/RsaSupport.h"

namespace zeltest {
namespace {

constexpr unsigned int kUntouched = 0xA5A5A5A5u;

// Sizes with a 1024-bit key: m = 128, k = 86 (OAEP) and 117 (PKCS #1 v1.5).
struct SizeCase {
  const RsaScheme* scheme;
  unsigned int length, outputLength, filler;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.scheme->label << " " << c.length; }

const SizeCase kSizeCases[] = {
    {&kRsaOaep, 1, 128, 85},      {&kRsaOaep, 85, 128, 1},        {&kRsaOaep, 86, 128, 0},
    {&kRsaOaep, 87, 256, 85},     {&kRsaOaep, 171, 256, 1},       {&kRsaOaep, 172, 256, 0},
    {&kRsaOaep, 173, 384, 85},    {&kRsaOaep, 1000, 1536, 32},    {&kRsaPkcs1v15, 1, 128, 116},
    {&kRsaPkcs1v15, 116, 128, 1}, {&kRsaPkcs1v15, 117, 128, 0},   {&kRsaPkcs1v15, 118, 256, 116},
    {&kRsaPkcs1v15, 234, 256, 0}, {&kRsaPkcs1v15, 235, 384, 116}, {&kRsaPkcs1v15, 1000, 1152, 53},
};

class RsaRoundTrip : public ::testing::TestWithParam<SizeCase> {};

// Output length and filler count as predicted, the input unchanged, and decryption with
// them gives back exactly the data (followed by the terminating zero byte).
TEST_P(RsaRoundTrip, SizesAndFillerAsPredicted) {
  const SizeCase& c = GetParam();
  CZelRSA& rsa = SharedKey(1024);
  const Bytes plain = Pattern(c.length, c.length);
  const Bytes copy = plain;
  const Sealed sealed = Seal(rsa, *c.scheme, plain);
  ASSERT_EQ(RESULT_OK, sealed.result);
  EXPECT_EQ(c.outputLength, sealed.length);
  EXPECT_EQ(c.filler, sealed.filler);
  EXPECT_EQ(copy, plain);

  const Opened opened = Open(rsa, *c.scheme, sealed.cipherText, sealed.filler);
  ASSERT_EQ(RESULT_OK, opened.result);
  EXPECT_EQ(ToHex(plain), ToHex(opened.plain));
}

INSTANTIATE_TEST_SUITE_P(Key1024, RsaRoundTrip, ::testing::ValuesIn(kSizeCases));

class RsaScheme1024 : public ::testing::TestWithParam<RsaScheme> {
 protected:
  CZelRSA& rsa() { return SharedKey(1024); }
  unsigned int k() const { return 128 - GetParam().overhead; }
};

TEST_P(RsaScheme1024, RoundTripsUnderA2048BitKey) {
  CZelRSA& rsa = SharedKey(2048);
  const unsigned int k = 256 - GetParam().overhead;
  for (unsigned int length : {1u, k, k + 1, 3 * k - 7}) {
    SCOPED_TRACE(length);
    const Bytes plain = Pattern(length, 7);
    const Sealed sealed = Seal(rsa, GetParam(), plain);
    ASSERT_EQ(RESULT_OK, sealed.result);
    EXPECT_EQ((length + k - 1) / k * 256, sealed.length);
    const Opened opened = Open(rsa, GetParam(), sealed.cipherText, sealed.filler);
    ASSERT_EQ(RESULT_OK, opened.result);
    EXPECT_EQ(ToHex(plain), ToHex(opened.plain));
  }
}

TEST_P(RsaScheme1024, ZeroBytesAndAllByteValuesSurvive) {
  Bytes plain(256);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(255 - i);
  plain.insert(plain.begin(), 40, '\0');  // leading zero bytes in the first chunk
  const Sealed sealed = Seal(rsa(), GetParam(), plain);
  ASSERT_EQ(RESULT_OK, sealed.result);
  const Opened opened = Open(rsa(), GetParam(), sealed.cipherText, sealed.filler);
  ASSERT_EQ(RESULT_OK, opened.result);
  EXPECT_EQ(ToHex(plain), ToHex(opened.plain));
}

TEST_P(RsaScheme1024, TwoEncryptionsDifferAndBothDecrypt) {
  const Bytes plain = Pattern(2 * k() + 3, 3);
  const Sealed a = Seal(rsa(), GetParam(), plain), b = Seal(rsa(), GetParam(), plain);
  ASSERT_EQ(RESULT_OK, a.result);
  ASSERT_EQ(RESULT_OK, b.result);
  ASSERT_EQ(a.length, b.length);
  // Every block is randomised, not only the first.
  for (std::size_t at = 0; at < a.cipherText.size(); at += 128) {
    EXPECT_FALSE(std::equal(a.cipherText.begin() + at, a.cipherText.begin() + at + 128, b.cipherText.begin() + at))
        << "block at " << at;
  }
  EXPECT_EQ(plain, Open(rsa(), GetParam(), a.cipherText, a.filler).plain);
  EXPECT_EQ(plain, Open(rsa(), GetParam(), b.cipherText, b.filler).plain);
}

// The filler count only cuts the output: with 0, a short last chunk comes with zeros.
TEST_P(RsaScheme1024, FillerCountCutsTheDecryptedChunks) {
  const Bytes plain = Pattern(10, 5);
  const Sealed sealed = Seal(rsa(), GetParam(), plain);
  ASSERT_EQ(RESULT_OK, sealed.result);
  ASSERT_EQ(k() - 10, sealed.filler);

  const Opened whole = Open(rsa(), GetParam(), sealed.cipherText, 0);
  ASSERT_EQ(RESULT_OK, whole.result);
  Bytes expected = plain;
  expected.resize(k(), '\0');
  EXPECT_EQ(ToHex(expected), ToHex(whole.plain));

  const Opened cut = Open(rsa(), GetParam(), sealed.cipherText, 76);
  ASSERT_EQ(RESULT_OK, cut.result);
  expected.resize(k() - 76);
  EXPECT_EQ(ToHex(expected), ToHex(cut.plain));

  const Opened none = Open(rsa(), GetParam(), sealed.cipherText, k());
  ASSERT_EQ(RESULT_OK, none.result);
  EXPECT_TRUE(none.plain.empty());
}

// A filler count above k (two or more blocks) takes the first c·k - f bytes of the chunks
// end to end; under AddressSanitizer nothing is written outside the output.
TEST_P(RsaScheme1024, FillerCountAboveChunkSizeStaysInBounds) {
  const Bytes plain = Pattern(3 * k(), 9);
  const Sealed sealed = Seal(rsa(), GetParam(), plain);
  ASSERT_EQ(RESULT_OK, sealed.result);
  ASSERT_EQ(0u, sealed.filler);
  for (unsigned int filler : {k() + 1, 2 * k() - 1, 2 * k(), 2 * k() + 5, 3 * k() - 1, 3 * k()}) {
    SCOPED_TRACE(filler);
    const Opened opened = Open(rsa(), GetParam(), sealed.cipherText, filler);
    ASSERT_EQ(RESULT_OK, opened.result);
    EXPECT_EQ(ToHex(Bytes(plain.begin(), plain.end() - filler)), ToHex(opened.plain));
  }
}

// Every block is checked, also one that the filler count cuts away entirely.
TEST_P(RsaScheme1024, BlocksBeyondTheOutputAreStillChecked) {
  const Sealed sealed = Seal(rsa(), GetParam(), Pattern(2 * k(), 4));
  ASSERT_EQ(RESULT_OK, sealed.result);
  Bytes broken = sealed.cipherText;
  broken[128 + 60] ^= 1;
  const Opened opened = Open(rsa(), GetParam(), broken, 2 * k() - 3);
  EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, opened.result);
  EXPECT_TRUE(opened.outputNull);
}

// Any refused ciphertext gives the one code and a null output pointer.
TEST_P(RsaScheme1024, RefusedCiphertextsGiveOneCodeAndNullOutput) {
  const Sealed sealed = Seal(rsa(), GetParam(), Pattern(2 * k(), 2));
  ASSERT_EQ(RESULT_OK, sealed.result);
  const Bytes& ct = sealed.cipherText;

  Bytes flipped = ct;
  flipped[200] ^= 0x40;  // second block no longer decodes
  Bytes swappedKeyBlock = ct;
  std::fill(swappedKeyBlock.begin(), swappedKeyBlock.begin() + 128, '\xff');  // not below n
  Bytes zeros(ct.size(), '\0');
  const Bytes cases[] = {
      Bytes(ct.begin(), ct.end() - 1),  // one byte short
      Bytes(ct.begin(), ct.begin() + 1),
      [&] {
        Bytes b = ct;
        b.push_back('\0');
        return b;
      }(),
      flipped,
      swappedKeyBlock,
      zeros,
  };
  for (const Bytes& c : cases) {
    SCOPED_TRACE(c.size());
    const Opened opened = Open(rsa(), GetParam(), c, 0);
    EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, opened.result);
    EXPECT_TRUE(opened.outputNull);
  }
}

TEST_P(RsaScheme1024, OtherKeysCiphertextIsRefused) {
  const Sealed sealed = Seal(SharedKey(2048), GetParam(), Pattern(20, 1));
  ASSERT_EQ(RESULT_OK, sealed.result);
  const Bytes firstBlock(sealed.cipherText.begin(), sealed.cipherText.begin() + 128);
  EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, Open(rsa(), GetParam(), firstBlock, 0).result);
}

TEST_P(RsaScheme1024, ArgumentChecksWriteNothing) {
  const RsaScheme& s = GetParam();
  const Bytes data = Pattern(128, 1);
  char sentinel = 's';
  struct Case {
    const char* data;
    unsigned int length;
    bool nullOutput;
    unsigned int filler;  // decrypting side
    int encrypt, decrypt;
  };
  const Case cases[] = {
      {nullptr, 128, false, 0, RESULT_INVALID_PARAM, RESULT_INVALID_PARAM},
      {data.data(), 128, true, 0, RESULT_INVALID_PARAM, RESULT_INVALID_PARAM},
      {data.data(), 0, false, 0, RESULT_INVALID_PARAM, RESULT_INVALID_PARAM},
      {nullptr, 0, true, 0, RESULT_INVALID_PARAM, RESULT_INVALID_PARAM},
      // Filler count above c·k; c counts a trailing partial block.
      {data.data(), 128, false, k() + 1, RESULT_OK, RESULT_NOT_BLOCK_ALIGNED},
      {data.data(), 127, false, k() + 1, RESULT_OK, RESULT_NOT_BLOCK_ALIGNED},
      {data.data(), 128, false, 0xFFFFFFFFu, RESULT_OK, RESULT_NOT_BLOCK_ALIGNED},
      {nullptr, 128, false, 0xFFFFFFFFu, RESULT_INVALID_PARAM, RESULT_INVALID_PARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.length << " " << c.filler);
    char* out = &sentinel;
    char** slot = c.nullOutput ? nullptr : &out;
    unsigned int length = kUntouched, filler = kUntouched;
    if (c.encrypt != RESULT_OK) {
      EXPECT_EQ(c.encrypt, (rsa().*s.cipher)(c.data, c.length, slot, length, filler));
      EXPECT_EQ(&sentinel, out);
      EXPECT_EQ(kUntouched, length);
      EXPECT_EQ(kUntouched, filler);
    }
    EXPECT_EQ(c.decrypt, (rsa().*s.invCipher)(c.data, c.length, c.filler, slot, length));
    EXPECT_EQ(&sentinel, out);
    EXPECT_EQ(kUntouched, length);
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, RsaScheme1024, ::testing::ValuesIn(kRsaSchemes),
                         [](const auto& info) { return std::string(info.param.label); });

// Encrypting an input whose c·m + 1 does not fit in 32 bits is refused before anything is
// read or allocated: the one-byte buffer here is never touched.
TEST(RsaSizeLimit, HugeInputIsRefusedBeforeAllocation) {
  CZelRSA& rsa = SharedKey(1024);
  const char byte = 'x';
  char sentinel = 's';
  char* out = &sentinel;
  unsigned int length = kUntouched, filler = kUntouched;
  // The first lengths that need 2^25 blocks of 128 bytes, 2^32 bytes in all:
  // 33554431·86 + 1 (OAEP) and 33554431·117 + 1 (PKCS #1 v1.5).
  EXPECT_EQ(RESULT_INVALID_SIZE, rsa.CipherOAEP(&byte, 2885681067u, &out, length, filler));
  EXPECT_EQ(RESULT_INVALID_SIZE, rsa.CipherOAEP(&byte, 0xFFFFFFFFu, &out, length, filler));
  EXPECT_EQ(RESULT_INVALID_SIZE, rsa.CipherPK1v15(&byte, 3925868428u, &out, length, filler));
  EXPECT_EQ(&sentinel, out);
  EXPECT_EQ(kUntouched, length);
  EXPECT_EQ(kUntouched, filler);
}

// Small moduli ---------------------------------------------------------------------------

struct SmallKeyCase {
  unsigned int bits;
  int oaep, pkcs;  // RESULT_OK when the scheme works with that modulus
};

void PrintTo(const SmallKeyCase& c, std::ostream* os) { *os << c.bits << " bits"; }

class RsaSmallModulus : public ::testing::TestWithParam<SmallKeyCase> {};

// m bytes of modulus: OAEP needs m > 42 (337 bits), PKCS #1 v1.5 m > 11 (89 bits).
TEST_P(RsaSmallModulus, SchemesNeedRoomForTheirEncoding) {
  const SmallKeyCase& c = GetParam();
  CZelRSA& rsa = SharedKey(c.bits);
  const unsigned int m = rsa.GetModulusByteCount();
  ASSERT_EQ((c.bits + 7) / 8, m);
  const Bytes plain = Pattern(5, c.bits);
  for (const auto& [scheme, expected] : {std::pair{&kRsaOaep, c.oaep}, std::pair{&kRsaPkcs1v15, c.pkcs}}) {
    SCOPED_TRACE(scheme->label);
    const Sealed sealed = Seal(rsa, *scheme, plain);
    EXPECT_EQ(expected, sealed.result);
    const Bytes blocks(5 * m, '\x01');
    const Opened opened = Open(rsa, *scheme, blocks, 0);
    if (expected != RESULT_OK) {
      EXPECT_EQ(RESULT_INVALID_SIZE, opened.result);
      EXPECT_FALSE(opened.outputNull);
      continue;
    }
    const unsigned int k = m - scheme->overhead;
    const unsigned int c5 = (5 + k - 1) / k;
    EXPECT_EQ(c5 * m, sealed.length);
    EXPECT_EQ(c5 * k - 5, sealed.filler);
    const Opened back = Open(rsa, *scheme, sealed.cipherText, sealed.filler);
    ASSERT_EQ(RESULT_OK, back.result);
    EXPECT_EQ(plain, back.plain);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RsaSmallModulus,
                         ::testing::Values(SmallKeyCase{336, RESULT_INVALID_SIZE, RESULT_OK},  // m = 42, k = 31
                                           SmallKeyCase{337, RESULT_OK, RESULT_OK},  // OAEP k = 1: a block per byte
                                           SmallKeyCase{96, RESULT_INVALID_SIZE, RESULT_OK},            // m = 12, k = 1
                                           SmallKeyCase{88, RESULT_INVALID_SIZE, RESULT_INVALID_SIZE},  // m = 11
                                           SmallKeyCase{64, RESULT_INVALID_SIZE, RESULT_INVALID_SIZE},
                                           SmallKeyCase{16, RESULT_INVALID_SIZE, RESULT_INVALID_SIZE}));

TEST(RsaSmallModuli, Oaep337BitsPutsEveryByteInABlockOfItsOwn) {
  CZelRSA& rsa = SharedKey(337);
  const Bytes plain = Pattern(5, 1);
  const Sealed sealed = Seal(rsa, kRsaOaep, plain);
  ASSERT_EQ(RESULT_OK, sealed.result);
  EXPECT_EQ(5u * 43, sealed.length);
  EXPECT_EQ(0u, sealed.filler);
}

}  // namespace
}  // namespace zeltest
