// The argument checks and length rules of the CZelDES operations: their order, their
// results, that a refused call writes nothing, and the filler count on both sides.
#include <gtest/gtest.h>

#include <string>

#include <zelencrypt/CZelDES.h>

#include "support/Families.h"
#include "support/OutSlots.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

struct EncryptCase {
  const char* name;
  bool nullData, nullOutput, nullKey;
  unsigned int length;  // passed as is; the input buffer holds only 8 bytes
  int expected;
};

void PrintTo(const EncryptCase& c, std::ostream* os) { *os << c.name; }

// The first failing check decides: parameters, then size.
const EncryptCase kEncryptCases[] = {
    {"NullData", true, false, false, 8, RESULT_INVALID_PARAM},
    {"NullOutput", false, true, false, 8, RESULT_INVALID_PARAM},
    {"NullKey", false, false, true, 8, RESULT_INVALID_PARAM},
    {"ZeroLength", false, false, false, 0, RESULT_INVALID_PARAM},
    {"NullBeatsSize", true, false, false, 0xFFFFFFFFu, RESULT_INVALID_PARAM},
    {"NullKeyBeatsSize", false, false, true, 0xFFFFFFF9u, RESULT_INVALID_PARAM},
    // Rounded up, these lengths pass 32 bits: refused before a byte of the 8-byte input
    // buffer past its end is read.
    {"LengthJustAboveLimit", false, false, false, 0xFFFFFFF9u, RESULT_INVALID_SIZE},
    {"LargestLength", false, false, false, 0xFFFFFFFFu, RESULT_INVALID_SIZE},
};

class DesEncryptArguments : public ::testing::TestWithParam<std::tuple<DesVariant, EncryptCase>> {};

TEST_P(DesEncryptArguments, RefusedBeforeAnythingIsWritten) {
  const auto& [variant, c] = GetParam();
  const Bytes data = Pattern(8), key = Pattern(variant.keyLength, 2);
  Slots slots;
  EXPECT_EQ(c.expected, variant.cipher(c.nullData ? nullptr : data.data(), c.length, c.nullKey ? nullptr : key.data(),
                                       c.nullOutput ? nullptr : &slots.output, slots.length, slots.filler));
  slots.ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Des, DesEncryptArguments,
                         ::testing::Combine(::testing::ValuesIn(kDesVariants), ::testing::ValuesIn(kEncryptCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) + std::get<1>(info.param).name;
                         });

struct DecryptCase {
  const char* name;
  bool nullData, nullOutput, nullKey;
  unsigned int length;  // the input buffer holds only 16 bytes
  unsigned int filler;
  int expected;
};

void PrintTo(const DecryptCase& c, std::ostream* os) { *os << c.name; }

const DecryptCase kDecryptCases[] = {
    {"NullData", true, false, false, 16, 0, RESULT_INVALID_PARAM},
    {"NullOutput", false, true, false, 16, 0, RESULT_INVALID_PARAM},
    {"NullKey", false, false, true, 16, 0, RESULT_INVALID_PARAM},
    {"NullBeatsAlignment", true, false, false, 16, 40, RESULT_INVALID_PARAM},
    {"NullBeatsSize", false, false, true, 0xFFFFFFFFu, 0, RESULT_INVALID_PARAM},
    {"FillerAboveRoundedLength", false, false, false, 16, 17, RESULT_NOT_BLOCK_ALIGNED},
    {"FillerAbovePartialRoundedLength", false, false, false, 9, 17, RESULT_NOT_BLOCK_ALIGNED},
    {"FillerOnEmptyInput", false, false, false, 0, 1, RESULT_NOT_BLOCK_ALIGNED},
    {"LargestFillerOnOneBlock", false, false, false, 8, 0xFFFFFFFFu, RESULT_NOT_BLOCK_ALIGNED},
    // The output (rounded length less filler, plus its zero byte) would pass 32 bits.
    {"OutputAboveLimit", false, false, false, 0xFFFFFFFFu, 0, RESULT_INVALID_SIZE},
    {"OutputAboveLimitWithFiller", false, false, false, 0xFFFFFFF9u, 1, RESULT_INVALID_SIZE},
};

class DesDecryptArguments : public ::testing::TestWithParam<std::tuple<DesVariant, DecryptCase>> {};

TEST_P(DesDecryptArguments, RefusedBeforeAnythingIsWritten) {
  const auto& [variant, c] = GetParam();
  const Bytes data = Pattern(16), key = Pattern(variant.keyLength, 2);
  Slots slots;
  EXPECT_EQ(c.expected,
            variant.invCipher(c.nullData ? nullptr : data.data(), c.length, c.filler, c.nullKey ? nullptr : key.data(),
                              c.nullOutput ? nullptr : &slots.output, slots.length));
  slots.ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Des, DesDecryptArguments,
                         ::testing::Combine(::testing::ValuesIn(kDesVariants), ::testing::ValuesIn(kDecryptCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) + std::get<1>(info.param).name;
                         });

class DesLengths : public ::testing::TestWithParam<DesVariant> {};

