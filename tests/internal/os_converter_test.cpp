// White-box: the platform stand-in that renders digests as text.
#include <gtest/gtest.h>

#include <string>

#include "platform/COsConverter.h"

namespace {

TEST(BytesToHexString, TwoUppercaseDigitsPerByteInOrder) {
  // The values take in both ends of the byte range: 0x00 must keep its two digits, and bytes from
  // 0x80 up must not be sign-extended.
  const unsigned char bytes[] = {0x00, 0x01, 0x7F, 0x80, 0xAB, 0xCD, 0xEF, 0xFF};
  EXPECT_EQ("00017F80ABCDEFFF", COsConverter::BytesToHexString(bytes, sizeof bytes, ""));
}

TEST(BytesToHexString, SeparatorGoesBetweenPairsOnly) {
  const unsigned char bytes[] = {0x12, 0x34, 0x56};
  EXPECT_EQ("12:34:56", COsConverter::BytesToHexString(bytes, 3, ":"));
  // A null separator counts as none.
  EXPECT_EQ("123456", COsConverter::BytesToHexString(bytes, 3, nullptr));
  // One byte has no neighbour, so the separator never appears.
  EXPECT_EQ("12", COsConverter::BytesToHexString(bytes, 1, ":"));
}

TEST(BytesToHexString, NoBytesGiveEmptyText) { EXPECT_EQ("", COsConverter::BytesToHexString(nullptr, 0, "")); }

}  // namespace
