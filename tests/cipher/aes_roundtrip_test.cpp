// Property sweep over the whole CZelAES family: every mode x padding value x length,
// keyed and with the short overloads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <zelencrypt/CZelAES.h>

#include "support/Families.h"
#include "support/TestSupport.h"
#include "zel_deployment_settings.h"

namespace zeltest {
namespace {

// 7 and -1 name no scheme and must behave like the default one.
const int kPaddings[] = {0, 1, 2, 3, 4, 7, -1};
// Lengths on and beside the one-block and two-block boundaries, plus a longer one that ends in a
// partial block (1000 = 62 * 16 + 8).
const unsigned int kLengths[] = {1, 15, 16, 17, 31, 32, 33, 1000};

// Padding always adds at least one byte: 15 gives 16, 16 gives 32 and 1000 gives 1008.
unsigned int PredictedLength(unsigned int n, int padding) { return padding == 0 ? n : (n / 16 + 1) * 16; }

// Only unpadded block modes need whole blocks: 17 bytes are refused there, while CFB and OFB take
// them.
bool Refused(const AesMode& mode, unsigned int n, int padding) {
  return mode.blockMode && padding == AES_NO_PADDING && n % 16 != 0;
}

// This needs a feedback mode and Refused needs a block mode, so the two never hold together and
// the order of their checks cannot change the expected result.
bool CipherRejectsScheme(const AesMode& mode, int padding) {
  return !mode.blockMode && (padding == AES_PKCS_PADDING || padding == AES_ONE_AND_ZEROS_PADDING);
}

class AesRoundTrip : public ::testing::TestWithParam<std::tuple<AesMode, int>> {};

TEST_P(AesRoundTrip, DecryptWithTheReturnedFillerCountGivesBackTheInput) {
  const auto& [mode, padding] = GetParam();
  const Bytes key = Pattern(16, 99);
  for (unsigned int n : kLengths) {
    SCOPED_TRACE("length " + std::to_string(n));
    const Bytes data = Pattern(n, n);
    const Bytes before = data;
    Output enc;
    unsigned int length = 0, filler = 0;
    const int result = mode.cipher(data.data(), n, Padding(padding), key.data(), enc.slot(), length, filler);
    EXPECT_EQ(before, data) << "input modified";
    if (Refused(mode, n, padding)) {
      EXPECT_EQ(RESULT_NOT_BLOCK_ALIGNED, result);
      continue;
    }
    // The sizes are checked before the scheme refusal because the cipher reports them in that case
    // too. Misaligned input has already left the loop, with no claim about its sizes.
    EXPECT_EQ(PredictedLength(n, padding), length);
    EXPECT_EQ(length - n, filler);
    if (CipherRejectsScheme(mode, padding)) {
      EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, result);
      EXPECT_EQ(nullptr, enc.get());
      continue;
    }
    ASSERT_EQ(RESULT_OK, result);
    EXPECT_EQ(0, enc.get()[length]);

    const Bytes cipher = enc.Take(length);  // exact size: AddressSanitizer sees any over-read
    Output dec;
    unsigned int plainLength = 0;
    ASSERT_EQ(RESULT_OK,
              mode.invCipher(cipher.data(), length, filler, Padding(padding), key.data(), dec.slot(), plainLength));
    // Stop on a wrong length, as the next lines read n bytes and the terminating byte after them.
    ASSERT_EQ(n, plainLength);
    EXPECT_EQ(data, dec.Take(n));
    EXPECT_EQ(0, dec.get()[n]);
  }
}

INSTANTIATE_TEST_SUITE_P(Aes, AesRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kAesModes), ::testing::ValuesIn(kPaddings)),
                         [](const auto& info) {
                           // Test names cannot contain a minus sign, so -1 becomes PaddingMinus1.
                           const int p = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).label) + "Padding" +
                                  (p < 0 ? "Minus" + std::to_string(-p) : std::to_string(p));
                         });

// The short overloads equal the full ones with AES_DEFAULT_PADDING and the default key.
class AesShortOverloads : public ::testing::TestWithParam<AesMode> {};

TEST_P(AesShortOverloads, EqualTheFullOnesWithTheDefaults) {
  const AesMode& mode = GetParam();
  // The key comes from the build settings themselves, so this comparison holds for any deployment
  // and needs no skip.
  const char* defaultKey = reinterpret_cast<const char*>(zel::settings::kDefaultAesKey);
  for (unsigned int n : kLengths) {
    SCOPED_TRACE(n);
    const Bytes data = Pattern(n, 7);
    Output full, brief;
    unsigned int fullLength = 0, fullFiller = 0, briefLength = 0, briefFiller = 0;
    ASSERT_EQ(RESULT_OK,
              mode.cipher(data.data(), n, AES_DEFAULT_PADDING, defaultKey, full.slot(), fullLength, fullFiller));
    ASSERT_EQ(RESULT_OK, mode.shortCipher(data.data(), n, brief.slot(), briefLength, briefFiller));
    EXPECT_EQ(fullLength, briefLength);
    EXPECT_EQ(fullFiller, briefFiller);
    // Take(length + 1) brings the terminating byte into the comparison. The buffer must stay
    // usable afterwards, because brief.get() is decrypted below.
    EXPECT_EQ(full.Take(fullLength + 1), brief.Take(briefLength + 1));

    Output plain;
    unsigned int plainLength = 0;
    ASSERT_EQ(RESULT_OK, mode.shortInvCipher(brief.get(), briefLength, briefFiller, plain.slot(), plainLength));
    EXPECT_EQ(data, plain.Take(plainLength));
  }
}

INSTANTIATE_TEST_SUITE_P(Aes, AesShortOverloads, ::testing::ValuesIn(kAesModes),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zeltest
