// The argument checks of the CZelAES operations: their order, their results, and that a
// refused call writes nothing.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

#include <zelencrypt/CZelAES.h>

#include "support/Families.h"
#include "support/OutSlots.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

// One row of the encryption table. It carries two expected results because the same call can be
// refused in a block mode and accepted in a feedback mode: length 17 with padding 0 gives
// RESULT_NOT_BLOCK_ALIGNED in the first and RESULT_OK in the second.
struct EncryptCase {
  // Becomes the tail of the generated test name, so it must be unique within its table and hold
  // only letters, digits and underscores.
  const char* name;
  bool nullData, nullOutput, nullKey;
  // The largest values sit at the edge of 32 bits. 0xFFFFFFF0 is a multiple of 16, so a padding
  // that adds a whole block reaches 2^32, which no longer fits; 0xFFFFFFFF without padding fails
  // on the one terminating byte alone.
  unsigned int length;  // passed as is; the input buffer holds only 32 bytes
  // Kept as an int so that rows can hold values outside the enumeration, such as 7 and -1;
  // Padding() converts it at the call.
  int padding;
  int expectedBlockMode;     // ECB, CBC
  int expectedFeedbackMode;  // CFB, OFB: the encrypting side takes any length
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EncryptCase. Without it a failure would print the struct as raw bytes.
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

// The tuple order, mode then case, must match the Combine call and the std::get indexes of the
// name generator below.
class AesEncryptArguments : public ::testing::TestWithParam<std::tuple<AesMode, EncryptCase>> {};

TEST_P(AesEncryptArguments, RefusedBeforeAnythingIsWritten) {
  const auto& [mode, c] = GetParam();
  // A row that is expected to succeed must have a length of at most 32, or the cipher would read
  // past this buffer. The rows with huge lengths depend on being refused before the data is read.
  const Bytes data = Pattern(32), key = Pattern(16, 2);
  Slots slots;
  const int expected = mode.blockMode ? c.expectedBlockMode : c.expectedFeedbackMode;
  // Length and filler are passed by reference, so only data, key and the output slot can have a
  // null row.
  const int result =
      mode.cipher(c.nullData ? nullptr : data.data(), c.length, Padding(c.padding), c.nullKey ? nullptr : key.data(),
                  c.nullOutput ? nullptr : &slots.output, slots.length, slots.filler);
  EXPECT_EQ(expected, result);
  // Reached by the unpadded lengths 17 and 1 in the feedback modes. Nothing is added there, so the
  // output is as long as the input and the filler count is 0.
  if (result == RESULT_OK) {
    EXPECT_EQ(c.length, slots.length);
    EXPECT_EQ(0u, slots.filler);
    // A successful call hands the buffer to the caller, who must release it with the array form of
    // delete.
    delete[] slots.output;
  } else {
    slots.ExpectUntouched();
  }
}

// Runs the full product of modes and rows, so a new row in the table is tested in each mode
// without further code.
INSTANTIATE_TEST_SUITE_P(Aes, AesEncryptArguments,
                         ::testing::Combine(::testing::ValuesIn(kAesModes), ::testing::ValuesIn(kEncryptCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) + std::get<1>(info.param).name;
                         });

// One row of the decryption table. It has no padding field because the tests pass AES_NO_PADDING
// throughout, which leaves the pointer, filler and alignment checks to decide.
struct DecryptCase {
  const char* name;
  bool nullData, nullOutput, nullKey;
  unsigned int length;
  // The number of bytes to drop from the end. It may not exceed the length: 32 - 33 in unsigned
  // arithmetic would wrap to 0xFFFFFFFF instead of going negative.
  unsigned int filler;
  int expectedBlockMode;
  int expectedFeedbackMode;
};

void PrintTo(const DecryptCase& c, std::ostream* os) { *os << c.name; }

// A filler count above the length shares its result code with an unaligned length, and is refused
// in the feedback modes too. NullBeatsAlignment breaks both of those rules at once (17 bytes,
// filler 40) to show that the null check comes first.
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
    // The one accepted row is 17 bytes with filler 0 in a feedback mode, which must give 17 bytes
    // back.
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
    // One set of slots serves all five calls of a mode. Since each must be refused without
    // writing, the single check after them covers them together.
    Slots slots;
    EXPECT_EQ(RESULT_INVALID_PARAM, mode.shortCipher(nullptr, 16, &slots.output, slots.length, slots.filler));
    EXPECT_EQ(RESULT_INVALID_PARAM, mode.shortCipher(data.data(), 0, &slots.output, slots.length, slots.filler));
    EXPECT_EQ(RESULT_INVALID_PARAM, mode.shortInvCipher(data.data(), 16, 0, nullptr, slots.length));
    // A filler of 17 on 16 bytes is refused in each mode, whereas an unaligned length would be
    // accepted by the feedback modes and could not share this one expectation.
    EXPECT_EQ(RESULT_NOT_BLOCK_ALIGNED, mode.shortInvCipher(data.data(), 16, 17, &slots.output, slots.length));
    slots.ExpectUntouched();
  }
}

