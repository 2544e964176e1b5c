// Lengths, filler counts and padding bytes of the CZelAES operations.
#include <gtest/gtest.h>

#include <string>

#include <zelencrypt/CZelAES.h>

#include "support/Families.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

// Default key of Encrypt and Decrypt; a test passes its own key only where the key is what it
// examines.
const Bytes kKey = FromHex("000102030405060708090a0b0c0d0e0f");

struct Encrypted {
  int result;
  unsigned int length;
  unsigned int filler;
  Bytes bytes;  // `length` bytes plus the terminating byte
};

// The padding is a plain int so that tests can pass values outside the named schemes. On failure
// bytes stays empty, so check result before slicing it; length and filler are still copied out as
// the call left them.
Encrypted Encrypt(const AesMode& mode, const Bytes& data, int padding, const Bytes& key = kKey) {
  Output out;
  unsigned int length = 0, filler = 0;
  const int result = mode.cipher(data.data(), static_cast<unsigned int>(data.size()), Padding(padding), key.data(),
                                 out.slot(), length, filler);
  return {result, length, filler, result == RESULT_OK ? out.Take(length + 1) : Bytes{}};
}

// The odd starting length shows whether a refused call wrote to it: 12345 must still be there
// afterwards. Decryption reports no filler count, so that field is always 0 here.
Encrypted Decrypt(const AesMode& mode, const Bytes& data, unsigned int filler, int padding, const Bytes& key = kKey) {
  Output out;
  unsigned int length = 12345;
  const int result = mode.invCipher(data.data(), static_cast<unsigned int>(data.size()), filler, Padding(padding),
                                    key.data(), out.slot(), length);
  return {result, length, 0, result == RESULT_OK ? out.Take(length + 1) : Bytes{}};
}

// There is no bounds check: from + count must not exceed b.size(). Slice(e.bytes, 0, 32) on a
// 33-byte result drops the terminating byte before the ciphertext is passed on.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t count) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + count));
}

// ECB and CBC -------------------------------------------------------------------------

class BlockModes : public ::testing::TestWithParam<AesMode> {};

TEST_P(BlockModes, PkcsOnAWholeBlockAddsABlockOfSixteens) {
  const Encrypted e = Encrypt(GetParam(), Pattern(16), AES_PKCS_PADDING);
  ASSERT_EQ(RESULT_OK, e.result);
  EXPECT_EQ(32u, e.length);
  EXPECT_EQ(16u, e.filler);
  EXPECT_EQ(0, e.bytes[32]);

  // Decrypting with AES_NO_PADDING and filler 0 keeps the padding in the output, where its bytes
  // can be compared.
  const Encrypted d = Decrypt(GetParam(), Slice(e.bytes, 0, 32), 0, AES_NO_PADDING);
  ASSERT_EQ(RESULT_OK, d.result);
  // PKCS padding stores its own length in each padding byte, so a full extra block is sixteen
  // bytes of value 16.
  EXPECT_EQ(Bytes(16, 16), Slice(d.bytes, 16, 16));
}

TEST_P(BlockModes, ZerosCompletesAPartialBlock) {
  const Bytes data = Pattern(20);
  const Encrypted e = Encrypt(GetParam(), data, AES_ZEROS_PADDING);
  ASSERT_EQ(RESULT_OK, e.result);
  EXPECT_EQ(32u, e.length);
  // 20 bytes need 12 more to reach the next block boundary at 32.
  EXPECT_EQ(12u, e.filler);

  Bytes expected = data;
  expected.resize(32, 0);
  const Encrypted d = Decrypt(GetParam(), Slice(e.bytes, 0, 32), 0, AES_NO_PADDING);
  ASSERT_EQ(RESULT_OK, d.result);
  EXPECT_EQ(expected, Slice(d.bytes, 0, 32));
}

// The whole-block case keeps its long-standing layout: 16 zero bytes that are not
// encrypted, filler count 16. Stored ciphertexts rely on it.
TEST_P(BlockModes, ZerosOnAWholeBlockAppendsSixteenPlainZeros) {
  const Bytes data = Pattern(16);
  const Encrypted e = Encrypt(GetParam(), data, AES_ZEROS_PADDING);
  ASSERT_EQ(RESULT_OK, e.result);
  EXPECT_EQ(32u, e.length);
  EXPECT_EQ(16u, e.filler);
  // Seventeen zeros are the 16 appended bytes plus the terminating byte at index 32.
  EXPECT_EQ(Bytes(17, 0), Slice(e.bytes, 16, 17));
  EXPECT_EQ(Encrypt(GetParam(), data, AES_NO_PADDING).bytes[0], e.bytes[0]);

  // The filler count removes the appended block, 32 - 16 = 16, so whatever decrypting those
  // unencrypted zeros would give never reaches the result.
  const Encrypted d = Decrypt(GetParam(), Slice(e.bytes, 0, 32), 16, AES_ZEROS_PADDING);
  ASSERT_EQ(RESULT_OK, d.result);
  EXPECT_EQ(data, Slice(d.bytes, 0, d.length));
}

