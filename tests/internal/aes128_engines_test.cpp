// White-box tests of the CZelAES128 engines: the S-box circuit and the bit-plane layout
// of the bitsliced code, and every path (per-block reference, bitsliced, AES-NI) against
// the others and against Crypto++ at every group boundary.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <zelencrypt/CZelAES128.h>

#include "cipher/Aes128Bitsliced.h"
#include "cipher/Aes128Dispatch.h"
#include "cipher/Aes128Ni.h"
#include "cipher/Aes128Support.h"

namespace zeltest {
namespace {

namespace bs = zel::aes128::bitsliced;
using zel::aes128::Engine;

// Restores automatic engine choice when a test ends.
class EngineOverride {
 public:
  explicit EngineOverride(Engine engine) : ok_(zel::aes128::OverrideEngine(engine)) {}
  EngineOverride(const EngineOverride&) = delete;
  EngineOverride& operator=(const EngineOverride&) = delete;
  ~EngineOverride() { zel::aes128::ClearEngineOverride(); }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// The S-box from its definition: inversion in GF(2^8) followed by the affine map.
unsigned char GfMul(unsigned a, unsigned b) {
  unsigned r = 0;
  for (int i = 0; i < 8; ++i) {
    if (b & (1u << i)) r ^= a;
    a = (a << 1) ^ ((a & 0x80) ? 0x11b : 0);
  }
  return static_cast<unsigned char>(r);
}

std::vector<unsigned char> DefinedSBox() {
  std::vector<unsigned char> s(256);
  for (unsigned x = 0; x < 256; ++x) {
    unsigned inv = 0;
    for (unsigned y = 1; y < 256 && x != 0; ++y) {
      if (GfMul(x, y) == 1) inv = y;
    }
    unsigned v = inv;
    for (int k = 1; k <= 4; ++k) v ^= ((inv << k) | (inv >> (8 - k))) & 0xff;
    s[x] = static_cast<unsigned char>(v ^ 0x63);
  }
  return s;
}

// Runs `sub` on all 256 byte values, 64 at a time, through the bit planes.
std::vector<unsigned char> ThroughPlanes(void (*sub)(bs::Planes)) {
  std::vector<unsigned char> out(256);
  for (int part = 0; part < 4; ++part) {
    unsigned char in[64];
    for (int i = 0; i < 64; ++i) in[i] = static_cast<unsigned char>(64 * part + i);
    bs::Planes q;
    bs::Pack(in, q);
    sub(q);
    bs::Unpack(q, out.data() + 64 * part);
  }
  return out;
}

TEST(Aes128Bitsliced, SBoxCircuitMatchesTheDefinitionForAllBytes) {
  const std::vector<unsigned char> expected = DefinedSBox();
  const std::vector<unsigned char> got = ThroughPlanes(bs::SubBytes);
  for (int x = 0; x < 256; ++x) EXPECT_EQ(expected[x], got[x]) << "S(" << x << ")";
}

TEST(Aes128Bitsliced, InverseSBoxCircuitInvertsTheSBoxForAllBytes) {
  const std::vector<unsigned char> s = DefinedSBox();
  const std::vector<unsigned char> inv = ThroughPlanes(bs::InvSubBytes);
  for (int x = 0; x < 256; ++x) EXPECT_EQ(x, inv[s[x]]) << "InvS(S(" << x << "))";
}

// Plane j, bit 16r + 4c + b holds bit j of byte 4c + r of block b.
TEST(Aes128Bitsliced, PackPlacesEveryBitWhereTheRoundFunctionsExpectIt) {
  std::mt19937 rng(1);
  for (int round = 0; round < 20; ++round) {
    U8 in = RandomBytes(64, rng);
    bs::Planes q;
    bs::Pack(in.data(), q);
    for (int b = 0; b < 4; ++b) {
      for (int pos = 0; pos < 16; ++pos) {
        const int c = pos / 4, r = pos % 4;
        for (int j = 0; j < 8; ++j) {
          const unsigned expected = (in[16 * b + pos] >> j) & 1u;
          ASSERT_EQ(expected, (q[j] >> (16 * r + 4 * c + b)) & 1u) << "block " << b << " byte " << pos << " bit " << j;
        }
      }
    }
    unsigned char back[64];
    bs::Unpack(q, back);
    EXPECT_EQ(ToHex(in), ToHex(back, 64));
  }
}

// The fast paths as the dispatch runs them.
enum class Path { kPortable, kAesNi };

std::string PathName(Path p) { return p == Path::kPortable ? "Portable" : "AesNi"; }

U8 RunPath(Path path, const U8& key16, const U8& data, bool encrypt, bool inPlace = false) {
  const Engine engine = path == Path::kPortable ? Engine::kPortable : Engine::kAesNi;
  U8 out((data.size() + 15) / 16 * 16, 0xA5);
  const unsigned char* in = data.data();
  if (inPlace) {
    std::memcpy(out.data(), data.data(), data.size());
    in = out.data();
  }
  if (encrypt) {
    zel::aes128::EncryptBuffer(engine, key16.data(), in, data.size(), out.data());
  } else {
    zel::aes128::DecryptBuffer(engine, key16.data(), in, data.size(), out.data());
  }
  return out;
}

class Aes128FastPath : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (GetParam() == Path::kAesNi && !zel::aes128::AesNiAvailable()) {
      GTEST_SKIP() << "no AES-NI on this processor or in this build";
    }
  }
};

TEST_P(Aes128FastPath, Fips197Examples) {
  for (const Aes128Vector& v : kFips197Aes128) {
    SCOPED_TRACE(v.source);
    const U8 key = U8FromHex(v.key), plain = U8FromHex(v.plain), cipher = U8FromHex(v.cipher);
    EXPECT_EQ(v.cipher, ToHex(RunPath(GetParam(), key, plain, true)));
    EXPECT_EQ(v.plain, ToHex(RunPath(GetParam(), key, cipher, false)));
  }
}

// 0 to 2 * 8 + 1 whole blocks covers every partial group of both the bitsliced code
// (4 blocks) and the AES-NI code (8 in flight), plus partial last blocks.
TEST_P(Aes128FastPath, MatchesCryptoppAtEveryGroupBoundary) {
  std::mt19937 rng(100 + static_cast<unsigned>(GetParam()));
  for (std::size_t blocks = 0; blocks <= 17; ++blocks) {
    for (std::size_t extra : {0, 1, 15}) {
      if (blocks == 0 && extra == 0) continue;
      SCOPED_TRACE(std::to_string(blocks) + " blocks + " + std::to_string(extra) + " bytes");
      const U8 key = RandomBytes(16, rng), data = RandomBytes(16 * blocks + extra, rng);
      const U8 whole = ZeroCompleted(data);
      EXPECT_EQ(ToHex(CryptoppEcb(key, whole, true)), ToHex(RunPath(GetParam(), key, data, true)));
      EXPECT_EQ(ToHex(CryptoppEcb(key, whole, false)), ToHex(RunPath(GetParam(), key, data, false)));
    }
  }
}

TEST_P(Aes128FastPath, InPlaceGivesTheSameOutput) {
  std::mt19937 rng(7);
  for (std::size_t length : {16, 64, 100, 16 * 9, 16 * 17 + 3}) {
    const U8 key = RandomBytes(16, rng), data = RandomBytes(length, rng);
    EXPECT_EQ(ToHex(RunPath(GetParam(), key, data, true)), ToHex(RunPath(GetParam(), key, data, true, true)));
    EXPECT_EQ(ToHex(RunPath(GetParam(), key, data, false)), ToHex(RunPath(GetParam(), key, data, false, true)));
  }
}

TEST_P(Aes128FastPath, LongRandomBuffersRoundTrip) {
  std::mt19937 rng(8);
  const U8 key = RandomBytes(16, rng), data = RandomBytes(16 * 1000 + 9, rng);
  const U8 enc = RunPath(GetParam(), key, data, true);
  EXPECT_EQ(ToHex(CryptoppEcb(key, ZeroCompleted(data), true)), ToHex(enc));
  EXPECT_EQ(ToHex(ZeroCompleted(data)), ToHex(RunPath(GetParam(), key, enc, false)));
}

INSTANTIATE_TEST_SUITE_P(Aes128, Aes128FastPath, ::testing::Values(Path::kPortable, Path::kAesNi),
                         [](const auto& info) { return PathName(info.param); });

// The public operations with each engine forced give identical output.
struct EngineCase {
  const char* name;
  Engine engine;
};

const EngineCase kEngines[] = {
    {"Reference", Engine::kReference}, {"Portable", Engine::kPortable}, {"AesNi", Engine::kAesNi}};

class Aes128Engine : public ::testing::TestWithParam<EngineCase> {};

TEST_P(Aes128Engine, PublicOperationsAgreeWithCryptopp) {
  EngineOverride forced(GetParam().engine);
  if (!forced.ok()) GTEST_SKIP() << "engine not available here";
  EXPECT_EQ(GetParam().engine, zel::aes128::SelectedEngine());
  std::mt19937 rng(31);
  Aes128Instance aes;
  for (std::size_t blocks = 0; blocks <= 17; ++blocks) {
    for (std::size_t extra : {0, 7}) {
      SCOPED_TRACE(std::to_string(blocks) + " blocks + " + std::to_string(extra) + " bytes");
      U8 key = RandomBytes(20, rng), data = RandomBytes(16 * blocks + extra, rng);
      const U8 key16(key.begin(), key.begin() + 16);
      const U8 whole = ZeroCompleted(data);
      const int n = static_cast<int>(data.size());
      U8Output enc, dec;
      ASSERT_EQ(whole.size(), aes->Cipher(data.data(), n, key.data(), 20, enc.slot()));
      EXPECT_EQ(ToHex(CryptoppEcb(key16, whole, true)), ToHex(enc.get(), whole.size()));
      ASSERT_EQ(whole.size(), aes->InvCipher(data.data(), n, key.data(), 20, dec.slot()));
      EXPECT_EQ(ToHex(CryptoppEcb(key16, whole, false)), ToHex(dec.get(), whole.size()));
    }
  }
}

TEST_P(Aes128Engine, ShortKeyIsZeroCompleted) {
  EngineOverride forced(GetParam().engine);
  if (!forced.ok()) GTEST_SKIP() << "engine not available here";
  U8 key = {1, 2, 3, 4, 5}, data(16, 0x42);
  U8 padded(16, 0);
  std::memcpy(padded.data(), key.data(), 5);
  Aes128Instance aes;
  U8Output enc;
  ASSERT_EQ(16u, aes->Cipher(data.data(), 16, key.data(), 5, enc.slot()));
  EXPECT_EQ(ToHex(CryptoppEcb(padded, data, true)), ToHex(enc.get(), 16));
}

INSTANTIATE_TEST_SUITE_P(Aes128, Aes128Engine, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

// After a block-by-block call the instance holds that block's working values; assignment
// must carry all of them over, tables included.
TEST(Aes128Copy, AssignmentCopiesEveryField) {
  EngineOverride forced(Engine::kReference);
  std::mt19937 rng(41);
  U8 key = RandomBytes(16, rng), data = RandomBytes(16, rng);
  Aes128Instance source, target, fresh;
  U8Output out;
  ASSERT_EQ(16u, source->Cipher(data.data(), 16, key.data(), 16, out.slot()));
  static_assert(sizeof(CZelAES128) == 16 + 16 + 16 + 176 + 16 + 256 + 256 + 16, "fields only, in bytes");
  ASSERT_NE(0, std::memcmp(source.get(), fresh.get(), sizeof(CZelAES128)));
  *target = *source;
  EXPECT_EQ(0, std::memcmp(source.get(), target.get(), sizeof(CZelAES128)));
  *target = *target;
  EXPECT_EQ(0, std::memcmp(source.get(), target.get(), sizeof(CZelAES128)));
}

TEST(Aes128Dispatch, AutomaticChoiceFollowsTheProcessor) {
  zel::aes128::ClearEngineOverride();
  EXPECT_EQ(zel::aes128::AesNiAvailable() ? Engine::kAesNi : Engine::kPortable, zel::aes128::SelectedEngine());
  EXPECT_EQ(zel::aes128::AesNiAvailable(), zel::aes128::OverrideEngine(Engine::kAesNi));
  zel::aes128::ClearEngineOverride();
}

}  // namespace
}  // namespace zeltest
