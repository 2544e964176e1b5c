// White-box: the portable and the accelerated transforms of the own MD5, SHA-1 and CRC-16,
// against each other and against Crypto++ or a bitwise CRC, at many lengths and offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Feeds seeded Pattern buffers to the project's digest routines and compares the results with an
// independent computation of the same value. SHA-1 and MD5 results are compared as hex text with
// Crypto++'s, CRC-16 results as register values with BitwiseCrc. The entry points take a Path and
// run on any machine, while transforms called directly or by Crc16Path need their CPU feature
// checked first. The fixture does that check in SetUp for every by-name CRC test. Crypto++ keeps
// MD5 in its Weak namespace, and its md5.h expects this macro to be defined before the include.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>
#include <cryptopp/sha.h>

#include "digest/Crc16.h"
#include "digest/Md5.h"
#include "digest/Sha1.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

using zel::digest::Path;

// The unsigned view matters to the CRC: a byte such as 0xFF must enter the register as 255, not
// sign-extended as -1.
const unsigned char* AsBytes(const Bytes& b) { return reinterpret_cast<const unsigned char*>(b.data()); }

template <typename Hash>
std::string Reference(const unsigned char* data, std::size_t length) {
  unsigned char digest[Hash::DIGESTSIZE];
  Hash().CalculateDigest(digest, data, length);
  return ToHex(reinterpret_cast<const char*>(digest), sizeof digest);
}

// kPortable pins the plain transform, while kBest leaves the choice to the library, so the same
// assertion holds on a CPU with or without SHA extensions.
std::string OwnSha1(const unsigned char* data, std::size_t length, Path path) {
  unsigned char digest[zel::digest::kSha1DigestSize];
  zel::digest::Sha1(data, length, digest, path);
  return ToHex(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string OwnMd5(const unsigned char* data, std::size_t length) {
  unsigned char digest[zel::digest::kMd5DigestSize];
  zel::digest::Md5(data, length, digest);
  return ToHex(reinterpret_cast<const char*>(digest), sizeof digest);
}

// Lengths 0..300 each, plus a few large ones that cross many blocks.
std::vector<std::size_t> SweepLengths() {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  // The padding of both hashes takes at least 9 bytes, so 55 message bytes still fit one 64-byte
  // block and 56 need a second; the dense range crosses that edge several times. Of the large
  // lengths, 65536 ends on a block boundary, 4095 and 65599 leave 63 bytes over, and 1048613
  // leaves 37.
  for (std::size_t n : {4095u, 65536u, 65599u, 1048576u + 37u}) lengths.push_back(n);
  return lengths;
}

TEST(Sha1Paths, BothAgreeWithCryptoppAtEveryLength) {
  const bool accelerated = zel::digest::Sha1Accelerated();
  // A note instead of a skip, because both comparisons below are still valid without the
  // extensions.
  if (!accelerated) std::printf("note: no SHA extensions here; only the portable path runs\n");
  for (std::size_t length : SweepLengths()) {
    SCOPED_TRACE(length);
    const Bytes message = Pattern(length, static_cast<unsigned>(length));
    const std::string expected = Reference<CryptoPP::SHA1>(AsBytes(message), length);
    EXPECT_EQ(expected, OwnSha1(AsBytes(message), length, Path::kPortable));
    EXPECT_EQ(expected, OwnSha1(AsBytes(message), length, Path::kBest));
  }
}

TEST(Sha1Paths, BlockTransformsAgreeOnUnalignedRandomBlocks) {
  // This test calls the SHA-NI transform directly, with no dispatch in between, so it must not go
  // on where the instructions are absent.
  if (!zel::digest::Sha1Accelerated()) GTEST_SKIP() << "no SHA extensions on this CPU";
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    // One to nine blocks at an offset of 0 to 15. The fixed seed makes every run draw the same
    // sequence, so a reported round can be reproduced.
    const std::size_t blocks = 1 + rng() % 9, offset = rng() % 16;
    const Bytes buffer = Pattern(offset + 64 * blocks, static_cast<unsigned>(round));
    std::uint32_t portable[5], accelerated[5];
    // Both transforms update the state in place, so each gets its own copy of the same start.
    // Random words stand for any chaining value, not just SHA-1's initial one.
    for (int i = 0; i < 5; ++i) portable[i] = accelerated[i] = static_cast<std::uint32_t>(rng());
    zel::digest::Sha1BlocksPortable(portable, AsBytes(buffer) + offset, blocks);
    zel::digest::Sha1BlocksShaNi(accelerated, AsBytes(buffer) + offset, blocks);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(portable[i], accelerated[i]) << "word " << i << ", round " << round;
  }
}

TEST(Md5, AgreesWithCryptoppAtEveryLength) {
  for (std::size_t length : SweepLengths()) {
    SCOPED_TRACE(length);
    const Bytes message = Pattern(length, static_cast<unsigned>(length) + 1);
    EXPECT_EQ(Reference<CryptoPP::Weak1::MD5>(AsBytes(message), length), OwnMd5(AsBytes(message), length));
  }
}

TEST(Md5, UnalignedStartsAgreeWithCryptopp) {
  // The spare 64 bytes cover the largest offset: 15 + 4096 = 4111 of 4160 bytes.
  const Bytes buffer = Pattern(4096 + 64, 11);
  for (std::size_t offset = 1; offset < 16; ++offset) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(Reference<CryptoPP::Weak1::MD5>(AsBytes(buffer) + offset, 4096), OwnMd5(AsBytes(buffer) + offset, 4096));
    EXPECT_EQ(Reference<CryptoPP::SHA1>(AsBytes(buffer) + offset, 4096),
              OwnSha1(AsBytes(buffer) + offset, 4096, Path::kBest));
  }
}