TEST_P(BlockModes, OneAndZerosMarksTheEnd) {
  const Encrypted e = Encrypt(GetParam(), Pattern(5), AES_ONE_AND_ZEROS_PADDING);
  ASSERT_EQ(RESULT_OK, e.result);
  EXPECT_EQ(16u, e.length);
  // 16 - 5 = 11 filler bytes: one 0x80 marker followed by ten zeros.
  EXPECT_EQ(11u, e.filler);
  const Encrypted d = Decrypt(GetParam(), Slice(e.bytes, 0, 16), 0, AES_NO_PADDING);
  ASSERT_EQ(RESULT_OK, d.result);
  Bytes tail(11, 0);
  tail[0] = static_cast<char>(0x80);
  EXPECT_EQ(tail, Slice(d.bytes, 5, 11));
}

TEST_P(BlockModes, OutOfRangePaddingValuesAreDefaultWhichIsPkcs) {
  const Bytes data = Pattern(20);
  const Encrypted pkcs = Encrypt(GetParam(), data, AES_PKCS_PADDING);
  ASSERT_EQ(RESULT_OK, pkcs.result);
  for (int padding : {4, 5, 7, 100, -1}) {
    SCOPED_TRACE(padding);
    const Encrypted e = Encrypt(GetParam(), data, padding);
    ASSERT_EQ(RESULT_OK, e.result);
    EXPECT_EQ(pkcs.length, e.length);
    EXPECT_EQ(pkcs.filler, e.filler);
    // Whole buffers can be compared because the same key, data and scheme give the same
    // ciphertext; nothing random goes into it.
    EXPECT_EQ(pkcs.bytes, e.bytes);
  }
}

TEST_P(BlockModes, DecryptingNothingSucceedsOnlyWithoutARemovingScheme) {
  const Bytes empty;
  const char dummy = 0;
  for (int padding : {0, 1, 2, 3, 4, 7, -1}) {
    SCOPED_TRACE(padding);
    Output out;
    unsigned int length = 99;
    // data() of an empty container may be null, so a real address is passed. That keeps the test
    // about zero length and not about a null pointer.
    const int result = GetParam().invCipher(empty.empty() ? &dummy : empty.data(), 0, 0, Padding(padding), kKey.data(),
                                            out.slot(), length);
    // These two schemes have no padding bytes to verify, so empty input gives an empty, terminated
    // buffer. The others need a last block to read their padding from and are refused, with the
    // length left at 99.
    if (padding == AES_NO_PADDING || padding == AES_ZEROS_PADDING) {
      ASSERT_EQ(RESULT_OK, result);
      EXPECT_EQ(0u, length);
      ASSERT_NE(nullptr, out.get());
      EXPECT_EQ(0, out.get()[0]);
    } else {
      EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, result);
      EXPECT_EQ(nullptr, out.get());
      EXPECT_EQ(99u, length);
    }
  }
}

TEST_P(BlockModes, TooSmallAFillerCountLeavesZerosWhereThePaddingWas) {
  const Bytes data = Pattern(20);
  const Encrypted e = Encrypt(GetParam(), data, AES_PKCS_PADDING);
  ASSERT_EQ(RESULT_OK, e.result);
  const Encrypted d = Decrypt(GetParam(), Slice(e.bytes, 0, 32), 0, AES_PKCS_PADDING);
  ASSERT_EQ(RESULT_OK, d.result);
  ASSERT_EQ(32u, d.length);
  Bytes expected = data;
  // The padding is still checked and blanked, but filler 0 takes nothing off the length. The
  // result is 20 data bytes, 12 zeros and the terminating byte, 33 in all.
  expected.resize(33, 0);
  EXPECT_EQ(expected, d.bytes);
}

TEST_P(BlockModes, TooLargeAFillerCountCutsTheData) {
  const Bytes data = Pattern(20);
  const Encrypted e = Encrypt(GetParam(), data, AES_PKCS_PADDING);
  const Encrypted d = Decrypt(GetParam(), Slice(e.bytes, 0, 32), 20, AES_PKCS_PADDING);
  ASSERT_EQ(RESULT_OK, d.result);
  // The filler count sets the length, not the padding found in the data: 32 - 20 = 12, so the last
  // 8 data bytes are lost although the padding itself is valid.
  EXPECT_EQ(12u, d.length);
  EXPECT_EQ(Slice(data, 0, 12), Slice(d.bytes, 0, 12));
  EXPECT_EQ(0, d.bytes[12]);
}

