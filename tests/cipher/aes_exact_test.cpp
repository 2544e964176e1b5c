// AesECBInvCipherExact and AesCBCInvCipherExact: the plaintext length comes from the padding
// found, and every refusal matches the filler-count decryption under the same padding.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <zelencrypt/CZelAES.h>

#include "support/Families.h"
#include "support/OutSlots.h"
#include "support/TestSupport.h"
#include "zel_deployment_settings.h"

namespace zeltest {
namespace {

// 32 hex digits, hence a 16-byte key. Seal uses it by default, so the tests that decrypt with kKey
// need not name it when sealing.
const Bytes kKey = FromHex("000102030405060708090a0b0c0d0e0f");

// Runs the exact decryption and gathers its result, length and output into a Call. InvCipher below
// returns the same type, which lets a test compare two operations with one equality check.
Call Exact(const AesMode& m, const char* data, unsigned int length, int padding, const char* key) {
  return CallWith([&](char** out, unsigned int& outLength) {
    return m.invCipherExact(data, length, Padding(padding), key, out, outLength);
  });
}

// Differs from Exact in taking the filler count, which the caller must know from the encryption.
Call InvCipher(const AesMode& m, const char* data, unsigned int length, unsigned int filler, int padding,
               const char* key) {
  return CallWith([&](char** out, unsigned int& outLength) {
    return m.invCipher(data, length, filler, Padding(padding), key, out, outLength);
  });
}

// What one encryption yields. The exact operation needs only the ciphertext, while InvCipher needs
// the filler count as well.
struct Sealed {
  Bytes cipherText;  // exactly the ciphertext's length
  unsigned int filler = 0;
};

// Encrypts plain and returns the ciphertext with its filler count. The check inside is a non-fatal
// EXPECT because ASSERT macros cannot be used in a function that returns a value; after a failed
// encryption the caller still goes on.
Sealed Seal(const AesMode& mode, const Bytes& plain, int padding, const Bytes& key = kKey) {
  Output out;
  unsigned int length = 0, filler = 0;
  EXPECT_EQ(RESULT_OK, mode.cipher(plain.data(), static_cast<unsigned int>(plain.size()), Padding(padding), key.data(),
                                   out.slot(), length, filler));
  return {out.Take(length), filler};
}

class AesExact : public ::testing::TestWithParam<AesMode> {};

// The padding values that record the length: PKCS, ONE_AND_ZEROS, DEFAULT, and values
// outside 0..4, which behave as DEFAULT.
const int kRecordingPaddings[] = {AES_PKCS_PADDING, AES_ONE_AND_ZEROS_PADDING, AES_DEFAULT_PADDING, 5, -1, 1000};

// For every length up to a little over three blocks, the exact operation gives what the
// filler-count operation gives with the encrypting side's count: same bytes, same length,
// terminator included.
TEST_P(AesExact, AgreesWithInvCipherGivenTheEncryptingFillerCount) {
  const AesMode& m = GetParam();
  for (int padding : kRecordingPaddings) {
    // Crosses the block boundary at 16, 32 and 48, where PKCS padding needs a whole extra block:
    // n=16 gives 32 bytes with filler 16, and n=17 gives 32 bytes with filler 15.
    for (std::size_t n = 1; n <= 50; ++n) {
      SCOPED_TRACE("padding " + std::to_string(padding) + " n=" + std::to_string(n));
      const Bytes plain = Pattern(n, static_cast<unsigned>(n) + 7);
      const Sealed s = Seal(m, plain, padding);
      const auto ctLength = static_cast<unsigned int>(s.cipherText.size());
      const Call exact = Exact(m, s.cipherText.data(), ctLength, padding, kKey.data());
      // Fatal, because the comparisons below make sense only for a successful call.
      ASSERT_EQ(RESULT_OK, exact.result);
      EXPECT_EQ(n, exact.length);
      // The output holds one zero byte after the plaintext that the reported length does not
      // count, hence the added "00".
      EXPECT_EQ(ToHex(plain) + "00", ToHex(exact.bytes));
      EXPECT_EQ(InvCipher(m, s.cipherText.data(), ctLength, s.filler, padding, kKey.data()), exact);
    }
  }
}

TEST_P(AesExact, ShortOverloadUsesTheDefaultPaddingAndKey) {
  const AesMode& m = GetParam();
  // Takes 16 bytes from the deployment's key, so that array must hold at least 16.
  const Bytes key(zel::settings::kDefaultAesKey, zel::settings::kDefaultAesKey + 16);
  for (std::size_t n : {1u, 15u, 16u, 17u, 33u}) {
    const Bytes plain = Pattern(n, 3);
    const Sealed s = Seal(m, plain, AES_DEFAULT_PADDING, key);
    const Call c = CallWith([&](char** out, unsigned int& outLength) {
      // Neither padding nor key is passed. Recovering the plaintext therefore shows that the
      // overload uses the same two values the data was sealed with.
      return m.shortInvCipherExact(s.cipherText.data(), static_cast<unsigned int>(s.cipherText.size()), out, outLength);
    });
    ASSERT_EQ(RESULT_OK, c.result);
    EXPECT_EQ(ToHex(plain) + "00", ToHex(c.bytes));
  }
}

// Last blocks written by hand (encrypted without padding) and the plaintext length each
// must give, or -1 for a refusal, under the two schemes. The block before them checks that
// CBC chains the last block to the previous ciphertext block, not to the IV.
TEST_P(AesExact, MeasuresOrRefusesHandMadeLastBlocks) {
  // The two numbers count the plaintext bytes kept from the last block alone, from 0 to 15; a
  // block placed before it adds 16.
  struct Case {
    const char* lastBlock;
    int pkcs;
    int oneAndZeros;
  };
  // For PKCS the last byte gives the count, and that many bytes must all equal it: 0202 at the end
  // keeps 14, 0302 is refused, sixteen 10s keep 0, and 11 (17) exceeds the block. For
  // one-and-zeros, trailing zeros are skipped and the next byte must be 80: 0c800000 keeps 13,
  // while 8100 is refused.
  const Case cases[] = {
      {"000102030405060708090a0b0c0d0e01", 15, -1}, {"000102030405060708090a0b0c0d0202", 14, -1},
      {"000102030405060708090a0b0c0d0302", -1, -1}, {"00010203040506090909090909090909", 7, -1},
      {"10101010101010101010101010101010", 0, -1},  {"11111111111111111111111111111111", -1, -1},
      {"000102030405060708090a0b0c0d0e00", -1, -1}, {"00000000000000000000000000000000", -1, -1},
      {"000102030405060708090a0b0c0d0e80", -1, 15}, {"000102030405060708090a0b0c800000", -1, 13},
      {"80000000000000000000000000000000", -1, 0},  {"000102030405060708090a0b0c0d8100", -1, -1},
      {"00010203040506070809800000000001", 15, -1}, {"0001020304050607080980000000000f", -1, -1},
  };
  const AesMode& m = GetParam();
  const Bytes first = Pattern(16, 99);
  for (const Case& c : cases) {
    const Bytes last = FromHex(c.lastBlock);
    // The copy below writes to the final 16 bytes of plain, so a mistyped row of another length
    // must stop here.
    ASSERT_EQ(16u, last.size());
    for (const bool twoBlocks : {false, true}) {
      Bytes plain(twoBlocks ? 32 : 16);
      if (twoBlocks) std::copy(first.begin(), first.end(), plain.begin());
      std::copy(last.begin(), last.end(), plain.end() - 16);
      // Without padding the aligned plaintext is encrypted as it stands, so the hand-made block is
      // what the decryption finds at the end.
      const Sealed s = Seal(m, plain, AES_NO_PADDING);
      // The same ciphertext is read under both schemes, since a block can be valid in one and
      // refused in the other: the row ending in 0e01 keeps 15 bytes as PKCS and is refused as
      // one-and-zeros.
      for (const auto& [padding, expected] :
           {std::pair{AES_PKCS_PADDING, c.pkcs}, std::pair{AES_ONE_AND_ZEROS_PADDING, c.oneAndZeros}}) {
        SCOPED_TRACE(std::string(c.lastBlock) + (twoBlocks ? " after a block" : " alone") + " padding " +
                     std::to_string(padding));
        const Call exact =
            Exact(m, s.cipherText.data(), static_cast<unsigned int>(s.cipherText.size()), padding, kKey.data());
        // A padding refusal leaves the output pointer null and the length unwritten.
        if (expected < 0) {
          EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, exact.result);
          EXPECT_TRUE(exact.outputNull);
          EXPECT_EQ(Slots::kUntouched, exact.length);
        } else {
          ASSERT_EQ(RESULT_OK, exact.result);
          // With a block in front and 13 expected, 32 - 16 + 13 = 29 bytes are kept; alone, 13.
          // When the whole message is padding this is 0, and the output is just the terminating
          // zero.
          const std::size_t kept = plain.size() - 16 + static_cast<std::size_t>(expected);
          ASSERT_EQ(kept, exact.length);
          EXPECT_EQ(ToHex(Bytes(plain.begin(), plain.begin() + static_cast<long>(kept))) + "00", ToHex(exact.bytes));
        }
      }
    }
  }
}

// Every refusal: result and out-parameters as InvCipher's with filler count 0 under the same
// padding, except that the two schemes without a recorded length are refused as arguments.
TEST_P(AesExact, RefusesWhatInvCipherRefusesAndTheSchemesWithoutALength) {
  const AesMode& m = GetParam();
  // 20 bytes under PKCS padding become 32, with 12 bytes of filler, which is why the rows below
  // pass a length of 32.
  const Sealed good = Seal(m, Pattern(20), AES_PKCS_PADDING);
  Bytes tampered = good.cipherText;
  // Index 31 is the last ciphertext byte. Changing one bit of it garbles the whole last block once
  // decrypted, padding included, in ECB and in CBC.
  tampered[31] = static_cast<char>(tampered[31] ^ 1);
  const Bytes wrongKey = FromHex("ffffffffffffffffffffffffffffffff");
  // Named variables, because the rows keep raw pointers into them and would dangle if they were
  // temporaries.
  const Bytes unaligned15 = Pattern(15), unaligned17 = Pattern(17);
  // Gives the empty rows a non-null pointer, so that they get past the null check and fail for
  // lack of a padding block.
  const char byte = 0;

  struct Case {
    const char* name;
    const char* data;
    std::size_t length;
    int padding;
    const char* key;
    bool nullOutput;
    int expected;
    // False just for the rows with no padding or zeros padding, which the exact operation refuses
    // as arguments because neither records a length.
    bool sameAsInvCipher;
  };
  const Case cases[] = {
      {"null data", nullptr, 32, AES_PKCS_PADDING, kKey.data(), false, RESULT_INVALID_PARAM, true},
      {"null key", good.cipherText.data(), 32, AES_PKCS_PADDING, nullptr, false, RESULT_INVALID_PARAM, true},
      {"null output", good.cipherText.data(), 32, AES_PKCS_PADDING, kKey.data(), true, RESULT_INVALID_PARAM, true},
      {"null data, unaligned", nullptr, 15, AES_PKCS_PADDING, kKey.data(), false, RESULT_INVALID_PARAM, true},
      {"no padding", good.cipherText.data(), 32, AES_NO_PADDING, kKey.data(), false, RESULT_INVALID_PARAM, false},
      {"zeros padding", good.cipherText.data(), 32, AES_ZEROS_PADDING, kKey.data(), false, RESULT_INVALID_PARAM, false},
      {"no padding, unaligned", unaligned15.data(), 15, AES_NO_PADDING, kKey.data(), false, RESULT_INVALID_PARAM,
       false},
      {"15 bytes", unaligned15.data(), 15, AES_PKCS_PADDING, kKey.data(), false, RESULT_NOT_BLOCK_ALIGNED, true},
      {"17 bytes", unaligned17.data(), 17, AES_ONE_AND_ZEROS_PADDING, kKey.data(), false, RESULT_NOT_BLOCK_ALIGNED,
       true},
      {"empty", &byte, 0, AES_PKCS_PADDING, kKey.data(), false, RESULT_CRYPTO_EXCEPTION, true},
      {"empty, default", &byte, 0, AES_DEFAULT_PADDING, kKey.data(), false, RESULT_CRYPTO_EXCEPTION, true},
      {"empty, one and zeros", &byte, 0, AES_ONE_AND_ZEROS_PADDING, kKey.data(), false, RESULT_CRYPTO_EXCEPTION, true},
      {"tampered last block", tampered.data(), 32, AES_PKCS_PADDING, kKey.data(), false, RESULT_CRYPTO_EXCEPTION, true},
      {"tampered, padding 9", tampered.data(), 32, 9, kKey.data(), false, RESULT_CRYPTO_EXCEPTION, true},
      {"PKCS read as one and zeros", good.cipherText.data(), 32, AES_ONE_AND_ZEROS_PADDING, kKey.data(), false,
       RESULT_CRYPTO_EXCEPTION, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto length = static_cast<unsigned int>(c.length);
    // Passes null to the operation in the "null output" row, while CallWith still holds its own
    // slot and can report that it was untouched.
    auto invoke = [&](auto&& op) {
      return CallWith([&](char** out, unsigned int& outLength) { return op(c.nullOutput ? nullptr : out, outLength); });
    };
    const Call exact = invoke([&](char** out, unsigned int& outLength) {
      return m.invCipherExact(c.data, length, Padding(c.padding), c.key, out, outLength);
    });
    EXPECT_EQ(c.expected, exact.result);
    EXPECT_EQ(Slots::kUntouched, exact.length);
    // Tells the two kinds of refusal apart: a bad argument or length leaves the output pointer as
    // it was, while a failed padding check sets it to null. The length stays unwritten in both.
    if (c.expected == RESULT_CRYPTO_EXCEPTION) {
      EXPECT_TRUE(exact.outputNull);
    } else {
      EXPECT_TRUE(exact.outputUntouched);
    }
    if (c.sameAsInvCipher) {
      // Comparing whole Calls covers the result, the length and the state of the output pointer
      // together.
      EXPECT_EQ(invoke([&](char** out, unsigned int& outLength) {
                  return m.invCipher(c.data, length, 0, Padding(c.padding), c.key, out, outLength);
                }),
                exact);
    }
  }
  // A wrong key: garbage that the padding check refuses (or, rarely, accepts); either way
  // the two operations agree.
  const Call exact = Exact(m, good.cipherText.data(), 32, AES_PKCS_PADDING, wrongKey.data());
  const Call inv = InvCipher(m, good.cipherText.data(), 32, 0, AES_PKCS_PADDING, wrongKey.data());
  EXPECT_EQ(inv.result, exact.result);
  // If both accept the garbage, only the results are compared: InvCipher was given a filler count
  // of 0 while the exact operation measures the padding, so their lengths need not match.
  if (exact.result != RESULT_OK) {
    EXPECT_EQ(inv, exact);
  }
}

// Lists the two modes by name, since AesExact calls invCipherExact without a null check; a mode
// that lacks that operation must not be added here.
INSTANTIATE_TEST_SUITE_P(Aes, AesExact, ::testing::Values(kAesEcb, kAesCbc),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zeltest
