// White-box tests of the CZelAES128 engines: the S-box circuit and the bit-plane layout
// of the bitsliced code, and every path (per-block reference, bitsliced, AES-NI, VAES on
// 256 and 512 bits) against the others and against Crypto++ at every group boundary.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <zelencrypt/CZelAES128.h>

#include "cipher/Aes128Bitsliced.h"
#include "cipher/Aes128Dispatch.h"
#include "cipher/Aes128Ni.h"
#include "cipher/Aes128Support.h"
#include "cipher/Aes128Vaes.h"
#include "platform/CpuFeatures.h"
#include "support/VectorTest.h"

namespace zeltest {
namespace {

namespace bs = zel::aes128::bitsliced;
using zel::aes128::Engine;

// Restores automatic engine choice when a test ends.
class EngineOverride {
 public:
  // Keeps the result of the request. OverrideEngine returns false when the engine cannot run here,
  // so a test has to check ok() before it relies on the forced engine.
  explicit EngineOverride(Engine engine) : ok_(zel::aes128::OverrideEngine(engine)) {}
  // A copy would clear the override in its own destructor while the first object still counts on
  // it, so copying is ruled out.
  EngineOverride(const EngineOverride&) = delete;
  EngineOverride& operator=(const EngineOverride&) = delete;
  ~EngineOverride() { zel::aes128::ClearEngineOverride(); }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// The S-box from its definition: inversion in GF(2^8) followed by the affine map.
unsigned char GfMul(unsigned a, unsigned b) {
  // Shift-and-add multiplication: for each set bit i of b, the running value a, which is then the
  // first factor times 2^i, is added to r. Addition in this field is XOR, so there are no carries.
  unsigned r = 0;
  for (int i = 0; i < 8; ++i) {
    if (b & (1u << i)) r ^= a;
    // Doubling can push a to nine bits; XOR with the field polynomial 0x11b brings it back below
    // 256. For a = 0x80 the shift gives 0x100, and 0x100 ^ 0x11b = 0x1b.
    a = (a << 1) ^ ((a & 0x80) ? 0x11b : 0);
  }
  return static_cast<unsigned char>(r);
}

// Finds each inverse by trying all candidates, slow but independent of the circuits under test,
// which is what makes the table usable as their expected result.
std::vector<unsigned char> DefinedSBox() {
  std::vector<unsigned char> s(256);
  for (unsigned x = 0; x < 256; ++x) {
    unsigned inv = 0;
    // Zero has no inverse. The loop is not entered for x = 0, so inv stays 0 and the entry becomes
    // the bare constant 0x63.
    for (unsigned y = 1; y < 256 && x != 0; ++y) {
      if (GfMul(x, y) == 1) inv = y;
    }
    unsigned v = inv;
    // The affine map XORs inv with itself rotated left by 1 to 4 bits; the mask drops what the
    // shift moves past bit 7. For x = 1, inv is 1, v becomes 0x1f and the entry is 0x1f ^ 0x63 =
    // 0x7c.
    for (int k = 1; k <= 4; ++k) v ^= ((inv << k) | (inv >> (8 - k))) & 0xff;
    s[x] = static_cast<unsigned char>(v ^ 0x63);
  }
  return s;
}

// Runs `sub` on all 256 byte values, 64 at a time, through the bit planes.
std::vector<unsigned char> ThroughPlanes(void (*sub)(bs::Planes)) {
  // Each input byte equals its own position over the four parts, so out[x] ends up as the
  // substitution of x and can be compared with a table directly.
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

// Checks the inverse by composition instead of a second table. If all 256 comparisons hold, s has
// no repeated values, so every entry of inv has been looked at.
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
        // Bytes run down the columns of the state. Byte 7 of block 2 is column 1, row 3, so its
        // bits sit at position 16 * 3 + 4 * 1 + 2 = 54 of the eight planes.
        const int c = pos / 4, r = pos % 4;
        for (int j = 0; j < 8; ++j) {
          const unsigned expected = (in[16 * b + pos] >> j) & 1u;
          ASSERT_EQ(expected, (q[j] >> (16 * r + 4 * c + b)) & 1u) << "block " << b << " byte " << pos << " bit " << j;
        }
      }
    }
    // Unpack has to undo Pack exactly; the S-box tests read their results through it.
    unsigned char back[64];
    bs::Unpack(q, back);
    EXPECT_EQ(ToHex(in), ToHex(back, 64));
  }
}