TEST_P(BlockModes, WrongKeyOrTamperedPaddingIsACryptoException) {
  const Encrypted e = Encrypt(GetParam(), Pattern(20), AES_PKCS_PADDING);
  ASSERT_EQ(RESULT_OK, e.result);
  Bytes tampered = Slice(e.bytes, 0, 32);
  tampered[31] ^= 0x01;  // ECB: the last block decrypts to noise; CBC: the pad byte changes
  {
    Output out;
    // Starting from a non-null pointer proves that the refused call itself sets the slot to null.
    char sentinel = 'x';
    *out.slot() = &sentinel;  // not the library's to release
    unsigned int length = 7;
    EXPECT_EQ(RESULT_CRYPTO_EXCEPTION,
              GetParam().invCipher(tampered.data(), 32, 12, AES_PKCS_PADDING, kKey.data(), out.slot(), length));
    EXPECT_EQ(nullptr, out.get());
    EXPECT_EQ(7u, length);
  }
  // A wrong key passes the padding check only by chance (about 1 in 256); this key does not.
  const Bytes wrongKey = FromHex("ffeeddccbbaa99887766554433221100");
  const Encrypted d = Decrypt(GetParam(), Slice(e.bytes, 0, 32), 12, AES_PKCS_PADDING, wrongKey);
  EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, d.result);
  // 12345 is the starting value in Decrypt, so the refused call left the length alone.
  EXPECT_EQ(12345u, d.length);
}

TEST_P(BlockModes, OnlyTheFirstSixteenKeyBytesCountAndZeroBytesAreKeyBytes) {
  const Bytes data = Pattern(32);
  // This key begins with a zero byte and ends in eight more, so treating it as a C string would
  // lose key bytes.
  Bytes key = FromHex("00112233445566770000000000000000");
  Bytes longer = key;
  longer.push_back('A');
  longer.push_back('B');
  const Encrypted a = Encrypt(GetParam(), data, AES_PKCS_PADDING, key);
  const Encrypted b = Encrypt(GetParam(), data, AES_PKCS_PADDING, longer);
  // The keys differ only from index 16 on, so equal output shows that the two extra bytes are
  // ignored.
  EXPECT_EQ(a.bytes, b.bytes);
  key[15] = 1;  // a byte after the first zero byte still matters
  EXPECT_NE(a.bytes, Encrypt(GetParam(), data, AES_PKCS_PADDING, key).bytes);
}

TEST(AesBlockModes, EqualBlocksShowInEcbButNotInCbc) {
  Bytes data = Pattern(16);
  data.insert(data.end(), data.begin(), data.end());
  const Encrypted ecb = Encrypt(kAesEcb, data, AES_NO_PADDING);
  const Encrypted cbc = Encrypt(kAesCbc, data, AES_NO_PADDING);
  // ECB encrypts each block by itself, while CBC first mixes the previous ciphertext block into
  // the next plaintext block.
  EXPECT_EQ(Slice(ecb.bytes, 0, 16), Slice(ecb.bytes, 16, 16));
  EXPECT_NE(Slice(cbc.bytes, 0, 16), Slice(cbc.bytes, 16, 16));
}

INSTANTIATE_TEST_SUITE_P(Aes, BlockModes, ::testing::Values(kAesEcb, kAesCbc),
                         [](const auto& info) { return std::string(info.param.label); });

// CFB and OFB -------------------------------------------------------------------------

class FeedbackModes : public ::testing::TestWithParam<AesMode> {};

TEST_P(FeedbackModes, PaddedOutputIsTheCiphertextFollowedByPlainZeros) {
  const Bytes data = Pattern(5);
  const Encrypted unpadded = Encrypt(GetParam(), data, AES_NO_PADDING);
  ASSERT_EQ(RESULT_OK, unpadded.result);
  EXPECT_EQ(5u, unpadded.length);
  EXPECT_EQ(0u, unpadded.filler);
  for (int padding : {1, 4, 9}) {
    SCOPED_TRACE(padding);
    const Encrypted e = Encrypt(GetParam(), data, padding);
    ASSERT_EQ(RESULT_OK, e.result);
    EXPECT_EQ(16u, e.length);
    EXPECT_EQ(11u, e.filler);
    EXPECT_EQ(Slice(unpadded.bytes, 0, 5), Slice(e.bytes, 0, 5)) << "first n bytes do not depend on padding";
    // Eleven filler zeros plus the terminating byte make 12. Unlike in the block modes, this
    // padding is not encrypted.
    EXPECT_EQ(Bytes(12, 0), Slice(e.bytes, 5, 12));
  }
  // A whole block still gains another one when padding is on: 16 bytes become 32.
  const Encrypted whole = Encrypt(GetParam(), Pattern(16), AES_ZEROS_PADDING);
  EXPECT_EQ(32u, whole.length);
  EXPECT_EQ(16u, whole.filler);
  EXPECT_EQ(Bytes(17, 0), Slice(whole.bytes, 16, 17));
}

