// CZelCRC::CalcCRC16: CRC-16/XMODEM over byte ranges, against a bitwise reference.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <zelencrypt/CZelCRC.h>

#include "digest/CrcVectors.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

// Eight shift steps per byte, the catalogue's definition.
unsigned short BitwiseCrc(const unsigned char* p, std::size_t n) {
  unsigned crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The byte goes into the top half of the register, so its highest bit is handled first: 0x31
    // on a zero register gives 0x3100.
    crc ^= static_cast<unsigned>(p[i]) << 8;
    // The register is held in a wider unsigned, so the mask drops the bit shifted out of bit 15.
    // From 0x8000, one step gives 0x10000 ^ 0x1021 = 0x11021, masked to 0x1021.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
  }
  return static_cast<unsigned short>(crc);
}

struct RangeCase {
  const char* name;
  std::string text;
  unsigned start;
  unsigned end;
  unsigned short expected;
};

// The end is exclusive and positions count from the start of the buffer: 2 to 9 covers seven
// characters. A range with start at or past end gives 0.
const RangeCase kRanges[] = {
    {"InnerRangeRestartsAtZero", "123456789", 2, 9, 0xE798},  // = CRC("3456789")
    {"SameAsItsOwnText", "3456789", 0, 7, 0xE798},
    {"OneByte", "123456789", 0, 1, 0x2672},
    {"OneZeroByte", std::string(1, '\0'), 0, 1, 0x0000},
    {"StartEqualsEnd", "123456789", 4, 4, 0},
    {"StartAfterEnd", "123456789", 9, 0, 0},
};

class CrcRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(CrcRange, GivesTheExpectedValue) {
  const RangeCase& c = GetParam();
  const Bytes text(c.text.begin(), c.text.end());
  EXPECT_EQ(c.expected, CZelCRC::CalcCRC16(text.data(), c.start, c.end));
}

INSTANTIATE_TEST_SUITE_P(Table, CrcRange, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

// The catalogue's values (the check value, the empty message), over the whole message.
TEST(Crc16, CheckValue) {
  ForEachVector(kCrcCheck, [](Case& v) {
    const Bytes message = v.GetBytes<char>("MSG");
    EXPECT_EQ(CrcOf(v), CZelCRC::CalcCRC16(message.data(), 0, static_cast<unsigned>(message.size())));
  });
}

// A null buffer makes any read fail visibly. The last range is reversed: end minus start would
// wrap to 2 in 32-bit unsigned arithmetic, so a length taken without first comparing the two would
// look valid.
TEST(Crc16, EmptyRangeDoesNotReadTheBuffer) {
  EXPECT_EQ(0, CZelCRC::CalcCRC16(nullptr, 0, 0));
  EXPECT_EQ(0, CZelCRC::CalcCRC16(nullptr, 100, 100));
  EXPECT_EQ(0, CZelCRC::CalcCRC16(nullptr, 0xFFFFFFFFu, 1));
}

TEST(Crc16, HighBytesCountByTheirUnsignedValue) {
  // Every byte from 0x80 to 0xFF, handed in as (possibly negative) char.
  Bytes high(128);
  for (unsigned i = 0; i < 128; ++i) high[i] = static_cast<char>(0x80 + i);
  const auto* asUnsigned = reinterpret_cast<const unsigned char*>(high.data());
  // Each one-byte range starts again from a zero register, so the expected value depends on that
  // byte alone and a failure names the byte.
  for (unsigned i = 0; i < 128; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(BitwiseCrc(asUnsigned + i, 1), CZelCRC::CalcCRC16(high.data(), i, i + 1));
  }
  EXPECT_EQ(BitwiseCrc(asUnsigned, 128), CZelCRC::CalcCRC16(high.data(), 0, 128));
  // Declared signed char so that the value is negative even where plain char is unsigned; its byte
  // is 0xFF.
  const signed char minusOne[1] = {-1};
  EXPECT_EQ(BitwiseCrc(reinterpret_cast<const unsigned char*>("\xFF"), 1),
            CZelCRC::CalcCRC16(reinterpret_cast<const char*>(minusOne), 0, 1));
}

TEST(Crc16, RandomRangesMatchTheBitwiseReference) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 400; ++round) {
    const unsigned size = std::uniform_int_distribution<unsigned>(1, 2000)(rng);
    const Bytes buffer = Pattern(size, static_cast<unsigned>(round));
    // Start stays inside the buffer and end is drawn from start upwards, so a range may be empty
    // but is never reversed and never passes the end.
    const unsigned start = std::uniform_int_distribution<unsigned>(0, size - 1)(rng);
    const unsigned end = std::uniform_int_distribution<unsigned>(start, size)(rng);
    SCOPED_TRACE(std::to_string(start) + ".." + std::to_string(end));
    EXPECT_EQ(BitwiseCrc(reinterpret_cast<const unsigned char*>(buffer.data()) + start, end - start),
              CZelCRC::CalcCRC16(buffer.data(), start, end));
  }
}

TEST(Crc16, LargeBufferMatchesTheBitwiseReference) {
  // Starting at 3 leaves 1048650 bytes, which is 10 more than a multiple of 16, so a long run is
  // checked with both an offset start and an uneven tail.
  const Bytes buffer = Pattern((1u << 20) + 77, 9);
  const auto size = static_cast<unsigned>(buffer.size());
  EXPECT_EQ(BitwiseCrc(reinterpret_cast<const unsigned char*>(buffer.data()) + 3, size - 3),
            CZelCRC::CalcCRC16(buffer.data(), 3, size));
}

}  // namespace
}  // namespace zeltest