// ----------------------------------------------------------------------------------------

std::uint16_t BitwiseCrc(std::uint16_t crc, const unsigned char* p, std::size_t n) {
  // The CRC by definition, highest bit first, with no reflection and no final XOR. From register
  // 0, the byte 0x01 gives 0x0100; seven shifts make it 0x8000, and the eighth pushes the top bit
  // out and XORs in the polynomial, leaving 0x1021.
  std::uint32_t r = crc;
  for (std::size_t i = 0; i < n; ++i) {
    r ^= static_cast<std::uint32_t>(p[i]) << 8;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x8000) ? ((r << 1) ^ 0x1021) & 0xFFFF : (r << 1) & 0xFFFF;
  }
  return static_cast<std::uint16_t>(r);
}

TEST(Crc16Paths, FoldMultipliersAreRemaindersOfPowersOfX) {
  // Powers up to 15 fit the 16-bit register unreduced; x^16 is the first to be reduced, to the low
  // bits of the polynomial.
  EXPECT_EQ(1u, zel::digest::XPowModPoly(0));
  EXPECT_EQ(0x8000u, zel::digest::XPowModPoly(15));
  EXPECT_EQ(0x1021u, zel::digest::XPowModPoly(16));
  // x^k mod P is the register after a single 1 bit followed by k - 16 zero bits.
  for (unsigned k : {64u, 128u, 192u, 1024u, 1088u}) {
    // The CRC multiplies the message by x^16, so the message itself must be x^(k - 16). For k = 64
    // that is 7 bytes: 0x01, then 48 zero bits. Each k here leaves k - 16 a multiple of 8, which
    // whole bytes require.
    std::vector<unsigned char> message((k - 16) / 8 + 1, 0);
    message[0] = 0x01;  // lowest bit of the first byte: k - 16 bits follow it
    EXPECT_EQ(BitwiseCrc(0, message.data(), message.size()), zel::digest::XPowModPoly(k)) << k;
  }
}

