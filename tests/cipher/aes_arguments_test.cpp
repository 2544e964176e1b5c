// The argument checks of the CZelAES operations: their order, their results, and that a
// refused call writes nothing.
#include <gtest/gtest.h>

#include <zelencrypt/CZelAES.h>

#include "support/Families.h"
#include "support/OutSlots.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

struct EncryptCase {
  const char* name;
  bool nullData, nullOutput, nullKey;
  unsigned int length;  // passed as is; the input buffer holds only 32 bytes
  int padding;
  int expectedBlockMode;     // ECB, CBC
  int expectedFeedbackMode;  // CFB, OFB: the encrypting side takes any length
};

void PrintTo(const EncryptCase& c, std::ostream* os) { *os << c.name; }

// The first failing check decides: parameters, then size, then alignment.
const EncryptCase kEncryptCases[] = {
    {"NullData", true, false, false, 16, 2, RESULT_INVALID_PARAM, RESULT_INVALID_PARAM},
    {"NullOutput", false, true, false, 16, 2, RESULT_INVALID_PARAM, RESULT_INVALID_PARAM},
    {"NullKey", false, false, true, 16, 2, RESULT_INVALID_PARAM, RESULT_INVALID_PARAM},
    {"ZeroLengthNoPadding", false, false, false, 0, 0, RESULT_INVALID_PARAM, RESULT_INVALID_PARAM},
    {"ZeroLengthPkcs", false, false, false, 0, 2, RESULT_INVALID_PARAM, RESULT_INVALID_PARAM},
    {"ZeroLengthOutOfRangePadding", false, false, false, 0, 7, RESULT_INVALID_PARAM, RESULT_INVALID_PARAM},
    {"NullBeatsSize", true, false, false, 0xFFFFFFFFu, 0, RESULT_INVALID_PARAM, RESULT_INVALID_PARAM},
    // Padded length or terminating byte beyond 32 bits: refused before anything is read,
    // and before the alignment test.
    {"UnpaddedLengthPlusOneOverflows", false, false, false, 0xFFFFFFFFu, 0, RESULT_INVALID_SIZE, RESULT_INVALID_SIZE},
    {"PaddedLengthOverflows", false, false, false, 0xFFFFFFF0u, 2, RESULT_INVALID_SIZE, RESULT_INVALID_SIZE},
    {"PaddedLengthOverflowsAnyValue", false, false, false, 0xFFFFFFFFu, -1, RESULT_INVALID_SIZE, RESULT_INVALID_SIZE},
    {"UnalignedWithoutPadding", false, false, false, 17, 0, RESULT_NOT_BLOCK_ALIGNED, RESULT_OK},
    {"ShortUnalignedWithoutPadding", false, false, false, 1, 0, RESULT_NOT_BLOCK_ALIGNED, RESULT_OK},
};

class AesEncryptArguments : public ::testing::TestWithParam<std::tuple<AesMode, EncryptCase>> {};

TEST_P(AesEncryptArguments, RefusedBeforeAnythingIsWritten) {
  const auto& [mode, c] = GetParam();
  const Bytes data = Pattern(32), key = Pattern(16, 2);
  Slots slots;
  const int expected = mode.blockMode ? c.expectedBlockMode : c.expectedFeedbackMode;
  const int result =
      mode.cipher(c.nullData ? nullptr : data.data(), c.length, Padding(c.padding), c.nullKey ? nullptr : key.data(),
                  c.nullOutput ? nullptr : &slots.output, slots.length, slots.filler);
  EXPECT_EQ(expected, result);
  if (result == RESULT_OK) {
    EXPECT_EQ(c.length, slots.length);
    EXPECT_EQ(0u, slots.filler);
    delete[] slots.output;
  } else {
    slots.ExpectUntouched();
  }
}

INSTANTIATE_TEST_SUITE_P(Aes, AesEncryptArguments,
                         ::testing::Combine(::testing::ValuesIn(kAesModes), ::testing::ValuesIn(kEncryptCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) + std::get<1>(info.param).name;
                         });

struct DecryptCase {
  const char* name;
  bool nullData, nullOutput, nullKey;
  unsigned int length;
  unsigned int filler;
  int expectedBlockMode;
  int expectedFeedbackMode;
};

void PrintTo(const DecryptCase& c, std::ostream* os) { *os << c.name; }

const DecryptCase kDecryptCases[] = {
    {"NullData", true, false, false, 16, 0, RESULT_INVALID_PARAM, RESULT_INVALID_PARAM},
    {"NullOutput", false, true, false, 16, 0, RESULT_INVALID_PARAM, RESULT_INVALID_PARAM},
    {"NullKey", false, false, true, 16, 0, RESULT_INVALID_PARAM, RESULT_INVALID_PARAM},
    {"NullBeatsAlignment", true, false, false, 17, 40, RESULT_INVALID_PARAM, RESULT_INVALID_PARAM},
    {"FillerAboveLength", false, false, false, 32, 33, RESULT_NOT_BLOCK_ALIGNED, RESULT_NOT_BLOCK_ALIGNED},
    {"FillerOnEmptyInput", false, false, false, 0, 1, RESULT_NOT_BLOCK_ALIGNED, RESULT_NOT_BLOCK_ALIGNED},
    {"UnalignedLength", false, false, false, 17, 0, RESULT_NOT_BLOCK_ALIGNED, RESULT_OK},
};

class AesDecryptArguments : public ::testing::TestWithParam<std::tuple<AesMode, DecryptCase>> {};

TEST_P(AesDecryptArguments, RefusedBeforeAnythingIsWritten) {
  const auto& [mode, c] = GetParam();
  const Bytes data = Pattern(32), key = Pattern(16, 2);
  Slots slots;
  const int expected = mode.blockMode ? c.expectedBlockMode : c.expectedFeedbackMode;
  const int result =
      mode.invCipher(c.nullData ? nullptr : data.data(), c.length, c.filler, AES_NO_PADDING,
                     c.nullKey ? nullptr : key.data(), c.nullOutput ? nullptr : &slots.output, slots.length);
  EXPECT_EQ(expected, result);
  if (result == RESULT_OK) {
    EXPECT_EQ(c.length - c.filler, slots.length);
    delete[] slots.output;
  } else {
    slots.ExpectUntouched();
  }
}

INSTANTIATE_TEST_SUITE_P(Aes, AesDecryptArguments,
                         ::testing::Combine(::testing::ValuesIn(kAesModes), ::testing::ValuesIn(kDecryptCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) + std::get<1>(info.param).name;
                         });

// The short overloads make the same checks: they only supply the key and padding.
TEST(AesShortOverloads, MakeTheSameArgumentChecks) {
  const Bytes data = Pattern(32);
  for (const AesMode& mode : kAesModes) {
    SCOPED_TRACE(mode.label);
    Slots slots;
    EXPECT_EQ(RESULT_INVALID_PARAM, mode.shortCipher(nullptr, 16, &slots.output, slots.length, slots.filler));
    EXPECT_EQ(RESULT_INVALID_PARAM, mode.shortCipher(data.data(), 0, &slots.output, slots.length, slots.filler));
    EXPECT_EQ(RESULT_INVALID_PARAM, mode.shortInvCipher(data.data(), 16, 0, nullptr, slots.length));
    EXPECT_EQ(RESULT_NOT_BLOCK_ALIGNED, mode.shortInvCipher(data.data(), 16, 17, &slots.output, slots.length));
    slots.ExpectUntouched();
  }
}

}  // namespace
}  // namespace zeltest
