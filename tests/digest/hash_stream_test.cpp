// CZelHashStream and CZelCRC::UpdateCRC16: every split of a message gives the one-shot
// digest or CRC, against Crypto++ and a bitwise CRC as independent references.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

// Has to stand before md5.h is included: without it that header warns at compile time that MD5 is
// a weak algorithm.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>
#include <cryptopp/sha.h>

#include <zelencrypt/CZelCRC.h>
#include <zelencrypt/CZelHashEncrypt.h>
#include <zelencrypt/CZelHashStream.h>

#include "digest/CrcVectors.h"
#include "digest/DigestVectors.h"
#include "digest/StreamSplits.h"
#include "support/Families.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

// The catalogue's definition of CRC-16/XMODEM, eight shift steps per byte, continuing from `crc`.
unsigned short BitwiseCrc(unsigned short crc, const char* p, std::size_t n) {
  // Wider than the 16-bit register, so the bit shifted out at the top has somewhere to go before
  // the mask drops it. With n == 0 the loop is skipped and `crc` comes back unchanged, which the
  // empty pieces rely on.
  unsigned r = crc;
  for (std::size_t i = 0; i < n; ++i) {
    // The inner cast keeps a byte of 0x80 or more from being sign-extended, which would set bits
    // above the register.
    r ^= static_cast<unsigned>(static_cast<unsigned char>(p[i])) << 8;
    // The top bit is tested before the shift. A single byte 0x01 from register 0 starts as 0x0100,
    // reaches 0x8000 after seven plain shifts, and the eighth step gives (0x10000 ^ 0x1021) &
    // 0xFFFF = 0x1021.
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x8000) ? ((r << 1) ^ 0x1021) & 0xFFFF : (r << 1) & 0xFFFF;
  }
  return static_cast<unsigned short>(r);
}

// Owns an instance for the length of a test.
struct StreamDeleter {
  // FreeInstance takes the address of a pointer, so it is given the by-value parameter here.
  // unique_ptr does not call its deleter for null.
  void operator()(CZelHashStream* s) const { CZelHashStream::FreeInstance(&s); }
};
using Stream = std::unique_ptr<CZelHashStream, StreamDeleter>;

Stream Create(HashAlgorithm algorithm) {
  Stream s(CZelHashStream::CreateInstance(algorithm));
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in a
  // function that returns a Stream.
  EXPECT_NE(nullptr, s);
  return s;
}

// A digest kind and Crypto++'s digest of the same kind, the independent reference.
struct Algorithm {
  const DigestKind* kind;
  std::string (*reference)(const Bytes&);
};

