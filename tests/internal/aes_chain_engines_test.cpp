// AesChain, the block engine under the AES streams, on every engine this machine runs:
// every mode and direction against Crypto++'s mode objects at every block count up to
// past two groups of the widest engine, cut into several calls; SP 800-38A; in place;
// Restart.
#include <gtest/gtest.h>

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cipher/Aes128Dispatch.h"
#include "cipher/Aes128Support.h"
#include "cipher/AesChain.h"
#include "support/VectorTest.h"

namespace zeltest {
namespace {

using zel::aes::AesChain;
using zel::aes::Mode;
using zel::aes128::Engine;

struct EngineCase {
  const char* name;
  Engine engine;
  const char* missing;
};

void PrintTo(const EngineCase& e, std::ostream* os) { *os << e.name; }

const EngineCase kEngines[] = {
    {"Portable", Engine::kPortable, ""},
    {"AesNi", Engine::kAesNi, "AesNi: no AES-NI on this processor or in this build"},
    {"Vaes256", Engine::kVaes256, "Vaes256: no VAES with AVX2 on this processor or in this build"},
    {"Vaes512", Engine::kVaes512, "Vaes512: no VAES with AVX-512 F/BW/VL on this processor or in this build"},
};

struct ModeCase {
  const char* name;
  Mode mode;
  bool encrypting;
};

const ModeCase kModes[] = {
    {"EcbEncrypt", Mode::kECB, true},  {"EcbDecrypt", Mode::kECB, false}, {"CbcEncrypt", Mode::kCBC, true},
    {"CbcDecrypt", Mode::kCBC, false}, {"CfbEncrypt", Mode::kCFB, true},  {"CfbDecrypt", Mode::kCFB, false},
    {"OfbEncrypt", Mode::kOFB, true},  {"OfbDecrypt", Mode::kOFB, false},
};

// Crypto++'s mode object for the same mode and direction: the reference.
std::unique_ptr<CryptoPP::SymmetricCipher> Reference(const ModeCase& m, const U8& key, const U8& iv) {
  using CryptoPP::AES;
  std::unique_ptr<CryptoPP::SymmetricCipher> c;
  switch (m.mode) {
    case Mode::kECB:
      if (m.encrypting) {
        c = std::make_unique<CryptoPP::ECB_Mode<AES>::Encryption>();
      } else {
        c = std::make_unique<CryptoPP::ECB_Mode<AES>::Decryption>();
      }
      c->SetKey(key.data(), 16);
      return c;
    case Mode::kCBC:
      if (m.encrypting) return std::make_unique<CryptoPP::CBC_Mode<AES>::Encryption>(key.data(), 16, iv.data());
      return std::make_unique<CryptoPP::CBC_Mode<AES>::Decryption>(key.data(), 16, iv.data());
    case Mode::kCFB:
      if (m.encrypting) return std::make_unique<CryptoPP::CFB_Mode<AES>::Encryption>(key.data(), 16, iv.data());
      return std::make_unique<CryptoPP::CFB_Mode<AES>::Decryption>(key.data(), 16, iv.data());
    case Mode::kOFB:
      return std::make_unique<CryptoPP::OFB_Mode<AES>::Encryption>(key.data(), 16, iv.data());
  }
  return c;
}

U8 ReferenceOutput(const ModeCase& m, const U8& key, const U8& iv, const U8& data) {
  U8 out(data.size());
  if (!data.empty()) Reference(m, key, iv)->ProcessData(out.data(), data.data(), data.size());
  return out;
}

// Through one chain in calls of the given block counts (the last takes the rest).
U8 Chained(AesChain& chain, const U8& data, const std::vector<std::size_t>& cuts, bool inPlace) {
  U8 out(data.size(), 0xA5);
  if (inPlace) out = data;
  const unsigned char* in = inPlace ? out.data() : data.data();
  std::size_t done = 0, left = data.size() / 16;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t n = i < cuts.size() ? std::min(cuts[i], left) : left;
    chain.Process(in + 16 * done, out.data() + 16 * done, n);
    done += n;
    left -= n;
  }
  return out;
}

// The first block in which `got` differs from `want`, or "" when equal.
std::string FirstDifference(const U8& want, const U8& got) {
  if (want.size() != got.size()) return "sizes " + std::to_string(want.size()) + " and " + std::to_string(got.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] != got[i]) return "block " + std::to_string(i / 16) + " of " + std::to_string(want.size() / 16);
  }
  return "";
}

class AesChainEngines : public ::testing::TestWithParam<EngineCase> {
 protected:
  void SetUp() override {
    if (!zel::aes128::EngineAvailable(GetParam().engine)) GTEST_SKIP() << GetParam().missing;
  }
  Engine engine() const { return GetParam().engine; }
};

