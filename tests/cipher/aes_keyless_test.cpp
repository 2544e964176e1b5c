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

// One call's out-parameters as it left them; on RESULT_OK the whole buffer, terminator
// included.
struct Call {
  int result = 0;
  bool outputNull = false;
  bool outputUntouched = false;
  unsigned int length = Slots::kUntouched;
  unsigned int filler = Slots::kUntouched;
  Bytes bytes;

  bool operator==(const Call& o) const {
    return result == o.result && outputNull == o.outputNull && outputUntouched == o.outputUntouched &&
           length == o.length && filler == o.filler && bytes == o.bytes;
  }
};

std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << "result " << c.result << ", length " << c.length << ", filler " << c.filler << ", bytes "
            << ToHex(c.bytes);
}

// invoke(&output, outputLength, fillerCount)
template <typename Invoke>
Call CallWith(Invoke&& invoke) {
  Call c;
  Slots slots;
  char* output = slots.output;
  c.result = invoke(&output, c.length, c.filler);
  c.outputNull = output == nullptr;
  c.outputUntouched = output == &gSentinel;
  if (c.result == RESULT_OK) {
    c.bytes.assign(output, output + c.length + 1);
    delete[] output;
  }
  return c;
}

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
        EXPECT_EQ(CallWith([&](char** out, unsigned int& outLength, unsigned int&) {
                    return mode.invCipher(cipher.data(), length, f, p, DefaultKey(), out, outLength);
                  }),
                  CallWith([&](char** out, unsigned int& outLength, unsigned int&) {
                    return mode.keylessInvCipher(cipher.data(), length, f, p, out, outLength);
                  }));
      }
      if (mode.invCipherExact == nullptr) continue;
      // Every padding: those that record no length are refused alike.
      EXPECT_EQ(CallWith([&](char** out, unsigned int& outLength, unsigned int&) {
                  return mode.invCipherExact(cipher.data(), length, p, DefaultKey(), out, outLength);
                }),
                CallWith([&](char** out, unsigned int& outLength, unsigned int&) {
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