// The fast paths as the dispatch runs them.
struct PathCase {
  const char* name;
  Engine engine;
  const char* missing;  // why the path is skipped where it cannot run
};

void PrintTo(const PathCase& path, std::ostream* os) { *os << path.name; }

// Kept apart from the accelerated paths because it also supplies the expected output when those
// are compared with it.
const PathCase kPortablePath = {"Portable", Engine::kPortable, ""};
const PathCase kAcceleratedPaths[] = {
    {"AesNi", Engine::kAesNi, "AesNi: no AES-NI on this processor or in this build"},
    {"Vaes256", Engine::kVaes256, "Vaes256: no VAES with AVX2 on this processor or in this build"},
    {"Vaes512", Engine::kVaes512, "Vaes512: no VAES with AVX-512 F/BW/VL on this processor or in this build"},
};

std::vector<PathCase> AllPaths() {
  std::vector<PathCase> all = {kPortablePath};
  all.insert(all.end(), std::begin(kAcceleratedPaths), std::end(kAcceleratedPaths));
  return all;
}

// Calls the buffer functions with the engine named in the path, so no override is involved. The
// key must be 16 bytes. The output length is the data length rounded up to whole blocks: 100 bytes
// give 112.
U8 RunPath(const PathCase& path, const U8& key16, const U8& data, bool encrypt, bool inPlace = false) {
  // The non-zero fill makes output bytes that were never written show up as a mismatch.
  U8 out((data.size() + 15) / 16 * 16, 0xA5);
  const unsigned char* in = data.data();
  if (inPlace) {
    // In place, the bytes after the data are still 0xA5, not zero. With 100 bytes of data that is
    // 12 bytes, so an engine that read them instead of completing the block with zeros would give
    // a different last block.
    std::memcpy(out.data(), data.data(), data.size());
    in = out.data();
  }
  if (encrypt) {
    zel::aes128::EncryptBuffer(path.engine, key16.data(), in, data.size(), out.data());
  } else {
    zel::aes128::DecryptBuffer(path.engine, key16.data(), in, data.size(), out.data());
  }
  return out;
}

class Aes128FastPath : public ::testing::TestWithParam<PathCase> {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests below can use the engine
    // without checking again.
    if (!zel::aes128::EngineAvailable(GetParam().engine)) GTEST_SKIP() << GetParam().missing;
  }
};

TEST_P(Aes128FastPath, Fips197Examples) {
  ForEachVector("aes/fips197.rsp", [&](Case& v) {
    const U8 key = v.GetBytes("KEY"), plain = v.GetBytes("PLAINTEXT"), cipher = v.GetBytes("CIPHERTEXT");
    EXPECT_EQ(ToHex(cipher), ToHex(RunPath(GetParam(), key, plain, true)));
    EXPECT_EQ(ToHex(plain), ToHex(RunPath(GetParam(), key, cipher, false)));
  });
}

// 0 to 2 * 32 + 1 whole blocks covers every partial group of the bitsliced code (4 blocks),
// the AES-NI code (8 in flight) and the VAES code (16 or 32), plus partial last blocks.
TEST_P(Aes128FastPath, MatchesCryptoppAtEveryGroupBoundary) {
  // The seed is fixed for each engine, so a failure can be repeated, while the engines get
  // different data.
  std::mt19937 rng(100 + static_cast<unsigned>(GetParam().engine));
  for (std::size_t blocks = 0; blocks <= 65; ++blocks) {
    for (std::size_t extra : {0, 1, 15}) {
      if (blocks == 0 && extra == 0) continue;
      SCOPED_TRACE(std::to_string(blocks) + " blocks + " + std::to_string(extra) + " bytes");
      const U8 key = RandomBytes(16, rng), data = RandomBytes(16 * blocks + extra, rng);
      const U8 whole = ZeroCompleted(data);
      EXPECT_EQ(ToHex(CryptoppEcb(key, whole, true)), ToHex(RunPath(GetParam(), key, data, true)));
      // Random data serves as ciphertext here: ECB decryption is defined for all 16-byte blocks,
      // and a partial last one is completed with zeros just as in encryption.
      EXPECT_EQ(ToHex(CryptoppEcb(key, whole, false)), ToHex(RunPath(GetParam(), key, data, false)));
    }
  }
}