// The short overloads make the same checks: they only supply the key.
TEST_P(DesLengths, ShortOverloadsMakeTheSameChecks) {
  const DesVariant& v = GetParam();
  const Bytes data = Pattern(16);
  Slots slots;
  EXPECT_EQ(RESULT_INVALID_PARAM, v.shortCipher(nullptr, 8, &slots.output, slots.length, slots.filler));
  EXPECT_EQ(RESULT_INVALID_PARAM, v.shortCipher(data.data(), 0, &slots.output, slots.length, slots.filler));
  EXPECT_EQ(RESULT_INVALID_PARAM, v.shortCipher(data.data(), 8, nullptr, slots.length, slots.filler));
  EXPECT_EQ(RESULT_INVALID_SIZE, v.shortCipher(data.data(), 0xFFFFFFF9u, &slots.output, slots.length, slots.filler));
  EXPECT_EQ(RESULT_INVALID_PARAM, v.shortInvCipher(nullptr, 16, 0, &slots.output, slots.length));
  EXPECT_EQ(RESULT_INVALID_PARAM, v.shortInvCipher(data.data(), 16, 0, nullptr, slots.length));
  EXPECT_EQ(RESULT_NOT_BLOCK_ALIGNED, v.shortInvCipher(data.data(), 16, 17, &slots.output, slots.length));
  EXPECT_EQ(RESULT_INVALID_SIZE, v.shortInvCipher(data.data(), 0xFFFFFFFFu, 0, &slots.output, slots.length));
  slots.ExpectUntouched();
}

// n -> rounded length and filler count: no extra block for an aligned input.
TEST_P(DesLengths, EncryptingRoundsUpToWholeBlocks) {
  const DesVariant& v = GetParam();
  const Bytes key = Pattern(v.keyLength, 3);
  const struct {
    unsigned int n, length, filler;
  } kTable[] = {{1, 8, 7}, {7, 8, 1}, {8, 8, 0}, {9, 16, 7}, {15, 16, 1}, {16, 16, 0}, {17, 24, 7}};
  for (const auto& row : kTable) {
    SCOPED_TRACE("n = " + std::to_string(row.n));
    const Bytes data = Pattern(row.n, row.n);
    Output enc;
    unsigned int length = 0, filler = 0;
    ASSERT_EQ(RESULT_OK, v.cipher(data.data(), row.n, key.data(), enc.slot(), length, filler));
    EXPECT_EQ(row.length, length);
    EXPECT_EQ(row.filler, filler);
    EXPECT_EQ(0, enc.get()[length]);
  }
}

// Empty ciphertext: f = 0 gives an empty output (one zero byte); any f > 0 exceeds L = 0.
TEST_P(DesLengths, DecryptingEmptyInput) {
  const DesVariant& v = GetParam();
  const Bytes key = Pattern(v.keyLength, 3);
  const char none = 'x';  // a valid pointer to no data
  Output dec;
  unsigned int length = Slots::kUntouched;
  ASSERT_EQ(RESULT_OK, v.invCipher(&none, 0, 0, key.data(), dec.slot(), length));
  EXPECT_EQ(0u, length);
  ASSERT_NE(nullptr, dec.get());
  EXPECT_EQ(0, dec.get()[0]);

  Slots slots;
  EXPECT_EQ(RESULT_NOT_BLOCK_ALIGNED, v.invCipher(&none, 0, 1, key.data(), &slots.output, slots.length));
  slots.ExpectUntouched();
}

// A filler count equal to the rounded length leaves nothing.
TEST_P(DesLengths, DecryptingOneBlockWithFillerEightGivesNothing) {
  const DesVariant& v = GetParam();
  const Bytes key = Pattern(v.keyLength, 3), data = Pattern(8, 4);
  Output dec;
  unsigned int length = Slots::kUntouched;
  ASSERT_EQ(RESULT_OK, v.invCipher(data.data(), 8, 8, key.data(), dec.slot(), length));
  EXPECT_EQ(0u, length);
  EXPECT_EQ(0, dec.get()[0]);
}

// Every filler count up to the rounded length keeps the first L - f decrypted bytes, also
// counts of 9 and more that reach before the last block; the output buffer is sized for
// exactly that, so AddressSanitizer would see any write beyond it.
TEST_P(DesLengths, AnyFillerCountUpToTheRoundedLengthKeepsThePrefix) {
  const DesVariant& v = GetParam();
  const Bytes key = Pattern(v.keyLength, 5);
  for (unsigned int n : {32u, 29u}) {
    const unsigned int rounded = 32;
    const Bytes cipher = Pattern(n, n);
    Output full;
    unsigned int fullLength = 0;
    ASSERT_EQ(RESULT_OK, v.invCipher(cipher.data(), n, 0, key.data(), full.slot(), fullLength));
    ASSERT_EQ(rounded, fullLength);
    for (unsigned int f = 0; f <= rounded; ++f) {
      SCOPED_TRACE("n = " + std::to_string(n) + ", f = " + std::to_string(f));
      Output dec;
      unsigned int length = Slots::kUntouched;
      ASSERT_EQ(RESULT_OK, v.invCipher(cipher.data(), n, f, key.data(), dec.slot(), length));
      ASSERT_EQ(rounded - f, length);
      EXPECT_EQ(ToHex(full.get(), length), ToHex(dec.get(), length));
      EXPECT_EQ(0, dec.get()[length]);
    }
  }
}

// A partial last ciphertext block is completed with zero bytes before it is decrypted.
TEST_P(DesLengths, PartialCiphertextBlockIsZeroCompleted) {
  const DesVariant& v = GetParam();
  const Bytes key = Pattern(v.keyLength, 6);
  const Bytes partial = Pattern(13, 8);
  Bytes completed = partial;
  completed.resize(16, 0);
  Output a, b;
  unsigned int la = 0, lb = 0;
  ASSERT_EQ(RESULT_OK, v.invCipher(partial.data(), 13, 3, key.data(), a.slot(), la));
  ASSERT_EQ(RESULT_OK, v.invCipher(completed.data(), 16, 3, key.data(), b.slot(), lb));
  ASSERT_EQ(13u, la);
  ASSERT_EQ(13u, lb);
  EXPECT_EQ(ToHex(b.get(), lb), ToHex(a.get(), la));
}

INSTANTIATE_TEST_SUITE_P(Des, DesLengths, ::testing::ValuesIn(kDesVariants),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zeltest