// The keyless overloads make the keyed ones' checks in the same order: every case above
// but the null key.
template <typename Case, std::size_t N>
std::vector<Case> WithAKey(const Case (&cases)[N]) {
  // The array reference lets the compiler deduce the row type and count, so one template serves
  // both tables. Rows are copied in table order; their names point to string literals and stay
  // valid.
  std::vector<Case> kept;
  for (const Case& c : cases)
    if (!c.nullKey) kept.push_back(c);
  return kept;
}

// A call that returned `result`: refused with nothing written, or a buffer to release.
void ExpectRefusedOrRelease(int expected, int result, const Slots& slots) {
  // This check does not stop the function, and the branch below follows the actual result, not the
  // expected one. A call that succeeds by mistake therefore still has its buffer released. After a
  // success slots.output dangles and must not be used again.
  EXPECT_EQ(expected, result);
  if (result == RESULT_OK) {
    delete[] slots.output;
  } else {
    slots.ExpectUntouched();
  }
}

// Serves both as a generated test name and as trace text. Only the trace may contain spaces, as in
// "null data".
std::string ModeAndCase(const AesMode& mode, const char* name) { return std::string(mode.label) + name; }

class AesKeylessEncryptArguments : public ::testing::TestWithParam<std::tuple<AesMode, EncryptCase>> {};

TEST_P(AesKeylessEncryptArguments, RefusedBeforeAnythingIsWritten) {
  const auto& [mode, c] = GetParam();
  const Bytes data = Pattern(32);
  Slots slots;
  // The table's padding values, including 7 and -1, are passed on here as in the keyed test; only
  // the key argument is gone.
  const int result = mode.keylessCipher(c.nullData ? nullptr : data.data(), c.length, Padding(c.padding),
                                        c.nullOutput ? nullptr : &slots.output, slots.length, slots.filler);
  ExpectRefusedOrRelease(mode.blockMode ? c.expectedBlockMode : c.expectedFeedbackMode, result, slots);
}

// ValuesIn copies the rows, so the temporary vector from WithAKey need not outlive this statement.
INSTANTIATE_TEST_SUITE_P(Aes, AesKeylessEncryptArguments,
                         ::testing::Combine(::testing::ValuesIn(kAesModes),
                                            ::testing::ValuesIn(WithAKey(kEncryptCases))),
                         [](const auto& info) {
                           return ModeAndCase(std::get<0>(info.param), std::get<1>(info.param).name);
                         });

class AesKeylessDecryptArguments : public ::testing::TestWithParam<std::tuple<AesMode, DecryptCase>> {};

TEST_P(AesKeylessDecryptArguments, RefusedBeforeAnythingIsWritten) {
  const auto& [mode, c] = GetParam();
  const Bytes data = Pattern(32);
  Slots slots;
  const int result = mode.keylessInvCipher(c.nullData ? nullptr : data.data(), c.length, c.filler, AES_NO_PADDING,
                                           c.nullOutput ? nullptr : &slots.output, slots.length);
  ExpectRefusedOrRelease(mode.blockMode ? c.expectedBlockMode : c.expectedFeedbackMode, result, slots);
}

INSTANTIATE_TEST_SUITE_P(Aes, AesKeylessDecryptArguments,
                         ::testing::Combine(::testing::ValuesIn(kAesModes),
                                            ::testing::ValuesIn(WithAKey(kDecryptCases))),
                         [](const auto& info) {
                           return ModeAndCase(std::get<0>(info.param), std::get<1>(info.param).name);
                         });

// The exact forms refuse, besides missing pointers and unaligned lengths, the paddings that
// record no length.
TEST(AesKeylessExactArguments, RefusedBeforeAnythingIsWritten) {
  // A single expected result is enough, since the modes that lack the exact form are skipped
  // below.
  struct Case {
    const char* name;
    bool nullData, nullOutput;
    unsigned int length;
    AESBlockPadding padding;
    int expected;
  };
  // Each row breaks one rule only: the two refused paddings come with an aligned length of 32, and
  // the unaligned length of 17 comes with an accepted padding.
  const Case cases[] = {
      {"null data", true, false, 32, AES_PKCS_PADDING, RESULT_INVALID_PARAM},
      {"null output", false, true, 32, AES_PKCS_PADDING, RESULT_INVALID_PARAM},
      {"no padding", false, false, 32, AES_NO_PADDING, RESULT_INVALID_PARAM},
      {"zeros padding", false, false, 32, AES_ZEROS_PADDING, RESULT_INVALID_PARAM},
      {"unaligned", false, false, 17, AES_ONE_AND_ZEROS_PADDING, RESULT_NOT_BLOCK_ALIGNED},
  };
  const Bytes data = Pattern(32);
  for (const AesMode& mode : kAesModes) {
    // A mode without this operation has a null entry in the table, and calling through it would
    // crash.
    if (mode.keylessInvCipherExact == nullptr) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(ModeAndCase(mode, c.name));
      // Fresh slots for each row, so that a write by one call cannot be blamed on the next.
      Slots slots;
      ExpectRefusedOrRelease(c.expected,
                             mode.keylessInvCipherExact(c.nullData ? nullptr : data.data(), c.length, c.padding,
                                                        c.nullOutput ? nullptr : &slots.output, slots.length),
                             slots);
    }
  }
}

}  // namespace
}  // namespace zeltest