TEST(Crc16Paths, BothAgreeWithTheBitwiseLoopAtEveryLengthAndOffset) {
  if (!zel::digest::Crc16Accelerated()) std::printf("note: no PCLMULQDQ here; only the portable path runs\n");
  for (std::size_t length : SweepLengths()) {
    for (std::size_t offset : {0u, 1u, 7u}) {
      SCOPED_TRACE(std::to_string(length) + " at +" + std::to_string(offset));
      const Bytes buffer = Pattern(offset + length, static_cast<unsigned>(length));
      const unsigned char* p = AsBytes(buffer) + offset;
      const std::uint16_t expected = BitwiseCrc(0, p, length);
      EXPECT_EQ(expected, zel::digest::Crc16(0, p, length, Path::kPortable));
      EXPECT_EQ(expected, zel::digest::Crc16(0, p, length, Path::kBest));
    }
  }
}

TEST(Crc16Paths, ContinueFromAnyRegisterValue) {
  std::mt19937 rng(3);
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 699; an empty input must hand the register back unchanged.
    const std::size_t length = rng() % 700;
    const auto crc = static_cast<std::uint16_t>(rng());
    const Bytes buffer = Pattern(length, static_cast<unsigned>(round));
    const std::uint16_t expected = BitwiseCrc(crc, AsBytes(buffer), length);
    EXPECT_EQ(expected, zel::digest::Crc16Portable(crc, AsBytes(buffer), length)) << length;
    if (zel::digest::Crc16Accelerated()) {
      EXPECT_EQ(expected, zel::digest::Crc16Clmul(crc, AsBytes(buffer), length)) << length;
    }
  }
}

TEST(Crc16Paths, HighBytesAndAllOnes) {
  const Bytes ones(1000, static_cast<char>(0xFF));
  for (std::size_t length : {1u, 16u, 127u, 128u, 129u, 1000u}) {
    const std::uint16_t expected = BitwiseCrc(0, AsBytes(ones), length);
    EXPECT_EQ(expected, zel::digest::Crc16(0, AsBytes(ones), length, Path::kPortable)) << length;
    EXPECT_EQ(expected, zel::digest::Crc16(0, AsBytes(ones), length, Path::kBest)) << length;
  }
}

// ---- every CRC-16 path by name --------------------------------------------------------

using zel::digest::Crc16Path;

class Crc16EachPath : public ::testing::TestWithParam<Crc16Path> {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so Run is not reached for an
    // unsupported path.
    if (!zel::digest::Crc16PathSupported(GetParam()))
      GTEST_SKIP() << zel::digest::Crc16PathName(GetParam()) << " skipped: this CPU or build lacks its features";
  }
  std::uint16_t Run(std::uint16_t crc, const unsigned char* p, std::size_t n) const {
    return zel::digest::Crc16On(GetParam(), crc, p, n);
  }
};

// 0 to 300, then both sides of every register width, loop step and fold group.
std::vector<std::size_t> PathLengths() {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (std::size_t width : {320u, 384u, 448u, 512u, 768u, 1024u, 2048u, 4096u})
    for (std::size_t delta = 0; delta <= 33; ++delta) {
      // The smallest width is 320, so the subtraction cannot wrap below zero. A delta of 0 adds
      // the width twice, which only repeats a check.
      lengths.push_back(width - delta);
      lengths.push_back(width + delta);
    }
  return lengths;
}

TEST_P(Crc16EachPath, MatchesPortableAtEveryLengthOffsetAndRegister) {
  std::mt19937 rng(17);
  for (std::size_t length : PathLengths()) {
    for (std::size_t offset : {0u, 1u, 7u, 15u, 33u}) {
      // Exactly offset + length bytes, so that a read past the end shows up under ASan.
      const Bytes buffer = Pattern(offset + length, static_cast<unsigned>(length * 7 + offset));
      const unsigned char* p = AsBytes(buffer) + offset;
      for (std::uint16_t crc : {std::uint16_t{0}, std::uint16_t{0xFFFF}, static_cast<std::uint16_t>(rng())}) {
        // The portable routine serves as reference here because it is itself held to the bitwise
        // loop in ContinueFromAnyRegisterValue.
        ASSERT_EQ(zel::digest::Crc16Portable(crc, p, length), Run(crc, p, length))
            << length << " bytes at +" << offset << ", register " << crc;
      }
    }
  }
}