TEST_P(FeedbackModes, DecryptingPaddingValueOnlyDecidesRefusal) {
  const Bytes data = Pattern(5);
  const Encrypted e = Encrypt(GetParam(), data, AES_DEFAULT_PADDING);
  for (int padding : {0, 1, 4, 9, -1}) {
    SCOPED_TRACE(padding);
    // The filler count alone finds the end, 16 - 11 = 5, so the padding value given here need not
    // match the one used to encrypt.
    const Encrypted d = Decrypt(GetParam(), Slice(e.bytes, 0, 16), 11, padding);
    ASSERT_EQ(RESULT_OK, d.result);
    EXPECT_EQ(data, Slice(d.bytes, 0, d.length));
    EXPECT_EQ(0, d.bytes[5]);
  }
}

TEST_P(FeedbackModes, PkcsAndOneAndZerosAreRefusedByTheCipher) {
  const Bytes data = Pattern(5);
  for (int padding : {2, 3}) {
    SCOPED_TRACE(padding);
    Output out;
    char sentinel = 'x';
    *out.slot() = &sentinel;
    unsigned int length = 0, filler = 0;
    EXPECT_EQ(RESULT_CRYPTO_EXCEPTION,
              GetParam().cipher(data.data(), 5, Padding(padding), kKey.data(), out.slot(), length, filler));
    EXPECT_EQ(nullptr, out.get());
    // A refused encryption still reports its sizes, here 16 and 11 for 5 bytes, whereas the
    // refused decryption below leaves length at 77.
    EXPECT_EQ(16u, length) << "computed before the work";
    EXPECT_EQ(11u, filler);

    // An aligned length and a filler count within it leave the scheme as the only reason to
    // refuse.
    const Bytes cipher(16, 1);
    *out.slot() = &sentinel;
    length = 77;
    EXPECT_EQ(RESULT_CRYPTO_EXCEPTION,
              GetParam().invCipher(cipher.data(), 16, 11, Padding(padding), kKey.data(), out.slot(), length));
    EXPECT_EQ(nullptr, out.get());
    EXPECT_EQ(77u, length);
  }
}

// Unpadded CFB/OFB ciphertext keeps the input's length; it must decrypt whatever that is.
TEST_P(FeedbackModes, UnpaddedCiphertextOfAnyLengthDecrypts) {
  // The lengths lie below, just under and just over block boundaries, since partial last blocks
  // are the case of interest.
  for (std::size_t n : {1u, 5u, 15u, 17u, 33u}) {
    SCOPED_TRACE(n);
    const Bytes data = Pattern(n);
    const Encrypted e = Encrypt(GetParam(), data, AES_NO_PADDING);
    ASSERT_EQ(RESULT_OK, e.result);
    const Encrypted d = Decrypt(GetParam(), Slice(e.bytes, 0, n), 0, AES_NO_PADDING);
    ASSERT_EQ(RESULT_OK, d.result);
    EXPECT_EQ(data, Slice(d.bytes, 0, d.length));
  }
  const Bytes five = Pattern(5);
  // A filler count of 6 is more than the 5 bytes present and would make the plaintext length
  // negative, so it is refused even where any ciphertext length is accepted.
  EXPECT_EQ(RESULT_NOT_BLOCK_ALIGNED, Decrypt(GetParam(), five, 6, AES_NO_PADDING).result);
}

TEST(AesFeedbackModes, OfbWithoutPaddingIsItsOwnInverse) {
  for (std::size_t n : {1u, 16u, 23u, 100u}) {
    SCOPED_TRACE(n);
    const Bytes data = Pattern(n);
    const Encrypted once = Encrypt(kAesOfb, data, AES_NO_PADDING);
    // OFB XORs the data with a keystream that depends only on key and IV, so a second pass cancels
    // the first. This works only if each call starts again from the same IV.
    const Encrypted twice = Encrypt(kAesOfb, Slice(once.bytes, 0, n), AES_NO_PADDING);
    EXPECT_EQ(data, Slice(twice.bytes, 0, n));
  }
}

INSTANTIATE_TEST_SUITE_P(Aes, FeedbackModes, ::testing::Values(kAesCfb, kAesOfb),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zeltest
