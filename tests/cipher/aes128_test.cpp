// CZelAES128 through the shared library, as applications use it: known answers, the
// length and key completion rules, ownership of instances and output buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include <zelencrypt/CZelAES128.h>

#include "cipher/Aes128Support.h"
#include "support/VectorTest.h"
#include "zel_deployment_settings.h"

namespace zeltest {
namespace {

// Checks CZelAES128's Cipher and InvCipher against example vectors, against Crypto++ through
// CryptoppEcb, and against themselves under keys that must be equivalent. Aes128Instance and
// U8Output own the instance and the buffers, except in ownership tests that watch the raw pointers
// themselves. Both methods return the output length, which is asserted before that many bytes are
// read from a non-empty buffer. Random inputs come from fixed seeds, so a failure can be repeated.
class Aes128KnownAnswer : public VectorTest {};

// Each direction starts from the vector's own bytes, not from the other's output, so two errors
// that cancel out in a round trip still show. The fixed length 16 requires every case to have at
// least 16 bytes in each field.
TEST_P(Aes128KnownAnswer, CipherAndInvCipherReproduceTheExample) {
  Case& v = Vector();
  U8 key = v.GetBytes("KEY"), plain = v.GetBytes("PLAINTEXT"), cipher = v.GetBytes("CIPHERTEXT");
  Aes128Instance aes;
  U8Output enc, dec;
  ASSERT_EQ(16u, aes->Cipher(plain.data(), 16, key.data(), 16, enc.slot()));
  EXPECT_EQ(ToHex(cipher), ToHex(enc.get(), 16));
  ASSERT_EQ(16u, aes->InvCipher(cipher.data(), 16, key.data(), 16, dec.slot()));
  EXPECT_EQ(ToHex(plain), ToHex(dec.get(), 16));
}

INSTANTIATE_TEST_SUITE_P(Fips197, Aes128KnownAnswer, VectorCases("aes/fips197.rsp"), VectorName);

// Output length and zero completion for every length from 0 to three blocks and one byte.
class Aes128Length : public ::testing::TestWithParam<int> {};

TEST_P(Aes128Length, OutputIsTheZeroCompletedInputEncrypted) {
  const int n = GetParam();
  // Rounds up to whole blocks: 0 stays 0, 1 and 16 give 16, 17 gives 32 and 49 gives 64.
  const std::size_t rounded = (static_cast<std::size_t>(n) + 15) / 16 * 16;
  std::mt19937 rng(static_cast<unsigned>(n) + 7);
  U8 key = RandomBytes(16, rng), data = RandomBytes(static_cast<std::size_t>(n), rng);
  Aes128Instance aes;
  U8Output enc, dec;
  ASSERT_EQ(rounded, aes->Cipher(data.data(), n, key.data(), 16, enc.slot()));
  // Matters most for n = 0, where the returned length alone would not tell an empty buffer from
  // none.
  ASSERT_NE(nullptr, enc.get());
  EXPECT_EQ(ToHex(CryptoppEcb(key, ZeroCompleted(data), true)), ToHex(enc.get(), rounded));

  U8 cipher = enc.Take(rounded);
  // No filler count is passed in, so the full rounded length comes back and the caller has to
  // remember the original one.
  ASSERT_EQ(rounded, aes->InvCipher(cipher.data(), static_cast<int>(rounded), key.data(), 16, dec.slot()));
  EXPECT_EQ(ToHex(ZeroCompleted(data)), ToHex(dec.get(), rounded)) << "decrypted output keeps the zero bytes";
}

// Range leaves out its end, so the last length is 49.
INSTANTIATE_TEST_SUITE_P(Aes128, Aes128Length, ::testing::Range(0, 50));

TEST(Aes128Length, ZeroLengthGivesANewEmptyBuffer) {
  U8 key(16, 1);
  // Gives the call a real address, so that the zero length is the only unusual thing about it.
  unsigned char none = 0;
  Aes128Instance aes;
  U8Output enc, dec;
  EXPECT_EQ(0u, aes->Cipher(&none, 0, key.data(), 16, enc.slot()));
  EXPECT_NE(nullptr, enc.get());
  EXPECT_EQ(0u, aes->InvCipher(&none, 0, key.data(), 16, dec.slot()));
  EXPECT_NE(nullptr, dec.get());
}

TEST(Aes128Length, NegativeLengthBehavesAsZero) {
  U8 key(16, 1), data(32, 2);
  Aes128Instance aes;
  // The last value is the smallest 32-bit int, written as a difference because 2147483648 does not
  // fit an int. It cannot be negated without overflow.
  for (int n : {-1, -16, -2147483647 - 1}) {
    SCOPED_TRACE(n);
    // Declared inside the loop so that each length starts from null pointers; otherwise a buffer
    // left by an earlier round could satisfy the checks.
    U8Output enc, dec;
    EXPECT_EQ(0u, aes->Cipher(data.data(), n, key.data(), 16, enc.slot()));
    EXPECT_NE(nullptr, enc.get());
    EXPECT_EQ(0u, aes->InvCipher(data.data(), n, key.data(), 16, dec.slot()));
    EXPECT_NE(nullptr, dec.get());
  }
}

// In ECB each block is encrypted on its own, so any chaining or position dependence would make the
// two halves differ.
TEST(Aes128Blocks, EqualInputBlocksGiveEqualOutputBlocks) {
  std::mt19937 rng(3);
  U8 key = RandomBytes(16, rng), block = RandomBytes(16, rng);
  U8 data(block);
  data.insert(data.end(), block.begin(), block.end());
  Aes128Instance aes;
  U8Output enc;
  ASSERT_EQ(32u, aes->Cipher(data.data(), 32, key.data(), 16, enc.slot()));
  EXPECT_EQ(ToHex(enc.get(), 16), ToHex(enc.get() + 16, 16));
}

// Keys are completed with zero bytes or cut to 16 bytes; every pair must encrypt alike.
struct KeyCase {
  const char* name;
  int keyLength;         // bytes handed in
  int equivalentPrefix;  // how many of them make the 16-byte key; the rest is zero
};

// equivalentPrefix is used as a copy count, so it may exceed neither 16 nor the bytes generated
// for the key, and it has to be 0 for a negative length.
const KeyCase kKeyCases[] = {
    {"FiveBytes", 5, 5},        {"OneByte", 1, 1},    {"FifteenBytes", 15, 15},  {"TwentyBytes", 20, 16},
    {"ThirtyTwoBytes", 32, 16}, {"ZeroLength", 0, 0}, {"NegativeLength", -5, 0},
};

class Aes128Key : public ::testing::TestWithParam<KeyCase> {};

// Builds by hand the 16-byte key that the given one should amount to, and expects the same output
// from both. For FiveBytes that is the 5 bytes and 11 zeros; for TwentyBytes it is the first 16
// bytes, with the last 4 ignored.
TEST_P(Aes128Key, KeyIsCompletedOrCutToSixteenBytes) {
  const KeyCase& c = GetParam();
  std::mt19937 rng(11);
  U8 data = RandomBytes(40, rng);
  // Zero and negative lengths still get one byte, so the key pointer is valid and only the length
  // says there is no key.
  U8 given = RandomBytes(c.keyLength > 0 ? static_cast<std::size_t>(c.keyLength) : 1, rng);
  U8 equivalent(16, 0);
  std::memcpy(equivalent.data(), given.data(), static_cast<std::size_t>(c.equivalentPrefix));

  Aes128Instance aes;
  U8Output a, b, ia, ib;
  ASSERT_EQ(48u, aes->Cipher(data.data(), 40, given.data(), c.keyLength, a.slot()));
  ASSERT_EQ(48u, aes->Cipher(data.data(), 40, equivalent.data(), 16, b.slot()));
  EXPECT_EQ(ToHex(b.get(), 48), ToHex(a.get(), 48));
  // The check above shows only that both keys act alike; Crypto++ confirms that they act as the
  // expected key.
  EXPECT_EQ(ToHex(CryptoppEcb(equivalent, ZeroCompleted(data), true)), ToHex(a.get(), 48));

  // The 40 random bytes serve as ciphertext and are completed to 48 here as well. Meaningless
  // plaintext does no harm, because only the two keys are compared.
  ASSERT_EQ(48u, aes->InvCipher(data.data(), 40, given.data(), c.keyLength, ia.slot()));
  ASSERT_EQ(48u, aes->InvCipher(data.data(), 40, equivalent.data(), 16, ib.slot()));
  EXPECT_EQ(ToHex(ib.get(), 48), ToHex(ia.get(), 48));
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which binds new entries in kKeyCases.
INSTANTIATE_TEST_SUITE_P(Aes128, Aes128Key, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Aes128Key, OverloadsWithoutKeyUseTheDefaultAesKey) {
  std::mt19937 rng(5);
  U8 data = RandomBytes(37, rng);
  // The setting is read from the test's own build, so the library must have been built with the
  // same default key for this to pass.
  U8 key(zel::settings::kDefaultAesKey, zel::settings::kDefaultAesKey + 16);
  Aes128Instance aes;
  U8Output keyless, keyed, invKeyless, invKeyed;
  ASSERT_EQ(48u, aes->Cipher(data.data(), 37, keyless.slot()));
  ASSERT_EQ(48u, aes->Cipher(data.data(), 37, key.data(), 16, keyed.slot()));
  EXPECT_EQ(ToHex(keyed.get(), 48), ToHex(keyless.get(), 48));
  ASSERT_EQ(48u, aes->InvCipher(data.data(), 37, invKeyless.slot()));
  ASSERT_EQ(48u, aes->InvCipher(data.data(), 37, key.data(), 16, invKeyed.slot()));
  EXPECT_EQ(ToHex(invKeyed.get(), 48), ToHex(invKeyless.get(), 48));
}

// Random buffers and keys against Crypto++'s AES, both directions.
TEST(Aes128Differential, MatchesCryptoppEcbOnRandomBuffers) {
  std::mt19937 rng(2024);
  Aes128Instance aes;
  for (int round = 0; round < 40; ++round) {
    // 1 to 70 whole blocks, 16 to 1120 bytes, so zero completion plays no part here.
    const std::size_t blocks = 1 + rng() % 70;
    U8 key = RandomBytes(16, rng), data = RandomBytes(16 * blocks, rng);
    const int n = static_cast<int>(data.size());
    U8Output enc, dec;
    ASSERT_EQ(data.size(), aes->Cipher(data.data(), n, key.data(), 16, enc.slot()));
    EXPECT_EQ(ToHex(CryptoppEcb(key, data, true)), ToHex(enc.get(), data.size())) << blocks << " blocks";
    // Decrypts the random data rather than `enc`, which tests this direction independently of
    // Cipher.
    ASSERT_EQ(data.size(), aes->InvCipher(data.data(), n, key.data(), 16, dec.slot()));
    EXPECT_EQ(ToHex(CryptoppEcb(key, data, false)), ToHex(dec.get(), data.size())) << blocks << " blocks";
  }
}

// The input is only read.
TEST(Aes128Blocks, InputIsLeftUnchanged) {
  std::mt19937 rng(9);
  // 100 is not a multiple of 16, so the last block needs 12 zero bytes, which must not be written
  // into the caller's buffer.
  U8 key = RandomBytes(16, rng), data = RandomBytes(100, rng);
  const U8 copy = data;
  Aes128Instance aes;
  U8Output enc, dec;
  (void)aes->Cipher(data.data(), 100, key.data(), 16, enc.slot());
  (void)aes->InvCipher(data.data(), 100, key.data(), 16, dec.slot());
  EXPECT_EQ(copy, data);
}

// Each call releases the buffer the pointer holds before storing the new one: under
// AddressSanitizer a missing release shows as a leak, a double one as a double free.
TEST(Aes128Ownership, RepeatedCallsOnOneOutputPointerReleaseTheEarlierBuffer) {
  std::mt19937 rng(13);
  U8 key = RandomBytes(16, rng), data = RandomBytes(64, rng);
  Aes128Instance aes;
  // Has to start as null, because the first call would otherwise release whatever address it held.
  unsigned char* out = nullptr;
  ASSERT_EQ(64u, aes->Cipher(data.data(), 64, key.data(), 16, &out));
  // Copied out because the next call on `out` releases this buffer, and InvCipher needs the
  // ciphertext after that.
  U8 first(out, out + 64);
  // The outputs run through 64, 16, 64, 0 and 32 bytes, so a buffer is replaced by smaller, larger
  // and empty ones.
  ASSERT_EQ(16u, aes->Cipher(data.data(), 5, key.data(), 16, &out));
  ASSERT_EQ(64u, aes->InvCipher(first.data(), 64, key.data(), 16, &out));
  EXPECT_EQ(ToHex(data), ToHex(out, 64));
  ASSERT_EQ(0u, aes->Cipher(data.data(), 0, key.data(), 16, &out));
  ASSERT_EQ(32u, aes->Cipher(data.data(), 17, key.data(), 16, &out));
  // The last buffer belongs to the caller, and as an array it needs delete[].
  delete[] out;
}

// Uses a raw pointer so that the value FreeInstance leaves behind can be examined and passed in
// again.
TEST(Aes128Ownership, FreeInstanceClearsThePointerAndASecondCallDoesNothing) {
  CZelAES128* aes = CZelAES128::CreateInstance();
  ASSERT_NE(nullptr, aes);
  CZelAES128::FreeInstance(&aes);
  EXPECT_EQ(nullptr, aes);
  CZelAES128::FreeInstance(&aes);
  EXPECT_EQ(nullptr, aes);
}

TEST(Aes128Ownership, FreeInstanceWithANullAddressDoesNothing) { CZelAES128::FreeInstance(nullptr); }

TEST(Aes128Ownership, InstancesAreIndependent) {
  std::mt19937 rng(17);
  U8 key1 = RandomBytes(16, rng), key2 = RandomBytes(16, rng), data = RandomBytes(48, rng);
  Aes128Instance a, b;
  U8Output a1, b1, a2;
  ASSERT_EQ(48u, a->Cipher(data.data(), 48, key1.data(), 16, a1.slot()));
  ASSERT_EQ(48u, b->Cipher(data.data(), 48, key2.data(), 16, b1.slot()));
  // Repeats the first call after b has worked with another key; key state shared between instances
  // would change this result.
  ASSERT_EQ(48u, a->Cipher(data.data(), 48, key1.data(), 16, a2.slot()));
  EXPECT_EQ(ToHex(a1.get(), 48), ToHex(a2.get(), 48)) << "no call depends on an earlier one";
  EXPECT_NE(ToHex(a1.get(), 48), ToHex(b1.get(), 48));
}

// a has already been used when it is assigned, so state left by a call is copied too. Both owners
// free their instance at the end, so the two must not share storage that each would release.
TEST(Aes128Copy, AssignedInstanceCiphersAlike) {
  std::mt19937 rng(19);
  U8 key = RandomBytes(16, rng), data = RandomBytes(33, rng);
  Aes128Instance a, b;
  U8Output before, after;
  ASSERT_EQ(48u, a->Cipher(data.data(), 33, key.data(), 16, before.slot()));
  CZelAES128& result = (*b = *a);
  EXPECT_EQ(b.get(), &result);
  ASSERT_EQ(48u, b->Cipher(data.data(), 33, key.data(), 16, after.slot()));
  EXPECT_EQ(ToHex(before.get(), 48), ToHex(after.get(), 48));
}

}  // namespace
}  // namespace zeltest
