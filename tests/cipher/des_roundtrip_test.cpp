// Properties of the whole CZelDES family: round trips over every length from 1 to 5 blocks,
// keyed and with the short overloads, ECB block independence and the key bytes read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <zelencrypt/CZelDES.h>

#include "support/Families.h"
#include "support/TestSupport.h"
#include "zel_deployment_settings.h"

namespace zeltest {
namespace {

constexpr unsigned int kMaxLength = 40;

unsigned int Rounded(unsigned int n) { return (n + 7) / 8 * 8; }

class DesRoundTrip : public ::testing::TestWithParam<DesVariant> {};

TEST_P(DesRoundTrip, DecryptWithTheReturnedFillerCountGivesBackTheInput) {
  const DesVariant& v = GetParam();
  const Bytes key = Pattern(v.keyLength, 99);
  for (unsigned int n = 1; n <= kMaxLength; ++n) {
    SCOPED_TRACE("length " + std::to_string(n));
    const Bytes data = Pattern(n, n);  // exact size: AddressSanitizer sees any over-read
    const Bytes before = data;
    Output enc;
    unsigned int length = 0, filler = 0;
    ASSERT_EQ(RESULT_OK, v.cipher(data.data(), n, key.data(), enc.slot(), length, filler));
    EXPECT_EQ(before, data) << "input modified";
    ASSERT_EQ(Rounded(n), length);
    EXPECT_EQ(length - n, filler);
    EXPECT_EQ(0, enc.get()[length]);

    const Bytes cipher = enc.Take(length);
    Output dec;
    unsigned int plainLength = 0;
    ASSERT_EQ(RESULT_OK, v.invCipher(cipher.data(), length, filler, key.data(), dec.slot(), plainLength));
    ASSERT_EQ(n, plainLength);
    EXPECT_EQ(data, dec.Take(n));
    EXPECT_EQ(0, dec.get()[n]);
  }
}

TEST_P(DesRoundTrip, ShortOverloadsRoundTrip) {
  const DesVariant& v = GetParam();
  for (unsigned int n = 1; n <= kMaxLength; ++n) {
    SCOPED_TRACE("length " + std::to_string(n));
    const Bytes data = Pattern(n, n + 100);
    Output enc, dec;
    unsigned int length = 0, filler = 0, plainLength = 0;
    ASSERT_EQ(RESULT_OK, v.shortCipher(data.data(), n, enc.slot(), length, filler));
    const Bytes cipher = enc.Take(length);
    ASSERT_EQ(RESULT_OK, v.shortInvCipher(cipher.data(), length, filler, dec.slot(), plainLength));
    ASSERT_EQ(n, plainLength);
    EXPECT_EQ(data, dec.Take(n));
  }
}

// A call without a key is the keyed call with the deployment's default DES key.
TEST_P(DesRoundTrip, ShortOverloadsEqualTheKeyedOnesWithTheDefaultKey) {
  const DesVariant& v = GetParam();
  const char* key = reinterpret_cast<const char*>(zel::settings::kDefaultDesKey);
  for (unsigned int n : {1u, 8u, 9u, 23u, 40u}) {
    SCOPED_TRACE("length " + std::to_string(n));
    const Bytes data = Pattern(n, n + 7);
    Output keyed, keyless;
    unsigned int lk = 0, fk = 0, ls = 0, fs = 0;
    ASSERT_EQ(RESULT_OK, v.cipher(data.data(), n, key, keyed.slot(), lk, fk));
    ASSERT_EQ(RESULT_OK, v.shortCipher(data.data(), n, keyless.slot(), ls, fs));
    EXPECT_EQ(lk, ls);
    EXPECT_EQ(fk, fs);
    EXPECT_EQ(ToHex(keyed.get(), lk), ToHex(keyless.get(), ls));

    const Bytes cipher = keyed.Take(lk);
    Output dk, ds;
    ASSERT_EQ(RESULT_OK, v.invCipher(cipher.data(), lk, fk, key, dk.slot(), lk));
    ASSERT_EQ(RESULT_OK, v.shortInvCipher(cipher.data(), ls, fs, ds.slot(), ls));
    EXPECT_EQ(ToHex(dk.get(), lk), ToHex(ds.get(), ls));
  }
}

// Each variant reads exactly its 8, 16 or 24 key bytes: what follows them does not count,
// while a change within them does.
TEST_P(DesRoundTrip, ReadsExactlyItsKeyBytes) {
  const DesVariant& v = GetParam();
  const Bytes data = Pattern(24, 11);
  Bytes area = Pattern(32, 12);
  auto encrypt = [&](const Bytes& key) {
    Output enc;
    unsigned int length = 0, filler = 0;
    EXPECT_EQ(RESULT_OK, v.cipher(data.data(), 24, key.data(), enc.slot(), length, filler));
    return ToHex(enc.get(), length);
  };
  const std::string reference = encrypt(area);
  Bytes changedAfter = area;
  for (std::size_t i = v.keyLength; i < changedAfter.size(); ++i) changedAfter[i] = static_cast<char>(~changedAfter[i]);
  EXPECT_EQ(reference, encrypt(changedAfter));
  const Bytes exact(area.begin(), area.begin() + v.keyLength);  // exactly sized: no read past it
  EXPECT_EQ(reference, encrypt(exact));
  Bytes changedLast = area;
  changedLast[v.keyLength - 1] ^= 0x02;  // the low bit of a key byte is parity: flip another
  EXPECT_NE(reference, encrypt(changedLast));
}

// Electronic codebook: equal plaintext blocks give equal ciphertext blocks, wherever they are.
TEST_P(DesRoundTrip, EqualBlocksGiveEqualCiphertextBlocks) {
  const DesVariant& v = GetParam();
  const Bytes key = Pattern(v.keyLength, 13);
  const Bytes block = Pattern(8, 14);
  Bytes data = Pattern(8, 15);
  data.insert(data.end(), block.begin(), block.end());
  data.insert(data.end(), block.begin(), block.end());
  Output enc;
  unsigned int length = 0, filler = 0;
  ASSERT_EQ(RESULT_OK, v.cipher(data.data(), 24, key.data(), enc.slot(), length, filler));
  ASSERT_EQ(24u, length);
  EXPECT_EQ(ToHex(enc.get() + 8, 8), ToHex(enc.get() + 16, 8));
  EXPECT_NE(ToHex(enc.get(), 8), ToHex(enc.get() + 8, 8));
}

// The buffer already in the caller's pointer is neither read nor released: under
// AddressSanitizer releasing it here would be a double free.
TEST_P(DesRoundTrip, LeavesTheCallersEarlierBufferAlone) {
  const DesVariant& v = GetParam();
  const Bytes key = Pattern(v.keyLength, 16), data = Pattern(9, 17);
  char* earlier = new char[4]{'a', 'b', 'c', 0};
  char* output = earlier;
  unsigned int length = 0, filler = 0;
  ASSERT_EQ(RESULT_OK, v.cipher(data.data(), 9, key.data(), &output, length, filler));
  EXPECT_NE(earlier, output);
  char* second = output;
  ASSERT_EQ(RESULT_OK, v.invCipher(second, length, filler, key.data(), &output, length));
  EXPECT_EQ(9u, length);
  EXPECT_STREQ("abc", earlier);
  delete[] earlier;
  delete[] second;
  delete[] output;
}

INSTANTIATE_TEST_SUITE_P(Des, DesRoundTrip, ::testing::ValuesIn(kDesVariants),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zeltest
