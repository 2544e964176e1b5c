// The family table is in the order of the C interface's values, by which the C functions
// index it: each entry sits at the place of its own value, the class enums it hands on
// agree with that value, and a value outside the range finds nothing.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include <zelencrypt/ZelCInterface.h>

#include "support/Families.h"

namespace zeltest {
namespace {

// `value(entry)` is an entry's C value; `lookup` the table's lookup by it.
template <typename Entry, std::size_t N, typename Value, typename Lookup>
void ExpectIndexedByValue(const Entry (&table)[N], Value value, Lookup lookup, int first, int last) {
  ASSERT_EQ(static_cast<std::size_t>(last - first + 1), N);
  for (std::size_t i = 0; i < N; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(first + static_cast<int>(i), value(table[i]));
    EXPECT_EQ(&table[i], lookup(first + static_cast<int>(i)));
  }
  EXPECT_EQ(nullptr, lookup(first - 1));
  EXPECT_EQ(nullptr, lookup(last + 1));
}

TEST(FamilyTable, IsInTheOrderOfTheCValues) {
  ExpectIndexedByValue(
      kAesModes, [](const AesMode& m) { return m.cMode; }, AesModeOf, ZEL_AES_ECB, ZEL_AES_OFB);
  ExpectIndexedByValue(
      kAesPaddings, [](const AesPadding& p) { return static_cast<int>(p.value); }, AesPaddingOf, ZEL_AES_NO_PADDING,
      ZEL_AES_DEFAULT_PADDING);
  ExpectIndexedByValue(
      kDesVariants, [](const DesVariant& v) { return v.cVariant; }, DesVariantOf, ZEL_DES, ZEL_DES3);
  ExpectIndexedByValue(
      kRsaSchemes, [](const RsaScheme& s) { return s.cScheme; }, RsaSchemeOf, ZEL_RSA_OAEP, ZEL_RSA_PKCS1V15);
}

// The C functions hand the stream classes the entry's enum, not the C value.
TEST(FamilyTable, StreamEnumsAreTheCValues) {
  for (const AesMode& m : kAesModes) EXPECT_EQ(m.cMode, static_cast<int>(m.streamMode)) << m.label;
  for (const DesVariant& v : kDesVariants) EXPECT_EQ(v.cVariant, static_cast<int>(v.streamVariant)) << v.label;
}

}  // namespace
}  // namespace zeltest
