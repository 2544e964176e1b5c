// Base64 through the C interface: RFC 4648's vectors, the raw routines' text and bytes
// for every length, and the strict decoder's verdict on every text it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zelencrypt/CZelBase64.h>

#include "capi/CApiSupport.h"
#include "support/VectorTest.h"

namespace zeltest {
namespace {

using ull = unsigned long long;

std::string CEncode(const Bytes& data) {
  CText slots;
  EXPECT_EQ(RESULT_OK, zel_base64_encode(DataOrNull(data), data.size(), &slots.output, &slots.length));
  const Bytes text = slots.Take();
  return std::string(text.begin(), text.end());
}

// The C result: the code, and the bytes when they were handed over.
struct Decoded {
  int result;
  Bytes bytes;
};

Decoded CDecode(const std::string& text) {
  const Bytes exact(text.begin(), text.end());
  COut slots;
  const int result = zel_base64_decode(DataOrNull(exact), exact.size(), &slots.output, &slots.length);
  if (result != RESULT_OK) {
    EXPECT_TRUE(slots.Untouched());
    return {result, {}};
  }
  return {result, slots.Take()};
}

// The raw routine, and the code the C interface documents for each of its refusals.
Decoded RawDecode(const std::string& text) {
  std::vector<char> out(text.size() / 4 * 3 + 1);
  ull length = 0;
  switch (CZelBase64::BASE64_Decode(out.data(), text.data(), out.size(), text.size(), &length)) {
    case RB_OK:
      return {RESULT_OK, Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length))};
    case RB_INVALID_LENGTH:
      return {RESULT_NOT_BLOCK_ALIGNED, {}};
    default:
      return {RESULT_CRYPTO_EXCEPTION, {}};
  }
}

std::string RawEncode(const Bytes& data) {
  std::vector<char> out((data.size() + 2) / 3 * 4 + 1);
  ull length = 0;
  EXPECT_EQ(RB_OK, CZelBase64::BASE64_Encode(out.data(), data.data(), out.size(), data.size(), &length));
  return std::string(out.data(), static_cast<std::size_t>(length));
}

class CBase64Rfc4648 : public VectorTest {};

TEST_P(CBase64Rfc4648, EncodesAndDecodes) {
  const Bytes plain = Vector().GetBytes<char>("PLAIN");
  const std::string encoded = Vector().Get("ENCODED");
  EXPECT_EQ(encoded, CEncode(plain));
  const Decoded decoded = CDecode(encoded);
  EXPECT_EQ(RESULT_OK, decoded.result);
  EXPECT_EQ(ToHex(plain), ToHex(decoded.bytes));
}

INSTANTIATE_TEST_SUITE_P(CApi, CBase64Rfc4648, VectorCases("base64/rfc4648.txt"), VectorName);

// Every length across several groups of the vector kernels: the raw routines' text, and
// exactly the bytes back.
TEST(CBase64AgainstRaw, EveryLengthBothWays) {
  for (std::size_t n = 0; n <= 200; ++n) {
    SCOPED_TRACE(n);
    const Bytes data = Pattern(n, static_cast<unsigned>(n) + 12);
    const std::string text = CEncode(data);
    EXPECT_EQ(RawEncode(data), text);
    const Decoded decoded = CDecode(text);
    EXPECT_EQ(RESULT_OK, decoded.result);
    EXPECT_EQ(ToHex(data), ToHex(decoded.bytes));
  }
}

// Texts one character away from valid ones, at every place of the last groups: the C
// interface refuses what the raw decoder refuses, with the code named for its result,
// and accepts the rest with the same bytes.
TEST(CBase64AgainstRaw, SameVerdictOnAlteredTexts) {
  const std::string alphabetSample = "A/+z9=\n*";
  for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 6u, 47u, 48u, 49u, 50u}) {
    const std::string text = CEncode(Pattern(n, static_cast<unsigned>(n)));
    for (std::size_t at = text.size() > 12 ? text.size() - 12 : 0; at < text.size(); ++at) {
      for (char c : alphabetSample) {
        std::string altered = text;
        altered[at] = c;
        SCOPED_TRACE(altered);
        const Decoded raw = RawDecode(altered), viaC = CDecode(altered);
        EXPECT_EQ(raw.result, viaC.result);
        EXPECT_EQ(ToHex(raw.bytes), ToHex(viaC.bytes));
      }
    }
    for (const std::string& altered : {text + "=", text + "QQ==", text.substr(0, text.size() - 1), "=" + text}) {
      SCOPED_TRACE(altered);
      const Decoded raw = RawDecode(altered), viaC = CDecode(altered);
      EXPECT_EQ(raw.result, viaC.result);
      EXPECT_EQ(ToHex(raw.bytes), ToHex(viaC.bytes));
    }
  }
}

}  // namespace
}  // namespace zeltest