TEST_P(AesChainEngines, RunsOnTheEngineAskedFor) {
  for (const ModeCase& m : kModes) {
    const U8 key(16, 7), iv(16, 9);
    EXPECT_EQ(engine(), AesChain(m.mode, m.encrypting, key.data(), iv.data(), engine()).engine()) << m.name;
  }
}

// Every count from 0 to 70 blocks (past two groups of 32 on VAES-512, with every remainder
// of 8 and 16) and a few large ones, whole and in uneven calls, apart and in place.
TEST_P(AesChainEngines, EveryModeMatchesCryptoppAtEveryBlockCountAndCut) {
  std::mt19937 rng(11);
  std::vector<std::size_t> counts;
  for (std::size_t n = 0; n <= 70; ++n) counts.push_back(n);
  for (std::size_t n : {127, 128, 129, 1000, 4099}) counts.push_back(n);
  for (const ModeCase& m : kModes) {
    SCOPED_TRACE(m.name);
    for (std::size_t n : counts) {
      const U8 key = RandomBytes(16, rng), iv = RandomBytes(16, rng), data = RandomBytes(16 * n, rng);
      const U8 want = ReferenceOutput(m, key, iv, data);
      const std::vector<std::vector<std::size_t>> cutSets = {
          {}, {1, 0, 2}, {n / 3, n / 3}, {33, 7, 1, 17}, {static_cast<std::size_t>(rng() % (n + 1))}};
      for (const auto& cuts : cutSets) {
        for (bool inPlace : {false, true}) {
          AesChain chain(m.mode, m.encrypting, key.data(), iv.data(), engine());
          const U8 got = Chained(chain, data, cuts, inPlace);
          ASSERT_EQ("", FirstDifference(want, got))
              << n << " blocks, first cut " << (cuts.empty() ? 0 : cuts[0]) << (inPlace ? ", in place" : "");
        }
      }
    }
  }
}

// Restart goes back to the IV, also in the middle of a message, under the same key.
TEST_P(AesChainEngines, RestartStartsTheChainAgainFromTheIv) {
  std::mt19937 rng(12);
  const U8 key = RandomBytes(16, rng), iv = RandomBytes(16, rng), data = RandomBytes(16 * 45, rng);
  for (const ModeCase& m : kModes) {
    const U8 want = ReferenceOutput(m, key, iv, data);
    AesChain chain(m.mode, m.encrypting, key.data(), iv.data(), engine());
    U8 scratch(16 * 13);
    chain.Process(data.data(), scratch.data(), 13);
    chain.Restart();
    EXPECT_EQ("", FirstDifference(want, Chained(chain, data, {20}, false))) << m.name << ", after a partial message";
    chain.Restart();
    EXPECT_EQ("", FirstDifference(want, Chained(chain, data, {}, false))) << m.name << ", after a whole one";
  }
}

// SP 800-38A F.1 to F.4, both directions of each file.
struct SpFileCase {
  const char* file;
  Mode mode;
};

const SpFileCase kSpFiles[] = {{"aes/sp800-38a-ecb.rsp", Mode::kECB},
                               {"aes/sp800-38a-cbc.rsp", Mode::kCBC},
                               {"aes/sp800-38a-cfb128.rsp", Mode::kCFB},
                               {"aes/sp800-38a-ofb.rsp", Mode::kOFB}};

TEST_P(AesChainEngines, Sp80038aVectorsInBothDirections) {
  for (const SpFileCase& f : kSpFiles) {
    ForEachVector(f.file, [&](Case& v) {
      const bool encrypting = v.HasInstruction("ENCRYPT");
      const U8 key = v.GetBytes<unsigned char>("KEY");
      const U8 iv = v.Has("IV") ? v.GetBytes<unsigned char>("IV") : U8(16, 0);
      const U8 plain = v.GetBytes<unsigned char>("PLAINTEXT"), cipher = v.GetBytes<unsigned char>("CIPHERTEXT");
      const U8& in = encrypting ? plain : cipher;
      const U8& want = encrypting ? cipher : plain;
      AesChain chain(f.mode, encrypting, key.data(), iv.data(), engine());
      EXPECT_EQ(ToHex(want), ToHex(Chained(chain, in, {1, 2}, false)));
    });
  }
}

INSTANTIATE_TEST_SUITE_P(AesChain, AesChainEngines, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

// An engine that cannot run gives the portable one, which ciphers the same.
TEST(AesChain, ReferenceOrUnavailableEngineRunsPortable) {
  const U8 key(16, 1), iv(16, 2);
  EXPECT_EQ(Engine::kPortable, AesChain(Mode::kCBC, true, key.data(), iv.data(), Engine::kReference).engine());
  for (const EngineCase& e : kEngines) {
    if (zel::aes128::EngineAvailable(e.engine)) continue;
    EXPECT_EQ(Engine::kPortable, AesChain(Mode::kCBC, true, key.data(), iv.data(), e.engine).engine()) << e.name;
  }
}

}  // namespace
}  // namespace zeltest
