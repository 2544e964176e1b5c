// BASE64_Encode and BASE64_Decode through the public class: results, stored lengths, and
// exactly which bytes of the caller's buffer are written.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <zelencrypt/CZelBase64.h>

#include "support/TestSupport.h"
#include "support/VectorTest.h"

namespace zeltest {
namespace {

using ull = unsigned long long;

// Fills the output with a marker so that untouched bytes can be told from written ones.
constexpr char kCanary = '\x5A';

// Everything a raw call can change, gathered so that a test can check it afterwards. RunEncode and
// RunDecode fill it in; the tests then compare the code, the stored length and the buffer,
// including the bytes that should have stayed as they were.
struct RawResult {
  RB_DECL_TYPE result;
  // Preset to 0xDEADBEEF by both helpers, so a call that returned without storing a length would
  // be noticed.
  ull stored;
  std::vector<char> out;  // the whole output buffer after the call
};

// The capacity passed on is the real size of the buffer, so a write past it leaves the vector's
// storage. The argument order is output, input, output capacity, input length, then the address
// for the stored length.
RawResult RunEncode(const std::string& in, ull capacity) {
  std::vector<char> input(in.begin(), in.end());  // exactly sized
  RawResult r{RB_OK, 0xDEADBEEF, std::vector<char>(capacity, kCanary)};
  r.result = CZelBase64::BASE64_Encode(r.out.data(), input.data(), capacity, input.size(), &r.stored);
  return r;
}

// Same order and presets as RunEncode, with the capacity counted in decoded bytes.
RawResult RunDecode(const std::string& in, ull capacity) {
  std::vector<char> input(in.begin(), in.end());
  RawResult r{RB_OK, 0xDEADBEEF, std::vector<char>(capacity, kCanary)};
  r.result = CZelBase64::BASE64_Decode(r.out.data(), input.data(), capacity, input.size(), &r.stored);
  return r;
}

// An empty buffer, as with capacity 0, counts as untouched.
bool Untouched(const std::vector<char>& out) {
  for (char c : out)
    if (c != kCanary) return false;
  return true;
}

// ---- RFC 4648, section 10 -----------------------------------------------------------------

class Base64Rfc4648 : public VectorTest {};

// Built from a range, so zero bytes in the vector are kept.
std::string PlainOf(Case& v) {
  const Bytes plain = v.GetBytes<char>("PLAIN");
  return std::string(plain.begin(), plain.end());
}

TEST_P(Base64Rfc4648, EncodesWithTerminator) {
  const std::string plain = PlainOf(Vector()), encoded = Vector().Get("ENCODED");
  // One more than the text is the smallest capacity that also holds the terminator; the stored
  // length does not count it.
  const RawResult r = RunEncode(plain, encoded.size() + 1);
  ASSERT_EQ(RB_OK, r.result);
  EXPECT_EQ(encoded.size(), r.stored);
  EXPECT_EQ(encoded, std::string(r.out.data(), encoded.size()));
  EXPECT_EQ('\0', r.out[encoded.size()]);
}

TEST_P(Base64Rfc4648, Decodes) {
  const std::string plain = PlainOf(Vector()), encoded = Vector().Get("ENCODED");
  // Counts the bytes written, which can exceed the meaningful ones: Zg== stands for one byte but
  // writes three.
  const ull written = encoded.size() / 4 * 3;
  // The two spare bytes keep the marker if decoding stops where it should.
  const RawResult r = RunDecode(encoded, written + 2);
  ASSERT_EQ(RB_OK, r.result);
  EXPECT_EQ(plain.size(), r.stored);
  EXPECT_EQ(plain, std::string(r.out.data(), plain.size()));
  // Every group writes three bytes, and nothing more is written (no terminator).
  EXPECT_EQ(kCanary, r.out[written]);
  EXPECT_EQ(kCanary, r.out[written + 1]);
}

// Unfiltered, because the raw functions accept empty input with RB_OK.
INSTANTIATE_TEST_SUITE_P(Vectors, Base64Rfc4648, VectorCases("base64/rfc4648.txt"), VectorName);

// ---- BASE64_Encode edge cases ---------------------------------------------------------------

struct EncodeCase {
  const char* name;
  std::string input;
  ull capacity;
  RB_DECL_TYPE result;
  // Length of the text without its terminator. It is also set on RB_OUTPUT_TOO_SMALL, so a caller
  // can ask with capacity 0 and then provide stored + 1 bytes.
  ull stored;
  // Null in the refused rows, where the test does not read it.
  const char* text;  // expected text on RB_OK
};
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class Base64EncodeEdges : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Base64EncodeEdges, ResultStoredLengthAndOutput) {
  const EncodeCase& c = GetParam();
  const RawResult r = RunEncode(c.input, c.capacity);
  EXPECT_EQ(c.result, r.result);
  EXPECT_EQ(c.stored, r.stored);  // stored whatever the outcome
  if (c.result == RB_OK) {
    const std::string text = c.text;
    EXPECT_EQ(text, std::string(r.out.data(), text.size()));
    EXPECT_EQ('\0', r.out[text.size()]);
    // Starts one past the terminator, so that whatever room is left must still hold the marker.
    for (std::size_t i = text.size() + 1; i < r.out.size(); ++i) EXPECT_EQ(kCanary, r.out[i]) << i;
  } else {
    // A refusal writes neither part of the text nor a terminator.
    EXPECT_TRUE(Untouched(r.out));
  }
}

// The capacity must exceed the text length: "abc" encodes to 4 characters, so 4 is refused and 5
// accepted, and even empty input needs 1. For 100 bytes the length is (100 + 2) / 3 * 4 = 136.
const EncodeCase kEncodeCases[] = {
    {"EmptyWritesOnlyTerminator", "", 1, RB_OK, 0, ""},
    {"EmptyWithRoomToSpare", "", 8, RB_OK, 0, ""},
    {"EmptyWithoutRoom", "", 0, RB_OUTPUT_TOO_SMALL, 0, nullptr},
    {"NoRoomForTerminator", "abc", 4, RB_OUTPUT_TOO_SMALL, 4, nullptr},
    {"ExactRoom", "abc", 5, RB_OK, 4, "YWJj"},
    {"CapacityZeroTellsLength", std::string(100, 'x'), 0, RB_OUTPUT_TOO_SMALL, 136, nullptr},
    {"OneByteEndsInTwoPads", "\xFF", 5, RB_OK, 4, "/w=="},
    {"TwoBytesEndInOnePad", "\xFB\xFF", 5, RB_OK, 4, "+/8="},
    {"ThreeBytesNoPad", std::string("\0\0\0", 3), 5, RB_OK, 4, "AAAA"},
    {"FourBytes", "abcd", 9, RB_OK, 8, "YWJjZA=="},
};

INSTANTIATE_TEST_SUITE_P(Cases, Base64EncodeEdges, ::testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- BASE64_Decode edge cases ---------------------------------------------------------------

struct DecodeCase {
  const char* name;
  std::string text;
  ull capacity;
  RB_DECL_TYPE result;
  // On RB_OK this is the count of meaningful bytes, with one taken off for each pad. On an error
  // it is text length / 4 * 3 with no pads taken off, so ==== stores 3.
  ull stored;
  const char* writtenHex;  // every byte written on RB_OK, meaningful or not
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Base64DecodeEdges : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeEdges, ResultStoredLengthAndOutput) {
  const DecodeCase& c = GetParam();
  const RawResult r = RunDecode(c.text, c.capacity);
  EXPECT_EQ(c.result, r.result);
  EXPECT_EQ(c.stored, r.stored);
  if (c.result == RB_OK) {
    const Bytes written = FromHex(c.writtenHex);
    EXPECT_EQ(ToHex(written), ToHex(r.out.data(), written.size()));
    // Shows that decoding adds no terminator, unlike encoding.
    for (std::size_t i = written.size(); i < r.out.size(); ++i) EXPECT_EQ(kCanary, r.out[i]) << i;
  } else {
    EXPECT_TRUE(Untouched(r.out));
  }
}

// Zg== has the values 25, 32, 99, 99. The first byte is 25 << 2 | 32 >> 4 = 66 hex, the second is
// 99 >> 2 = 18 hex since 32 << 4 leaves nothing in the low byte, and the third is the low byte of
// 99 << 6 | 99 = e3 hex. In Zh== the extra bit, 10 hex, is already set in 18, so the same three
// bytes come out.
const DecodeCase kDecodeCases[] = {
    {"EmptyWritesNothing", "", 4, RB_OK, 0, ""},
    {"EmptyWithoutRoom", "", 0, RB_OK, 0, ""},
    {"FiveCharsSmallOutput", "Zm9vY", 2, RB_OUTPUT_TOO_SMALL, 3, nullptr},
    {"FiveCharsRoomEnough", "Zm9vY", 3, RB_INVALID_LENGTH, 3, nullptr},
    {"FiveCharsLargeOutput", "Zm9vY", 64, RB_INVALID_LENGTH, 3, nullptr},
    {"NoRoomForGroup", "Zm9v", 2, RB_OUTPUT_TOO_SMALL, 3, nullptr},
    // "=" takes the value 99 in the arithmetic of the last group, which still writes 3 bytes.
    {"TwoPadsStoreTwoLess", "Zg==", 3, RB_OK, 1, "6618e3"},
    {"OnePadStoresOneLess", "Zm8=", 3, RB_OK, 2, "666f63"},
    {"TwoPadsAfterFullGroup", "Zm9vYg==", 8, RB_OK, 4, "666f6f6218e3"},
    {"NonCanonicalLastBitsAccepted", "Zh==", 3, RB_OK, 1, "6618e3"},
    {"AllAlphabetCharacters", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", 48, RB_OK, 48,
     "00108310518720928b30d38f41149351559761969b71d79f8218a39259a7a29aabb2dbafc31cb3d35db7e39ebbf3dfbf"},
    // The size test comes first, then the length test, then the characters.
    {"BadCharactersButNoRoom", "!!!!!", 0, RB_OUTPUT_TOO_SMALL, 3, nullptr},
    {"BadCharactersAndBadLength", "!!!!!", 3, RB_INVALID_LENGTH, 3, nullptr},
    {"BadCharacters", "!!!!", 3, RB_INVALID_CHARACTER, 3, nullptr},
    {"FourPadsRefused", "====", 3, RB_INVALID_CHARACTER, 3, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, Base64DecodeEdges, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Refused text: anything but alphabet characters and up to two final "=" -----------------

struct RefusedText {
  const char* name;
  // Has to be a multiple of four characters long; otherwise the length test would answer first
  // with RB_INVALID_LENGTH.
  std::string text;
};
void PrintTo(const RefusedText& c, std::ostream* os) { *os << c.name; }

class Base64DecodeRefuses : public ::testing::TestWithParam<RefusedText> {};

TEST_P(Base64DecodeRefuses, WithInvalidCharacterAndNothingWritten) {
  const std::string& text = GetParam().text;
  // A capacity equal to the text length is more than the decoded size, so the room test passes and
  // the characters decide.
  const RawResult r = RunDecode(text, text.size());
  EXPECT_EQ(RB_INVALID_CHARACTER, r.result);
  EXPECT_EQ(text.size() / 4 * 3, r.stored);
  // Also holds where a good group comes first, as in Zm9v====, so the whole text has to be checked
  // before the first byte is written.
  EXPECT_TRUE(Untouched(r.out));
}

// Many rows use direct neighbours of the alphabet's ranges in ASCII: @ and [ around A to Z, the
// backtick and { around a to z, : after 9, * and the comma around +. 80 and FF are negative where
// char is signed. The zero-byte row needs its explicit length, or the string would end at three
// characters.
const RefusedText kRefused[] = {
    {"PadFollowedByCharacter", "Zm=v"},
    {"PadAtSecondPlace", "Z=9v"},
    {"PadAtStart", "=m9v"},
    {"ThreePads", "A==="},
    {"FourPadsAfterGroup", "Zm9v===="},
    {"PaddedGroupInMiddle", "Zg==Zg=="},
    {"PadInMiddleOfLongText", "Zm9vYmFyZm9v=mFyZm9vYmFy"},
    {"LineFeed", "Zm9v\nZm9"},
    {"CarriageReturnLineFeedAtEnd", "Zm9vYg\r\n"},
    {"Blank", "Zm 9"},
    {"Tab", "Zm9\t"},
    {"ZeroByte", std::string("Zm9\0", 4)},
    {"UrlSafeMinus", "Zm9-"},
    {"UrlSafeUnderscore", "Zm9_"},
    {"Asterisk", "Zm9*"},
    {"Comma", "Zm9,"},
    {"Dot", "Zm9."},
    {"Colon", "Zm9:"},
    {"At", "@m9v"},
    {"OpenBracket", "Zm[v"},
    {"Backtick", "`m9v"},
    {"OpenBrace", "Zm9{"},
    {"Delete", "Zm9\x7F"},
    {"HighByte", "Zm9\x80"},
    {"ByteFF", "\xFFm9v"},
    {"BadLastCharBeforePad", "Zm!="},
};

INSTANTIATE_TEST_SUITE_P(Texts, Base64DecodeRefuses, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CZelBase64Raw, InitializeDoesNothingAndMayBeCalledAnyTime) {
  CZelBase64::BASE64_Initialize();
  const RawResult r = RunEncode("foo", 5);
  CZelBase64::BASE64_Initialize();
  EXPECT_EQ(RB_OK, r.result);
  // Reads up to the terminator, which fits because capacity 5 is four characters plus one.
  EXPECT_EQ("Zm9v", std::string(r.out.data()));
}

TEST(CZelBase64Raw, RoundTripsEveryByteValue) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // 256 bytes are 85 full groups and one byte over, so 86 groups, or 344 characters and the
  // terminator.
  const RawResult enc = RunEncode(all, 4 * 86 + 1);
  ASSERT_EQ(RB_OK, enc.result);
  // The stored length keeps the terminator out of the decoder's input. The last group writes three
  // bytes although one counts, so the output needs 258 bytes, not 256.
  const RawResult dec = RunDecode(std::string(enc.out.data(), enc.stored), 3 * 86);
  ASSERT_EQ(RB_OK, dec.result);
  EXPECT_EQ(all, std::string(dec.out.data(), dec.stored));
}

}  // namespace
}  // namespace zeltest
