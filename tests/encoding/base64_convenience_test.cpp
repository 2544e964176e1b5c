// CZelBase64::Encode and Decode, both overloads: argument failures, ownership of the
// returned buffer, and decoding that reports exactly what the decoder produced.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <zelencrypt/CZelBase64.h>

#include "support/TestSupport.h"
#include "support/VectorTest.h"

namespace zeltest {
namespace {

// Drives the char** and string overloads side by side and expects the same bytes from both. A
// table of refused arguments comes first, then RFC 4648 vectors, a table of irregular texts for
// Decode, and a round trip that feeds the encoder's buffer straight to the decoder. On success the
// char** form returns the byte count and hands over a buffer with one extra zero byte. This
// non-null marker is compared but not dereferenced; it shows whether a refused call changed the
// caller's pointer.
char* const kUntouched = reinterpret_cast<char*>(0x1234);

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// ---- argument checks ------------------------------------------------------------------------

enum class Op { kEncode, kDecode };

struct ArgumentCase {
  const char* name;
  Op op;
  bool nullData;
  unsigned int length;
  // Expected from the char** overload; the string overload has no room for a code and answers a
  // refusal with an empty string.
  int result;
};
// GoogleTest finds PrintTo through the parameter's namespace and uses it to show the case name in
// place of a raw dump of the struct.
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class CZelBase64Arguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(CZelBase64Arguments, FailBeforeReadingOrWriting) {
  const ArgumentCase& c = GetParam();
  // Only four readable bytes, whatever the length claims: a read would be an ASan report.
  const Bytes small(4, 'Q');
  const char* data = c.nullData ? nullptr : small.data();
  char* output = kUntouched;
  if (c.op == Op::kEncode) {
    EXPECT_EQ(c.result, CZelBase64::Encode(data, c.length, &output));
    EXPECT_EQ("", CZelBase64::Encode(data, c.length));
  } else {
    EXPECT_EQ(c.result, CZelBase64::Decode(data, c.length, &output));
    EXPECT_EQ("", CZelBase64::Decode(data, c.length));
  }
  // Fails if a refused call set the pointer, even to null, before checking its arguments.
  EXPECT_EQ(kUntouched, output);
}

// Null data with length 0 expects RESULT_INVALID_PARAM, so the pointer is judged before the
// length. The text limit follows from (n + 2) / 3 * 4: 1610612734 gives 536870912 groups and
// 2147483648 characters, one more than an int holds, while one byte less would give 2147483644.
const ArgumentCase kArgumentCases[] = {
    {"EncodeNullData", Op::kEncode, true, 4, RESULT_INVALID_PARAM},
    {"EncodeNullDataZeroLength", Op::kEncode, true, 0, RESULT_INVALID_PARAM},
    {"EncodeZeroLength", Op::kEncode, false, 0, RESULT_INVALID_SIZE},
    {"EncodeLengthAboveIntMax", Op::kEncode, false, 2147483648u, RESULT_INVALID_SIZE},
    {"EncodeLengthMaxUnsigned", Op::kEncode, false, 0xFFFFFFFFu, RESULT_INVALID_SIZE},
    // Accepted as an input length, but its text would be longer than an int can report.
    {"EncodeLengthIntMax", Op::kEncode, false, 2147483647u, RESULT_INVALID_SIZE},
    {"EncodeTextJustTooLong", Op::kEncode, false, 1610612734u, RESULT_INVALID_SIZE},
    {"DecodeNullData", Op::kDecode, true, 4, RESULT_INVALID_PARAM},
    {"DecodeNullDataZeroLength", Op::kDecode, true, 0, RESULT_INVALID_PARAM},
    {"DecodeZeroLength", Op::kDecode, false, 0, RESULT_INVALID_SIZE},
    {"DecodeLengthAboveIntMax", Op::kDecode, false, 2147483648u, RESULT_INVALID_SIZE},
    {"DecodeLengthMaxUnsigned", Op::kDecode, false, 0xFFFFFFFFu, RESULT_INVALID_SIZE},
};

INSTANTIATE_TEST_SUITE_P(Cases, CZelBase64Arguments, ::testing::ValuesIn(kArgumentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Encode ---------------------------------------------------------------------------------

// RFC 4648, section 10 (the empty input is refused by these operations).
class CZelBase64Rfc4648 : public VectorTest {};

TEST_P(CZelBase64Rfc4648, EncodeBothOverloads) {
  const Bytes in = Vector().GetBytes<char>("PLAIN");
  const std::string encoded = Vector().Get("ENCODED");
  Output out;
  // The returned count leaves out the terminator. ASSERT stops the test here on a mismatch, before
  // the buffer is read.
  ASSERT_EQ(static_cast<int>(encoded.size()), CZelBase64::Encode(in.data(), in.size(), out.slot()));
  EXPECT_EQ(encoded, std::string(out.get()));  // zero-terminated, released by delete[]
  EXPECT_EQ(encoded, CZelBase64::Encode(in.data(), in.size()));
}

TEST_P(CZelBase64Rfc4648, DecodeBothOverloads) {
  const std::string plain = Str(Vector().GetBytes<char>("PLAIN")), encoded = Vector().Get("ENCODED");
  const Bytes in(encoded.begin(), encoded.end());
  Output out;
  ASSERT_EQ(static_cast<int>(plain.size()), CZelBase64::Decode(in.data(), in.size(), out.slot()));
  EXPECT_EQ(plain, Str(out.Take(plain.size())));
  // The zero byte lies just past the data and is not part of the returned size.
  EXPECT_EQ('\0', out.get()[plain.size()]);
  EXPECT_EQ(plain, CZelBase64::Decode(in.data(), in.size()));
}

// The filter drops vectors with an empty PLAIN, which would get an error code where the tests
// expect a size of 0.
INSTANTIATE_TEST_SUITE_P(Vectors, CZelBase64Rfc4648,
                         VectorCases("base64/rfc4648.txt", [](const Case& c) { return !c.Peek("PLAIN").empty(); }),
                         VectorName);

TEST(CZelBase64Encode, NeverInsertsLineBreaks) {
  const Bytes in = Pattern(10000, 7);
  Output out;
  const int length = CZelBase64::Encode(in.data(), in.size(), out.slot());
  // 10000 bytes are 3333 full groups and one byte over, which takes a padded group of its own:
  // 3334 groups of four characters.
  ASSERT_EQ(4 * 3334, length);
  const std::string text(out.get(), length);
  EXPECT_EQ(std::string::npos, text.find_first_of("\r\n"));
  EXPECT_EQ('\0', out.get()[length]);
  EXPECT_EQ(text, CZelBase64::Encode(in.data(), in.size()));
}

TEST(CZelBase64Encode, KeepsZeroBytesOfTheInput) {
  const Bytes in(5, '\0');
  Output out;
  // Three zero bytes give AAAA and the other two give AAA=, so all five must have been counted.
  ASSERT_EQ(8, CZelBase64::Encode(in.data(), in.size(), out.slot()));
  EXPECT_EQ("AAAAAAA=", std::string(out.get()));
}

// ---- Decode: result and buffer hold what the decoder produced --------------------------------

struct DecodeCase {
  const char* name;
  std::string text;
  // Its size is also the expected return value: an empty string here means a successful decode to
  // 0 bytes, not a refusal.
  std::string bytes;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class CZelBase64Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CZelBase64Decode, BothOverloadsGiveTheDecodersBytes) {
  const DecodeCase& c = GetParam();
  const Bytes in(c.text.begin(), c.text.end());
  Output out;
  ASSERT_EQ(static_cast<int>(c.bytes.size()), CZelBase64::Decode(in.data(), in.size(), out.slot()));
  // Holds for 0 decoded bytes too: the caller still gets a buffer, with just the zero byte in it.
  ASSERT_NE(nullptr, out.get());
  EXPECT_EQ(ToHex(c.bytes.data(), c.bytes.size()), ToHex(out.get(), c.bytes.size()));
  EXPECT_EQ('\0', out.get()[c.bytes.size()]);
  EXPECT_EQ(c.bytes, CZelBase64::Decode(in.data(), in.size()));
}

// Whole bytes are cut from the running bits, and leftover bits are dropped. QUJDRA==QUJD has ten
// alphabet characters, 60 bits, so seven bytes and 4 bits over: QUJD gives ABC, RAQU gives 44 04
// 14, and JD gives 24. A lone Q has 6 bits and yields no byte.
const DecodeCase kDecodeCases[] = {
    {"Canonical", "QUJDREVG", "ABCDEF"},
    {"CanonicalPadded", "QUJDRA==", "ABCD"},
    {"ZeroBytes", "AAAAAA==", std::string(4, '\0')},
    // Characters outside the alphabet are skipped, not counted.
    {"TrailingLineBreak", "QUJDRA==\r\n", "ABCD"},
    {"LineBreaksInside", "QUJD\nREVG\n", "ABCDEF"},
    {"Blanks", " Q U J D ", "ABC"},
    // "=" does not end the data: the bits run on across it.
    {"PadInMiddleIsSkipped", "QUJDRA==QUJD", "ABCD\x04\x14\x24"},
    // Missing padding: the bytes beyond the length estimate are kept.
    {"Unpadded", "QUJDREVGQQ", "ABCDEFA"},
    {"UnpaddedThree", "QUJDREVGQUI", "ABCDEFAB"},
    // Texts shorter than a group.
    {"OneCharacter", "Q", ""},
    {"TwoCharacters", "QQ", "A"},
    {"ThreeCharacters", "QUJ", "AB"},
    {"TwoCharactersWithPad", "Q=", ""},
    {"ThreeCharactersWithPad", "QQ=", "A"},
    {"TwoPads", "==", ""},
    {"FourPads", "====", ""},
    {"OnlyBadCharacters", "!!!!", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, CZelBase64Decode, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lengths 1 to 200 meet each remainder modulo 3 many times, so texts with no pad, one pad and two
// pads are all covered.
TEST(CZelBase64RoundTrip, EncodeThenDecodeEveryLengthUpTo200) {
  for (unsigned n = 1; n <= 200; ++n) {
    SCOPED_TRACE(n);
    const Bytes in = Pattern(n, n);
    Output text;
    const int textLength = CZelBase64::Encode(in.data(), n, text.slot());
    // Integer division rounds up to whole groups: n = 4 gives 6 / 3 * 4 = 8.
    ASSERT_EQ(static_cast<int>((n + 2) / 3 * 4), textLength);
    Output plain;
    ASSERT_EQ(static_cast<int>(n), CZelBase64::Decode(text.get(), textLength, plain.slot()));
    EXPECT_EQ(ToHex(in), ToHex(plain.get(), n));
    EXPECT_EQ('\0', plain.get()[n]);
  }
}

}  // namespace
}  // namespace zeltest
