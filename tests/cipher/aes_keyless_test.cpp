// The keyless overloads of CZelAES (any padding, the deployment's default key) give what
// the keyed operations give under the default key: bytes, lengths, filler counts and
// result codes, refusals included, in every mode and padding of the family table.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include <zelencrypt/CZelAES.h>

#include "support/Families.h"
#include "support/OutSlots.h"
#include "support/TestSupport.h"
#include "support/VectorTest.h"
#include "zel_deployment_settings.h"

namespace zeltest {
namespace {

const char* DefaultKey() { return reinterpret_cast<const char*>(zel::settings::kDefaultAesKey); }

// Lengths around the block size; 15 and 17 are refused in ECB and CBC without padding.
const unsigned int kLengths[] = {1, 15, 16, 17, 32, 33};

class AesKeyless : public ::testing::TestWithParam<std::tuple<AesMode, AesPadding>> {};

TEST_P(AesKeyless, EncryptionEqualsTheKeyedOneUnderTheDefaultKey) {
  const AesMode& mode = std::get<0>(GetParam());
  const AesPadding& padding = std::get<1>(GetParam());
  for (unsigned int n : kLengths) {
    SCOPED_TRACE("length " + std::to_string(n));
    const Bytes data = Pattern(n, n);
    const AESBlockPadding p = padding.value;
    EXPECT_EQ(CallWith([&](char** out, unsigned int& length, unsigned int& filler) {
                return mode.cipher(data.data(), n, p, DefaultKey(), out, length, filler);
              }),
              CallWith([&](char** out, unsigned int& length, unsigned int& filler) {
                return mode.keylessCipher(data.data(), n, p, out, length, filler);
              }));
  }
}

// Over the keyed ciphertext, and over it with its last byte flipped (a padding refused in
// ECB and CBC), with the filler count returned and with one too many.
TEST_P(AesKeyless, DecryptionEqualsTheKeyedOneUnderTheDefaultKey) {
  const AesMode& mode = std::get<0>(GetParam());
  const AesPadding& padding = std::get<1>(GetParam());
  const AESBlockPadding p = padding.value;
  for (unsigned int n : kLengths) {
    SCOPED_TRACE("length " + std::to_string(n));
    const Bytes data = Pattern(n, n + 1);
    Output sealed;
    unsigned int length = 0, filler = 0;
    if (mode.cipher(data.data(), n, p, DefaultKey(), sealed.slot(), length, filler) != RESULT_OK) continue;
    Bytes flipped = sealed.Take(length);
    flipped.back() = static_cast<char>(flipped.back() ^ 1);
    for (const Bytes& cipher : {sealed.Take(length), flipped}) {
      for (unsigned int f : {filler, filler + 1}) {
        EXPECT_EQ(CallWith([&](char** out, unsigned int& outLength) {
                    return mode.invCipher(cipher.data(), length, f, p, DefaultKey(), out, outLength);
                  }),
                  CallWith([&](char** out, unsigned int& outLength) {
                    return mode.keylessInvCipher(cipher.data(), length, f, p, out, outLength);
                  }));
      }
      if (mode.invCipherExact == nullptr) continue;
      // Every padding: those that record no length are refused alike.
      EXPECT_EQ(CallWith([&](char** out, unsigned int& outLength) {
                  return mode.invCipherExact(cipher.data(), length, p, DefaultKey(), out, outLength);
                }),
                CallWith([&](char** out, unsigned int& outLength) {
                  return mode.keylessInvCipherExact(cipher.data(), length, p, out, outLength);
                }));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Aes, AesKeyless,
                         ::testing::Combine(::testing::ValuesIn(kAesModes), ::testing::ValuesIn(kAesPaddings)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) + NamePart(std::get<1>(info.param).name);
                         });

}  // namespace
}  // namespace zeltest