template <typename Hash>
std::string Reference(const Bytes& message) {
  unsigned char digest[Hash::DIGESTSIZE];
  // A new Hash object for each call, so no state passes from one message to the next.
  Hash().CalculateDigest(digest, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  return ToHex(reinterpret_cast<const char*>(digest), sizeof digest);
}

const Algorithm kAlgorithms[] = {{&kMd5, &Reference<CryptoPP::Weak1::MD5>}, {&kSha1, &Reference<CryptoPP::SHA1>}};

std::string Digest(CZelHashStream& s) {
  // Room for the longer of the two digests, SHA-1's 20 bytes; MD5 fills 16. Final's return value
  // decides how much is turned into text. The call also ends the message, so the stream's total
  // length has to be read before it.
  unsigned char digest[20];
  const unsigned int n = s.Final(digest);
  return ToHex(reinterpret_cast<const char*>(digest), n);
}

std::string OneShot(const Algorithm& a, const Bytes& message) {
  unsigned char* digest = nullptr;
  const unsigned int n = a.kind->bytes(reinterpret_cast<const unsigned char*>(message.data()),
                                       static_cast<unsigned>(message.size()), &digest);
  // The one-shot call hands back its digest through the pointer, and the caller releases it as an
  // array. The owner lives until the return expression has been evaluated, so ToHex still reads
  // live memory.
  const std::unique_ptr<unsigned char[]> owner(digest);
  return ToHex(reinterpret_cast<const char*>(digest), n);
}

class HashStreamSplits : public ::testing::TestWithParam<Split> {};

// One instance serves every length: each Final must leave it ready for the next message.
TEST_P(HashStreamSplits, EqualsTheOneShotDigestAndCryptopp) {
  const Split& split = GetParam();
  for (const Algorithm& a : kAlgorithms) {
    SCOPED_TRACE(a.kind->label);
    const Stream s = Create(a.kind->algorithm);
    ASSERT_NE(nullptr, s);
    for (std::size_t length : StreamLengths()) {
      SCOPED_TRACE(length);
      const Bytes message = Pattern(length, static_cast<unsigned>(length) + 3);
      FeedPieces(split, message, [&](const char* p, std::size_t n) { s->Update(p, n); });
      // Checked before Digest, since Final sets the count back to 0. As an ASSERT it ends the test
      // at the first length that disagrees.
      ASSERT_EQ(length, s->GetTotalLength());
      const std::string digest = Digest(*s);
      // The reference shows that the digest is right; the one-shot comparison below shows that
      // both interfaces of the library agree, and tells which of them is off when only one check
      // fails.
      EXPECT_EQ(a.reference(message), digest);
      EXPECT_EQ(OneShot(a, message), digest);
    }
  }
}

// Each piece continues from the previous result; the CRC over the whole is the same.
TEST_P(HashStreamSplits, CrcChainEqualsCalcCrc16AndTheBitwiseLoop) {
  const Split& split = GetParam();
  for (std::size_t length : StreamLengths()) {
    SCOPED_TRACE(length);
    const Bytes message = Pattern(length, static_cast<unsigned>(length) + 5);
    unsigned short crc = 0, bitwise = 0;
    FeedPieces(split, message, [&](const char* p, std::size_t n) {
      crc = CZelCRC::UpdateCRC16(crc, p, n);
      // The running value after each piece is already the CRC of everything so far.
      bitwise = BitwiseCrc(bitwise, p, n);
      // ASSERT leaves only the lambda, not the test, so FeedPieces goes on with the remaining
      // pieces after a failure.
      ASSERT_EQ(bitwise, crc);
    });
    EXPECT_EQ(BitwiseCrc(0, message.data(), length), crc);
    EXPECT_EQ(CZelCRC::CalcCRC16(message.data(), 0, static_cast<unsigned>(length)), crc);
  }
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// a new entry in kSplits needs such a name.
INSTANTIATE_TEST_SUITE_P(Table, HashStreamSplits, ::testing::ValuesIn(kSplits),
                         [](const auto& info) { return std::string(info.param.name); });

// Published answers, whole and in single bytes.
TEST(HashStream, PublishedVectorsInAnySplit) {
  for (const char* file : kPublishedDigestFiles) {
    ForEachVector(file, [](Case& v) {
      const Bytes message = MessageOf(v);
      const std::string expected = Upper(v.Get("MD"));
      const HashAlgorithm id = IsMd5(v) ? HASH_MD5 : HASH_SHA1;
      // Chosen by position, so reordering kSplits changes what runs here: Whole, SingleBytes and
      // AcrossBlockEdges, whose first pieces end at 63, 65 and 130, around the multiples of 64.
      for (const Split* split : {&kSplits[0], &kSplits[1], &kSplits[5]}) {
        const Stream s = Create(id);
        FeedPieces(*split, message, [&](const char* p, std::size_t n) { s->Update(p, n); });
        EXPECT_EQ(expected, s->FinalHex()) << split->name;
      }
    });
  }
}

// A million "a" in pieces of 1000 and of 999: many full blocks straight from the caller,
// with the buffered part at every offset.
TEST(HashStream, MillionAInPieces) {
  ForEachVector(kMillionA, [](Case& v) {
    const Bytes message = RepeatedMessageOf(v);
    const std::string md5Expected = Upper(v.Get("MD5")), sha1Expected = Upper(v.Get("SHA1"));
    // 1000 leaves 40 modulo 64, so the buffered part only takes multiples of 8 (40, 16, 56, 32,
    // and so on). 999 leaves 39, which is odd, so 64 pieces in a row pass through all 64 offsets.
    for (std::size_t size : {1000u, 999u}) {
      const Stream md5 = Create(HASH_MD5), sha1 = Create(HASH_SHA1);
      for (std::size_t fed = 0; fed < message.size(); fed += size) {
        // The last piece is cut to what remains: 1001 pieces of 999 make 999999 bytes, which
        // leaves one byte for the final update.
        const std::size_t n = std::min(size, message.size() - fed);
        md5->Update(message.data() + fed, n);
        sha1->Update(message.data() + fed, n);
      }
      EXPECT_EQ(md5Expected, md5->FinalHex()) << size;
      EXPECT_EQ(sha1Expected, sha1->FinalHex()) << size;
    }
  });
}

TEST(HashStream, FinalStartsANewMessage) {
  const Bytes first = Pattern(100, 1), second = Pattern(77, 2);
  for (const Algorithm& a : kAlgorithms) {
    SCOPED_TRACE(a.kind->label);
    const Stream s = Create(a.kind->algorithm);
    s->Update(first.data(), first.size());
    EXPECT_EQ(a.reference(first), Digest(*s));
    EXPECT_EQ(0u, s->GetTotalLength());
    // The 77 bytes go in as 30 and 47: the second piece completes the 64-byte block with 34 bytes
    // and leaves 13 over, so anything left from the first message would change the digest.
    s->Update(second.data(), 30);
    s->Update(second.data() + 30, second.size() - 30);
    EXPECT_EQ(a.reference(second), Digest(*s));
    // Final straight after Final: the empty message.
    EXPECT_EQ(a.reference(Bytes()), Digest(*s));
    // FinalHex resets as well.
    s->Update(first.data(), first.size());
    EXPECT_EQ(Upper(a.reference(first)), s->FinalHex());
    // The comma operator runs Update to its end before FinalHex and yields the text of the latter.
    EXPECT_EQ(Upper(a.reference(second)), (s->Update(second.data(), second.size()), s->FinalHex()));
  }
}

TEST(HashStream, InitDiscardsWhatWasFed) {
  const Bytes junk = Pattern(150, 3), message = Pattern(70, 4);
  for (const Algorithm& a : kAlgorithms) {
    SCOPED_TRACE(a.kind->label);
    const Stream s = Create(a.kind->algorithm);
    // Init is called from each kind of state: nothing fed, a partial block of 1 or 63 bytes,
    // exactly one block, and two blocks with 22 bytes over.
    for (std::size_t n : {0u, 1u, 63u, 64u, 150u}) {
      s->Update(junk.data(), n);
      s->Init();
      EXPECT_EQ(0u, s->GetTotalLength());
      s->Update(message.data(), message.size());
      EXPECT_EQ(a.reference(message), Digest(*s)) << n;
    }
  }
}

TEST(HashStream, FinalHexIsTheOneShotText) {
  for (const Algorithm& a : kAlgorithms) {
    SCOPED_TRACE(a.kind->label);
    const Stream s = Create(a.kind->algorithm);
    // 55 and 56 lie on either side of the padding edge: the 0x80 byte and the 8-byte length fit
    // after 55 bytes (55 + 1 + 8 = 64), while 56 needs a second block. Length 0 makes both updates
    // empty, and length 1 makes the first one empty.
    for (unsigned int length : {0u, 1u, 55u, 56u, 64u, 100u, 1000u}) {
      const Bytes message = Pattern(length, length + 9);
      s->Update(message.data(), length / 2);
      s->Update(message.data() + length / 2, length - length / 2);
      const std::string text = s->FinalHex();
      EXPECT_EQ(a.kind->hex(message.data(), length), text) << length;
      EXPECT_EQ(2 * a.kind->size, text.size());
      EXPECT_EQ(std::string::npos, text.find_first_not_of("0123456789ABCDEF")) << text;
    }
  }
}

TEST(HashStream, FinalWritesExactlyTheDigestSize) {
  for (const Algorithm& a : kAlgorithms) {
    SCOPED_TRACE(a.kind->label);
    const Stream s = Create(a.kind->algorithm);
    EXPECT_EQ(a.kind->algorithm, s->GetAlgorithm());
    EXPECT_EQ(a.kind->size, s->GetDigestSize());
    // Longer than either digest, so at least 12 filler bytes follow it and a write past the digest
    // size shows up in the loop below.
    unsigned char out[32];
    std::memset(out, 0xA5, sizeof out);
    s->Update("abc", 3);
    EXPECT_EQ(a.kind->size, s->Final(out));
    for (std::size_t i = a.kind->size; i < sizeof out; ++i) EXPECT_EQ(0xA5, out[i]) << i;
    EXPECT_EQ(a.reference(Bytes{'a', 'b', 'c'}), ToHex(reinterpret_cast<const char*>(out), a.kind->size));
  }
}

TEST(HashStream, TotalLengthCountsEveryUpdate) {
  const Bytes data = Pattern(300, 6);
  const Stream s = Create(HASH_SHA1);
  EXPECT_EQ(0u, s->GetTotalLength());
  unsigned long long total = 0;
  // The running totals are 0, 1, 63, 64, 128, 128, 258 and 300, which stop just before a block
  // edge, on it and beyond it. Each update reads from the start of `data` again, since only the
  // count matters here.
  for (std::size_t n : {0u, 1u, 62u, 1u, 64u, 0u, 130u, 42u}) {
    s->Update(n == 0 ? nullptr : data.data(), n);
    total += n;
    EXPECT_EQ(total, s->GetTotalLength());
  }
}

TEST(HashStream, EmptyUpdatesWithNullChangeNothing) {
  const Bytes message = Pattern(90, 8);
  for (const Algorithm& a : kAlgorithms) {
    SCOPED_TRACE(a.kind->label);
    const Stream s = Create(a.kind->algorithm);
    s->Update(nullptr, 0);
    EXPECT_EQ(a.reference(Bytes()), Digest(*s));
    s->Update(message.data(), 40);  // a partial block is buffered
    s->Update(nullptr, 0);
    // The 40 buffered bytes must have survived the empty update: this piece completes their block
    // with 24 bytes and leaves 26.
    s->Update(message.data() + 40, 50);
    s->Update(nullptr, 0);
    EXPECT_EQ(a.reference(message), Digest(*s));
  }
}

TEST(HashStream, UnknownAlgorithmGivesNull) {
  // The negative values catch a check that only tests an upper bound.
  for (int value : {2, 3, -1, 100, INT_MAX, INT_MIN}) {
    CZelHashStream* s = CZelHashStream::CreateInstance(static_cast<HashAlgorithm>(value));
    EXPECT_EQ(nullptr, s) << value;
    // Does nothing when the creation gave null as expected, and releases the instance if it did
    // not.
    CZelHashStream::FreeInstance(&s);
  }
}

TEST(HashStream, FreeInstanceClearsThePointerAndIgnoresNull) {
  CZelHashStream::FreeInstance(nullptr);
  CZelHashStream* s = nullptr;
  CZelHashStream::FreeInstance(&s);
  EXPECT_EQ(nullptr, s);
  s = CZelHashStream::CreateInstance(HASH_MD5);
  ASSERT_NE(nullptr, s);
  s->Update("unfinished", 10);
  CZelHashStream::FreeInstance(&s);
  EXPECT_EQ(nullptr, s);
  // The pointer was cleared by the call before, so a second release finds null instead of freed
  // memory.
  CZelHashStream::FreeInstance(&s);
}

// Instances keep separate messages, even interleaved.
TEST(HashStream, InstancesAreIndependent) {
  const Bytes m1 = Pattern(200, 10), m2 = Pattern(150, 11);
  const Stream a = Create(HASH_SHA1), b = Create(HASH_SHA1);
  // Fifteen rounds use up all of m2 and leave 50 bytes of m1 for the update after the loop. Both
  // streams use the same algorithm, so any state they shared would mix the two messages.
  for (std::size_t i = 0; i < 150; i += 10) {
    a->Update(m1.data() + i, 10);
    b->Update(m2.data() + i, 10);
  }
  a->Update(m1.data() + 150, 50);
  EXPECT_EQ(Reference<CryptoPP::SHA1>(m1), Digest(*a));
  EXPECT_EQ(Reference<CryptoPP::SHA1>(m2), Digest(*b));
}

TEST(UpdateCrc16, EmptyPieceReturnsTheRegisterUnread) {
  for (unsigned short crc : {0x0000, 0x0001, 0x31C3, 0x8000, 0xFFFF})
    EXPECT_EQ(crc, CZelCRC::UpdateCRC16(crc, nullptr, 0));
}

// The catalogue's values in three pieces, the middle one empty (all three for the empty
// message).
TEST(UpdateCrc16, CheckValueInPieces) {
  ForEachVector(kCrcCheck, [](Case& v) {
    const Bytes message = v.GetBytes<char>("MSG");
    // The template argument is spelled out because the int literal and size() have different
    // types. A message shorter than 4 bytes goes wholly into the first piece.
    const std::size_t cut = std::min<std::size_t>(4, message.size());
    unsigned short crc = CZelCRC::UpdateCRC16(0, message.data(), cut);
    // Empty but not null, unlike the empty pieces that FeedPieces hands over.
    crc = CZelCRC::UpdateCRC16(crc, "", 0);
    crc = CZelCRC::UpdateCRC16(crc, message.data() + cut, message.size() - cut);
    EXPECT_EQ(CrcOf(v), crc);
  });
}

TEST(UpdateCrc16, ContinuesFromAnyRegisterValue) {
  // The register is the whole state: CRC(A || B) = Update(CRC(A), B) for any A, so a given
  // register value continues exactly like a prefix that produced it.
  const Bytes b = Pattern(100, 12);
  // The step visits the 256 values whose two bytes are equal, 0x0000, 0x0101 up to 0xFFFF, so each
  // byte value occurs in both halves of the register. The counter must be wider than 16 bits: as
  // an unsigned short it would wrap after 0xFFFF and the loop would not end.
  for (unsigned crc = 0; crc <= 0xFFFF; crc += 0x0101) {
    EXPECT_EQ(BitwiseCrc(static_cast<unsigned short>(crc), b.data(), b.size()),
              CZelCRC::UpdateCRC16(static_cast<unsigned short>(crc), b.data(), b.size()))
        << crc;
  }
}

}  // namespace
}  // namespace zeltest