TEST_P(Crc16EachPath, AgreesWithTheBitwiseLoopOnLargeInputs) {
  for (std::size_t length : {65536u, 65599u, 1048576u + 37u, (16u << 20) + 3u}) {
    // One extra byte lets the input start at offset 1 and still end exactly at the end of the
    // buffer.
    const Bytes buffer = Pattern(length + 1, static_cast<unsigned>(length));
    const unsigned char* p = AsBytes(buffer) + 1;
    EXPECT_EQ(BitwiseCrc(0x1D0F, p, length), Run(0x1D0F, p, length)) << length;
  }
}

TEST_P(Crc16EachPath, PiecesContinueTheRunningValue) {
  const Bytes buffer = Pattern(1000, 5);
  const unsigned char* p = AsBytes(buffer);
  const std::uint16_t whole = BitwiseCrc(0, p, buffer.size());
  // The cuts at 0 and 1000 make one piece empty, which must leave the running value as it is.
  for (std::size_t cut = 0; cut <= buffer.size(); ++cut) {
    ASSERT_EQ(whole, Run(Run(0, p, cut), p + cut, buffer.size() - cut)) << "cut at " << cut;
  }
  // Three uneven pieces, each shorter than a register.
  for (std::size_t a = 0; a <= 70; ++a)
    for (std::size_t b = a; b <= a + 70; b += 3)
      ASSERT_EQ(BitwiseCrc(0, p, 300), Run(Run(Run(0, p, a), p + a, b - a), p + b, 300 - b)) << a << ", " << b;
}

TEST_P(Crc16EachPath, AllOnesAndAllZeros) {
  const Bytes ones(5000, static_cast<char>(0xFF)), zeros(5000, 0);
  for (std::size_t length : {1u, 2u, 15u, 16u, 17u, 63u, 64u, 255u, 256u, 257u, 5000u}) {
    EXPECT_EQ(BitwiseCrc(0, AsBytes(ones), length), Run(0, AsBytes(ones), length)) << length;
    // Zero bytes keep a zero register at zero for any length, which would hide a miscounted
    // length; a nonzero start makes the result depend on how many bytes were processed.
    EXPECT_EQ(BitwiseCrc(0xABCD, AsBytes(zeros), length), Run(0xABCD, AsBytes(zeros), length)) << length;
  }
}

INSTANTIATE_TEST_SUITE_P(Crc16, Crc16EachPath, ::testing::ValuesIn(zel::digest::kCrc16Paths),
                         [](const ::testing::TestParamInfo<Crc16Path>& info) {
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names, so hyphens are replaced. The names must stay distinct after
                           // that.
                           std::string name = zel::digest::Crc16PathName(info.param);
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

TEST(Crc16Paths, BestIsASupportedPathAndIsWhatTheEntryPointRuns) {
  const Bytes buffer = Pattern(4099, 9);
  const Crc16Path best = zel::digest::Crc16BestPath();
  // Checked first, since the loop below runs this path by name.
  ASSERT_TRUE(zel::digest::Crc16PathSupported(best)) << zel::digest::Crc16PathName(best);
  std::printf("note: CRC-16 runs %s here\n", zel::digest::Crc16PathName(best));
  for (std::size_t length : {0u, 1u, 2u, 15u, 16u, 64u, 100u, 256u, 4099u}) {
    EXPECT_EQ(zel::digest::Crc16On(best, 0x4321, AsBytes(buffer), length),
              zel::digest::Crc16(0x4321, AsBytes(buffer), length, Path::kBest))
        << length;
  }
}

}  // namespace
}  // namespace zeltest