TEST_P(Aes128FastPath, InPlaceGivesTheSameOutput) {
  std::mt19937 rng(7);
  // The longer lengths lie just past 8, 16, 32 and 64 blocks, so a full group is followed by a
  // short remainder that reads from the buffer already being overwritten.
  for (std::size_t length : {16, 64, 100, 16 * 9, 16 * 17 + 3, 16 * 33 + 5, 16 * 65 + 9}) {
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
  // Decryption returns the zero-completed data, not the original length: 16009 bytes come back as
  // 16016, the last 7 of them zero.
  EXPECT_EQ(ToHex(ZeroCompleted(data)), ToHex(RunPath(GetParam(), key, enc, false)));
}

INSTANTIATE_TEST_SUITE_P(Aes128, Aes128FastPath, ::testing::ValuesIn(AllPaths()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every length from 0 to 300, every length within 17 bytes of a multiple of each register
// and group width up to 4 KiB (16, 32 and 64 bytes per register, 128 and 256 bytes per
// AES-NI and VAES-256 group, 512 per VAES-512 group), and a few large buffers.
std::vector<std::size_t> TableOfLengths() {
  // The ranges below overlap, for example 4 * 32 and 1 * 128. The set keeps each length once and
  // in ascending order.
  std::set<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.insert(n);
  for (std::size_t width : {16, 32, 64, 128, 256, 512}) {
    for (std::size_t k = 1; k * width <= 4096; ++k) {
      for (std::size_t d = 0; d <= 17; ++d) {
        lengths.insert(k * width + d);
        // The subtraction is unsigned: without the check, width 16 with k = 1 and d = 17 would
        // wrap round to an enormous length.
        if (d <= k * width) lengths.insert(k * width - d);
      }
    }
  }
  for (std::size_t n : {65536 - 1, 65536, 65536 + 13, (1 << 20) + 5, (3 << 20) + 511}) lengths.insert(n);
  return {lengths.begin(), lengths.end()};
}

// One call with the input and the output `inOffset` / `outOffset` bytes past a 64-byte
// boundary. The output sits between guard bytes: a masked or buffered tail must write the
// rounded length and not one byte more.
U8 RunPlaced(const PathCase& path, const U8& key, const U8& data, bool encrypt, std::size_t inOffset,
             std::size_t outOffset) {
  // A multiple of 64, so stepping over the leading guard leaves the output at the requested offset
  // from a 64-byte boundary.
  constexpr std::size_t kGuard = 128;
  constexpr unsigned char kFill = 0xA5;
  const std::size_t rounded = (data.size() + 15) / 16 * 16;
  // The extra 64 bytes leave room for the at most 63 that alignment skips; the output arena also
  // holds a guard on each side.
  U8 inArena(data.size() + 64 + inOffset), outArena(rounded + 2 * kGuard + 64 + outOffset, kFill);
  auto aligned = [](U8& arena, std::size_t offset) {
    const auto at = reinterpret_cast<std::uintptr_t>(arena.data());
    // The outer modulo turns 64 into 0 for an arena that is already aligned. An address 48 past a
    // boundary moves on by 16, and the offset is added after that.
    return arena.data() + ((64 - at % 64) % 64) + offset;
  };
  unsigned char* in = aligned(inArena, inOffset);
  // An empty vector may return a null pointer, which memcpy must not be given even for a length of
  // zero.
  if (!data.empty()) std::memcpy(in, data.data(), data.size());
  unsigned char* out = aligned(outArena, outOffset) + kGuard;
  if (encrypt) {
    zel::aes128::EncryptBuffer(path.engine, key.data(), in, data.size(), out);
  } else {
    zel::aes128::DecryptBuffer(path.engine, key.data(), in, data.size(), out);
  }
  for (std::size_t i = 1; i <= kGuard; ++i) {
    // The index is made signed before it is negated; negating the unsigned i would wrap instead of
    // pointing before the output.
    EXPECT_EQ(kFill, out[-static_cast<std::ptrdiff_t>(i)]) << "written " << i << " bytes before the output";
    EXPECT_EQ(kFill, out[rounded + i - 1]) << "written " << i << " bytes past the rounded length";
  }
  EXPECT_EQ(ToHex(data), ToHex(in, data.size())) << "input changed";
  return U8(out, out + rounded);
}

// Inherits the availability check but forms a suite of its own, so that its tests run for the
// accelerated paths only and the portable one is not compared with itself.
class Aes128AcceleratedPath : public Aes128FastPath {};

TEST_P(Aes128AcceleratedPath, MatchesPortableOverTheTableOfLengths) {
  std::mt19937 rng(200 + static_cast<unsigned>(GetParam().engine));
  for (std::size_t n : TableOfLengths()) {
    SCOPED_TRACE(std::to_string(n) + " bytes");
    const U8 key = RandomBytes(16, rng), data = RandomBytes(n, rng);
    for (bool encrypt : {true, false}) {
      SCOPED_TRACE(encrypt ? "encrypt" : "decrypt");
      const std::string expected = ToHex(RunPath(kPortablePath, key, data, encrypt));
      // ASSERT ends the test at the first mismatch, so one defect does not print the hex of every
      // later length, some of them megabytes long.
      ASSERT_EQ(expected, ToHex(RunPlaced(GetParam(), key, data, encrypt, 0, 0)));
    }
  }
}

// Starts off every alignment the loads and stores could assume, input and output apart.
TEST_P(Aes128AcceleratedPath, MatchesPortableFromMisalignedStarts) {
  struct Offsets {
    std::size_t in, out;
  };
  // The pairs include starts that suit one register width but not the next: 16 and 48 are aligned
  // for 16-byte access but not for 32 or 64.
  const Offsets kOffsets[] = {{1, 0}, {0, 1}, {3, 7}, {8, 8}, {15, 31}, {16, 48}, {33, 63}};
  std::mt19937 rng(300 + static_cast<unsigned>(GetParam().engine));
  for (std::size_t n : {1, 15, 16, 17, 63, 64, 65, 100, 255, 256, 257, 511, 512, 513, 1024 + 40, 4096 + 9}) {
    const U8 key = RandomBytes(16, rng), data = RandomBytes(n, rng);
    for (bool encrypt : {true, false}) {
      const std::string expected = ToHex(RunPath(kPortablePath, key, data, encrypt));
      for (const Offsets& o : kOffsets) {
        SCOPED_TRACE(std::to_string(n) + " bytes, input +" + std::to_string(o.in) + ", output +" +
                     std::to_string(o.out) + (encrypt ? ", encrypt" : ", decrypt"));
        ASSERT_EQ(expected, ToHex(RunPlaced(GetParam(), key, data, encrypt, o.in, o.out)));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Aes128, Aes128AcceleratedPath, ::testing::ValuesIn(kAcceleratedPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// The public operations with each engine forced give identical output.
struct EngineCase {
  const char* name;
  Engine engine;
};

const EngineCase kEngines[] = {{"Reference", Engine::kReference},
                               {"Portable", Engine::kPortable},
                               {"AesNi", Engine::kAesNi},
                               {"Vaes256", Engine::kVaes256},
                               {"Vaes512", Engine::kVaes512}};

class Aes128Engine : public ::testing::TestWithParam<EngineCase> {};

TEST_P(Aes128Engine, PublicOperationsAgreeWithCryptopp) {
  // The override lasts until this object is destroyed, which also covers the early return of a
  // skip or a failed ASSERT.
  EngineOverride forced(GetParam().engine);
  if (!forced.ok()) GTEST_SKIP() << GetParam().name << ": not available on this processor or in this build";
  EXPECT_EQ(GetParam().engine, zel::aes128::SelectedEngine());
  std::mt19937 rng(31);
  Aes128Instance aes;
  for (std::size_t blocks = 0; blocks <= 17; ++blocks) {
    for (std::size_t extra : {0, 7}) {
      SCOPED_TRACE(std::to_string(blocks) + " blocks + " + std::to_string(extra) + " bytes");
      // The key has 20 bytes while the expected output is computed from the first 16, so the test
      // also shows that the extra key bytes have no effect.
      U8 key = RandomBytes(20, rng), data = RandomBytes(16 * blocks + extra, rng);
      const U8 key16(key.begin(), key.begin() + 16);
      const U8 whole = ZeroCompleted(data);
      const int n = static_cast<int>(data.size());
      U8Output enc, dec;
      // The return value is the rounded length, for partial blocks as well as for the empty input
      // of the first round, where it is 0.
      ASSERT_EQ(whole.size(), aes->Cipher(data.data(), n, key.data(), 20, enc.slot()));
      EXPECT_EQ(ToHex(CryptoppEcb(key16, whole, true)), ToHex(enc.get(), whole.size()));
      ASSERT_EQ(whole.size(), aes->InvCipher(data.data(), n, key.data(), 20, dec.slot()));
      EXPECT_EQ(ToHex(CryptoppEcb(key16, whole, false)), ToHex(dec.get(), whole.size()));
    }
  }
}

TEST_P(Aes128Engine, ShortKeyIsZeroCompleted) {
  EngineOverride forced(GetParam().engine);
  if (!forced.ok()) GTEST_SKIP() << GetParam().name << ": not available on this processor or in this build";
  U8 key = {1, 2, 3, 4, 5}, data(16, 0x42);
  // The expected key is the five given bytes followed by eleven zeros.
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
  // The sizes add up to 768 bytes with no padding between fields, so memcmp below compares field
  // values only. Adding or resizing a field stops the build here until the sum is updated.
  static_assert(sizeof(CZelAES128) == 16 + 16 + 16 + 176 + 16 + 256 + 256 + 16, "fields only, in bytes");
  // Shows that the call changed the instance. Otherwise an assignment that copied nothing could
  // pass the comparison below.
  ASSERT_NE(0, std::memcmp(source.get(), fresh.get(), sizeof(CZelAES128)));
  *target = *source;
  EXPECT_EQ(0, std::memcmp(source.get(), target.get(), sizeof(CZelAES128)));
  *target = *target;
  // Assigning an object to itself must leave its contents intact.
  EXPECT_EQ(0, std::memcmp(source.get(), target.get(), sizeof(CZelAES128)));
}

TEST(Aes128Dispatch, AutomaticChoiceFollowsTheProcessor) {
  // Starts from the automatic choice, whatever override was in force before.
  zel::aes128::ClearEngineOverride();
  const zel::platform::CpuFeatures& cpu = zel::platform::Cpu();
  const bool vaes512 = cpu.vaes && cpu.avx512, vaes256 = cpu.vaes, aesNi = cpu.aesNi;
  EXPECT_EQ(vaes512, zel::aes128::EngineAvailable(Engine::kVaes512));
  EXPECT_EQ(vaes256, zel::aes128::EngineAvailable(Engine::kVaes256));
  EXPECT_EQ(aesNi, zel::aes128::EngineAvailable(Engine::kAesNi));
  // The widest engine available wins, and the portable one is the fallback when the processor
  // offers none of the others.
  const Engine expected = vaes512   ? Engine::kVaes512
                          : vaes256 ? Engine::kVaes256
                          : aesNi   ? Engine::kAesNi
                                    : Engine::kPortable;
  EXPECT_EQ(expected, zel::aes128::SelectedEngine());
  for (Engine engine : {Engine::kAesNi, Engine::kVaes256, Engine::kVaes512}) {
    // An override is accepted exactly when the engine is available, and an accepted one must show
    // up in SelectedEngine at once.
    EXPECT_EQ(zel::aes128::EngineAvailable(engine), zel::aes128::OverrideEngine(engine));
    if (zel::aes128::EngineAvailable(engine)) {
      EXPECT_EQ(engine, zel::aes128::SelectedEngine());
    }
    zel::aes128::ClearEngineOverride();
  }
  // Clearing the override has to bring back the same automatic choice as before the loop.
  EXPECT_EQ(expected, zel::aes128::SelectedEngine());
}

}  // namespace
}  // namespace zeltest
