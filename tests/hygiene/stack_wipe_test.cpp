// Copies of keys and plaintext that the library makes on the stack are wiped before the
// function that made them returns. Each case runs an operation on a stack of its own
// (StackProbe) and looks there for the bytes some wipe should have cleared; the trace
// names say which copy was left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <zelencrypt/CZelAES.h>
#include <zelencrypt/CZelAES128.h>
#include <zelencrypt/CZelBase64.h>
#include <zelencrypt/CZelDES.h>
#include <zelencrypt/CZelHashEncrypt.h>
#include <zelencrypt/CZelWipe.h>
#include <zelencrypt/ZelCInterface.h>

#include "cipher/Aes128Bitsliced.h"
#include "cipher/Aes128Dispatch.h"
#include "digest/Md5.h"
#include "digest/Sha1.h"
#include "frame/SecureWipe.h"
#include "hygiene/StackProbe.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

using zel::aes128::Engine;
namespace bs = zel::aes128::bitsliced;

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }
template <typename T>
std::string BytesOf(const T& object) {
  return std::string(reinterpret_cast<const char*>(&object), sizeof object);
}

// Bytes that must not be left on the stack, and what they are.
struct Trace {
  std::string what;
  std::string bytes;
};

// The cases whose values live in registers mean something for code compiled as it ships
// only. Unoptimised, the compiler gives every variable a stack slot of its own (the message
// words a block function reads, each vector value an intrinsic returns); under
// ThreadSanitizer it spills the vector registers around the call at every memory access.
// No wipe reaches those copies, so these cases skip there.
#if defined(__SANITIZE_THREAD__)
#define ZEL_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZEL_TEST_TSAN 1
#endif
#endif
#if (defined(__OPTIMIZE__) || (defined(_MSC_VER) && defined(NDEBUG))) && !defined(ZEL_TEST_TSAN)
constexpr bool kAsShipped = true;
#else
constexpr bool kAsShipped = false;
#endif
const char* const kNotAsShipped =
    ": in an unoptimised or ThreadSanitizer build the compiler keeps copies of its values on the stack that no "
    "wipe reaches";

void ExpectNoneLeft(const StackProbe& probe, const std::vector<Trace>& traces) {
  for (const Trace& t : traces) EXPECT_FALSE(probe.Holds(t.bytes)) << t.what << " was left on the stack";
}

// The probe itself ----------------------------------------------------------------------

using WipeFn = void (*)(void*, std::size_t);

// Copies `secret` into a frame of its own, N bytes, and returns, wiping the copy with
// `wipe` unless it is null.
template <std::size_t N>
ZEL_TEST_NOINLINE void CopyIntoFrame(const std::string& secret, WipeFn wipe) {
  char copy[N] = {};
  std::memcpy(copy, secret.data(), std::min(secret.size(), sizeof copy));
  // Read back as code that uses the copy would, so that it is really stored.
  const volatile char* v = copy;
  for (std::size_t i = 0; i < sizeof copy; ++i) (void)v[i];
  if (wipe) wipe(copy, sizeof copy);
}

TEST(StackProbe, SeesACopyLeftInADeadFrame) {
  const std::string secret = "a secret copied into a frame and left there";
  EXPECT_TRUE(StackProbe([&] { CopyIntoFrame<64>(secret, nullptr); }).Holds(secret));
}

// The library's own wipe, and the two faces callers get of it.
const struct {
  const char* name;
  WipeFn wipe;
} kWipes[] = {
    {"zel::frame::SecureWipe", [](void* p, std::size_t n) { zel::frame::SecureWipe(p, n); }},
    {"CZelWipe::Wipe", [](void* p, std::size_t n) { CZelWipe::Wipe(p, n); }},
    {"zel_wipe", [](void* p, std::size_t n) { zel_wipe(p, n); }},
};

// The copy dies right after the wipe: an ordinary memset there is a dead store that the
// optimiser removes. Small wipes and large ones take different paths.
TEST(StackWipes, WipeIsNotDroppedBeforeTheFrameDies) {
  const std::string secret = "a secret copied into a frame and wiped there";
  for (const auto& w : kWipes) {
    EXPECT_FALSE(StackProbe([&] { CopyIntoFrame<64>(secret, w.wipe); }).Holds(secret)) << w.name << ", 64 bytes";
    EXPECT_FALSE(StackProbe([&] { CopyIntoFrame<256>(secret, w.wipe); }).Holds(secret)) << w.name << ", 256 bytes";
  }
}

// Every byte of the range is cleared, at every size around the inline path's limit and at
// every alignment, and nothing outside it is touched; null and 0 do nothing.
TEST(StackWipes, WipeClearsExactlyTheRange) {
  for (const auto& w : kWipes) {
    for (std::size_t offset = 0; offset < 8; ++offset) {
      for (std::size_t n : {1, 7, 16, 63, 64, 65, 100, 256, 4099}) {
        std::vector<unsigned char> bytes(n + 16, 0xA5);
        w.wipe(bytes.data() + offset, n);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
          const bool inside = i >= offset && i < offset + n;
          ASSERT_EQ(bytes[i], inside ? 0 : 0xA5)
              << w.name << ": byte " << i << " of a wipe of " << n << " at " << offset;
        }
      }
    }
    unsigned char one = 0xA5;
    w.wipe(&one, 0);
    EXPECT_EQ(one, 0xA5) << w.name;
    w.wipe(nullptr, 16);
  }
}

// CZelAES128's engines ------------------------------------------------------------------

// FIPS-197 Appendix A.1: the key and its round keys 1 to 10, as the AES instructions and
// the key expansion hold them.
const char* const kKeyHex = "2b7e151628aed2a6abf7158809cf4f3c";
const char* const kRoundKeyHex[10] = {
    "a0fafe1788542cb123a339392a6c7605", "f2c295f27a96b9435935807a7359f67f", "3d80477d4716fe3e1e237e446d7a883b",
    "ef44a541a8525b7fb671253bdb0bad00", "d4d1c6f87c839d87caf2b8bc11f915bc", "6d88a37a110b3efddbf98641ca0093fd",
    "4e54f70e5f5fc9f384a64fb24ea6dc4f", "ead27321b58dbad2312bf5607f8d292f", "ac7766f319fadc2128d12941575c006e",
    "d014f9a8c9ee2589e13f0cc8b6630ca6",
};

// The key and its round keys as bytes.
std::vector<Trace> KeyTraces() {
  std::vector<Trace> traces = {{"the key", Str(FromHex(kKeyHex))}};
  for (int r = 0; r < 10; ++r) traces.push_back({"round key " + std::to_string(r + 1), Str(FromHex(kRoundKeyHex[r]))});
  return traces;
}

// The forms the bitsliced engine gives the round keys of one direction: a whole round of
// its schedule (each plane twice where two lanes run side by side), and round 10 as the
// key expansion last builds it: packed into planes, and unpacked (the round key permuted
// like the state, repeated for the four blocks of a plane).
std::vector<Trace> BitslicedKeyTraces(const Bytes& key, bs::Direction direction) {
  bs::KeySchedule schedule;
  bs::ExpandKey(reinterpret_cast<const std::uint8_t*>(key.data()), direction, schedule);
  std::uint64_t planes[8];
  for (int j = 0; j < 8; ++j) {
#if ZEL_BITSLICED_LANES == 2
    planes[j] = schedule.rounds[10][j][0];
#else
    planes[j] = schedule.rounds[10][j];
#endif
  }
  std::uint8_t repeated[bs::kPlaneBytes];
  bs::Unpack(planes, repeated);
  const std::string unpacked(reinterpret_cast<const char*>(repeated), sizeof repeated);
  return {{"round 5 of the bitsliced schedule", BytesOf(schedule.rounds[5])},
          {"round key 10 packed into planes", BytesOf(planes)},
          {"round key 10 permuted and repeated", unpacked},
          {"round key 10 permuted", unpacked.substr(0, 16)}};
}

struct EngineCase {
  Engine engine;
  const char* name;
};

void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.name; }

const EngineCase kEngines[] = {{Engine::kPortable, "Portable"},
                               {Engine::kAesNi, "AesNi"},
                               {Engine::kVaes256, "Vaes256"},
                               {Engine::kVaes512, "Vaes512"}};

class Aes128EngineWipes : public ::testing::TestWithParam<EngineCase> {
 protected:
  void TearDown() override { zel::aes128::ClearEngineOverride(); }
};

// Whole groups and a partial last one (300 bytes: 2 bitsliced groups of 128 and 44 bytes;
// one VAES-256 stride and 44 bytes; 18 AES-NI blocks and 12 bytes), so that both the
// direct path and the zero-completed tail run.
TEST_P(Aes128EngineWipes, LeaveNoKeyRoundKeyOrLastBlockOnTheStack) {
  const EngineCase& c = GetParam();
  if (!zel::aes128::EngineAvailable(c.engine)) GTEST_SKIP() << c.name << " is not available (CPU or build)";
  if (!kAsShipped && c.engine != Engine::kPortable) GTEST_SKIP() << c.name << kNotAsShipped;
  ASSERT_TRUE(zel::aes128::OverrideEngine(c.engine));
  const Bytes key = FromHex(kKeyHex);
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());

  for (const bool encrypt : {true, false}) {
    SCOPED_TRACE(encrypt ? "Cipher" : "InvCipher");
    Bytes data = Pattern(300, encrypt ? 31 : 32);
    auto* in = reinterpret_cast<unsigned char*>(data.data());
    CZelAES128* aes = CZelAES128::CreateInstance();
    unsigned char* out = nullptr;
    unsigned int n = 0;
    const StackProbe probe(
        [&] { n = encrypt ? aes->Cipher(in, 300, k, 16, &out) : aes->InvCipher(in, 300, k, 16, &out); });
    ASSERT_EQ(304u, n);

    // The partial last block goes through a buffer: first completed with zeros, then
    // ciphered in place.
    std::vector<Trace> traces = KeyTraces();
    traces.push_back({"the zero-completed last block", Str(data).substr(288) + std::string(4, '\0')});
    traces.push_back({"the last block's result", std::string(reinterpret_cast<char*>(out) + 288, 16)});
    if (c.engine == Engine::kPortable) {
      for (Trace& t : BitslicedKeyTraces(key, encrypt ? bs::Direction::kEncrypt : bs::Direction::kDecrypt))
        traces.push_back(std::move(t));
    }
    ExpectNoneLeft(probe, traces);
    delete[] out;
    CZelAES128::FreeInstance(&aes);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, Aes128EngineWipes, ::testing::ValuesIn(kEngines),
                         [](const ::testing::TestParamInfo<EngineCase>& info) { return std::string(info.param.name); });

// The bitsliced key expansion builds each round key in temporaries of its own (the key
// words, the round key, permuted, repeated for a plane, packed) before it stores it in the
// schedule. Called from CZelAES128, the encryption right after it reuses that stack, so
// the expansion is looked at on its own here.
TEST(StackWipes, BitslicedKeyExpansionLeavesNoRoundKeyBehind) {
  const Bytes key = FromHex(kKeyHex);
  for (const bs::Direction direction : {bs::Direction::kEncrypt, bs::Direction::kDecrypt}) {
    SCOPED_TRACE(direction == bs::Direction::kEncrypt ? "encryption schedule" : "decryption schedule");
    bs::KeySchedule schedule;  // on this thread's stack, not the probe's
    const StackProbe probe(
        [&] { bs::ExpandKey(reinterpret_cast<const std::uint8_t*>(key.data()), direction, schedule); });
    std::vector<Trace> traces = KeyTraces();
    for (Trace& t : BitslicedKeyTraces(key, direction)) traces.push_back(std::move(t));
    ExpectNoneLeft(probe, traces);
  }
}

// The cipher families over Crypto++ -----------------------------------------------------

// A partial last block passes through a staging block: plaintext on one side of the
// cipher or the other. Decrypting leaves the plaintext in it.
TEST(StackWipes, DesStagingBlockHoldsNoPlaintext) {
  using Cipher = int (*)(const char*, unsigned int, const char*, char**, unsigned int&, unsigned int&);
  using InvCipher = int (*)(const char*, unsigned int, unsigned int, const char*, char**, unsigned int&);
  struct Family {
    const char* name;
    Cipher cipher;
    InvCipher invCipher;
    const char* keyHex;
  };
  const Family families[] = {
      {"DES", &CZelDES::DesCipher, &CZelDES::DesInvCipher, "133457799bbcdff1"},
      {"DES-EDE3", &CZelDES::Des3Cipher, &CZelDES::Des3InvCipher, "0123456789abcdef23456789abcdef01456789abcdef0123"},
  };
  // Two blocks, the second with 5 message bytes: 3 filler bytes.
  const Bytes plain = FromHex("5365637265742070 6c61696e74");
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    const Bytes key = FromHex(f.keyHex);
    Output cipherText;
    unsigned int length = 0, filler = 0;
    ASSERT_EQ(RESULT_OK, f.cipher(plain.data(), 13, key.data(), cipherText.slot(), length, filler));
    ASSERT_EQ(3u, filler);
    Output decrypted;
    unsigned int outLength = 0;
    int result = 0;
    const StackProbe probe([&] {
      decrypted.Reset();
      result = f.invCipher(cipherText.get(), length, filler, key.data(), decrypted.slot(), outLength);
    });
    ASSERT_EQ(RESULT_OK, result);
    ASSERT_EQ(Str(plain), std::string(decrypted.get(), outLength));
    ExpectNoneLeft(probe, {{"the staged last block", Str(plain).substr(8) + std::string(3, '\0')}});
  }
}

// Block modes pad the last plaintext block and check the padding of the decrypted one in
// scratch blocks of their own: encrypting, decrypting with a filler count, and decrypting
// to the exact length each leave the padded last block there.
TEST(StackWipes, AesScratchBlocksHoldNoPlaintext) {
  using Cipher = int (*)(const char*, unsigned int, AESBlockPadding, const char*, char**, unsigned int&, unsigned int&);
  using InvCipher =
      int (*)(const char*, unsigned int, unsigned int, AESBlockPadding, const char*, char**, unsigned int&);
  using Exact = int (*)(const char*, unsigned int, AESBlockPadding, const char*, char**, unsigned int&);
  struct Mode {
    const char* name;
    Cipher cipher;
    InvCipher invCipher;
    Exact exact;
  };
  const Mode modes[] = {
      {"ECB", &CZelAES::AesECBCipher, &CZelAES::AesECBInvCipher, &CZelAES::AesECBInvCipherExact},
      {"CBC", &CZelAES::AesCBCCipher, &CZelAES::AesCBCInvCipher, &CZelAES::AesCBCInvCipherExact},
  };
  const Bytes key = FromHex(kKeyHex);
  const std::string plain = "secret plaintext, 21b";  // one block and 5 bytes more
  // The last block with its PKCS #7 padding.
  const std::string lastBlock = plain.substr(16) + std::string(11, '\x0b');
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    const auto n = static_cast<unsigned int>(plain.size());
    Output cipherText;
    unsigned int length = 0, filler = 0;
    int result = 0;
    const StackProbe encrypting([&] {
      cipherText.Reset();
      result = m.cipher(plain.data(), n, AES_PKCS_PADDING, key.data(), cipherText.slot(), length, filler);
    });
    ASSERT_EQ(RESULT_OK, result);
    ASSERT_EQ(32u, length);

    Output decrypted, exact;
    unsigned int decryptedLength = 0, exactLength = 0;
    const StackProbe decrypting([&] {
      decrypted.Reset();
      result = m.invCipher(cipherText.get(), length, filler, AES_PKCS_PADDING, key.data(), decrypted.slot(),
                           decryptedLength);
    });
    ASSERT_EQ(RESULT_OK, result);
    const StackProbe decryptingExactly([&] {
      exact.Reset();
      result = m.exact(cipherText.get(), length, AES_PKCS_PADDING, key.data(), exact.slot(), exactLength);
    });
    ASSERT_EQ(RESULT_OK, result);
    ASSERT_EQ(plain, std::string(decrypted.get(), decryptedLength));
    ASSERT_EQ(plain, std::string(exact.get(), exactLength));

    const std::vector<Trace> traces = {{"the padded last block", lastBlock}};
    {
      SCOPED_TRACE("encrypting");
      ExpectNoneLeft(encrypting, traces);
    }
    {
      SCOPED_TRACE("decrypting");
      ExpectNoneLeft(decrypting, traces);
    }
    {
      SCOPED_TRACE("decrypting to the exact length");
      ExpectNoneLeft(decryptingExactly, traces);
    }
  }
}

// Base64 and the digests ----------------------------------------------------------------

// Text with line breaks is compacted into a working area before it is decoded; a final
// run of 2 or 3 characters is completed to a group and decoded on its own. Neither the
// characters nor the bytes they give stay behind.
TEST(StackWipes, Base64DecodingLeavesNoTextOrBytesBehind) {
  Bytes secret = Pattern(3002, 41);
  // The last two bytes, which the final run of three characters carries: values that no
  // pointer or counter on the stack is likely to hold.
  secret[3000] = static_cast<char>(0xD3);
  secret[3001] = static_cast<char>(0x9B);
  const std::string text = CZelBase64::Encode(secret.data(), 3002);
  ASSERT_EQ(4004u, text.size());
  ASSERT_EQ('=', text.back());

  std::string lines;  // lines of 76 characters
  for (std::size_t at = 0; at < text.size(); at += 76) lines += text.substr(at, 76) + "\r\n";

  // The final group as DecodeTail completes it, and the three bytes it decodes to.
  const std::string group = text.substr(4000, 3) + "A";
  char groupBytes[3];
  unsigned long long written = 0;
  ASSERT_EQ(RB_OK, CZelBase64::BASE64_Decode(groupBytes, group.data(), 3, 4, &written));
  const std::string tailBytes(groupBytes, 3);
  ASSERT_EQ(Str(secret).substr(3000, 2), tailBytes.substr(0, 2));

  for (const std::string* input : {&text, static_cast<const std::string*>(&lines)}) {
    SCOPED_TRACE(input == &text ? "one line of text" : "text in lines");
    Output out;
    int produced = 0;
    const StackProbe probe([&] {
      out.Reset();
      produced = CZelBase64::Decode(input->data(), static_cast<unsigned int>(input->size()), out.slot());
    });
    ASSERT_EQ(3002, produced);
    EXPECT_EQ(Str(secret), std::string(out.get(), 3002));

    std::vector<Trace> traces = {{"the completed final group", group}, {"the final group's bytes", tailBytes}};
    for (std::size_t at = 0; at + 24 <= 4000; at += 240)
      traces.push_back({"characters " + std::to_string(at) + " to " + std::to_string(at + 23), text.substr(at, 24)});
    ExpectNoneLeft(probe, traces);
  }
}

// The one-shot digests run the streaming code on a stream of their own on the stack: the
// message's last partial block is buffered there.
struct DigestCase {
  const char* name;
  void (*digest)(const unsigned char* data, unsigned int length);
  bool wordsInLocals;  // the block function reads the 16 message words into 16 variables
};

void PrintTo(const DigestCase& c, std::ostream* os) { *os << c.name; }

const DigestCase kDigests[] = {
    {"Md5",
     [](const unsigned char* d, unsigned int n) {
       unsigned char* out = nullptr;
       CZelHashEncrypt::CalcMD5(d, n, &out);
       delete[] out;
     },
     true},
    {"Sha1",
     [](const unsigned char* d, unsigned int n) {
       unsigned char* out = nullptr;
       CZelHashEncrypt::CalcSHA1(d, n, &out);
       delete[] out;
     },
     false},
    {"Sha1Portable",
     [](const unsigned char* d, unsigned int n) {
       unsigned char out[zel::digest::kSha1DigestSize];
       zel::digest::Sha1(d, n, out, zel::digest::Path::kPortable);
     },
     false},
};

class OneShotDigestWipes : public ::testing::TestWithParam<DigestCase> {};

TEST_P(OneShotDigestWipes, LeaveNoMessageTailBehind) {
  const DigestCase& c = GetParam();
  if (!kAsShipped && c.wordsInLocals) GTEST_SKIP() << c.name << kNotAsShipped;
  // One whole block, straight from the caller's buffer, then 40 bytes that are buffered.
  const std::string message = std::string(64, '-') + "and then forty bytes of a secret message";
  const StackProbe probe([&] {
    c.digest(reinterpret_cast<const unsigned char*>(message.data()), static_cast<unsigned int>(message.size()));
  });
  ExpectNoneLeft(probe, {{"the message tail", message.substr(64)}});
}

INSTANTIATE_TEST_SUITE_P(Digests, OneShotDigestWipes, ::testing::ValuesIn(kDigests),
                         [](const ::testing::TestParamInfo<DigestCase>& info) { return std::string(info.param.name); });

// A stream in an instance: after Final its buffer no longer holds the message's tail,
// whether the instance is freed then or reused.
TEST(StreamWipes, FinalLeavesNoMessageTailInTheStream) {
  const std::string message = std::string(64, '-') + "and then forty bytes of a secret message";
  const auto* m = reinterpret_cast<const unsigned char*>(message.data());
  const std::string tail = message.substr(64);
  {
    SCOPED_TRACE("MD5");
    zel::digest::Md5Stream s;
    zel::digest::Md5Init(s);
    zel::digest::Md5Update(s, m, message.size());
    unsigned char digest[zel::digest::kMd5DigestSize];
    zel::digest::Md5Final(s, digest);
    EXPECT_EQ(std::string::npos, BytesOf(s).find(tail.substr(0, 8)));
  }
  for (const zel::digest::Path path : {zel::digest::Path::kBest, zel::digest::Path::kPortable}) {
    SCOPED_TRACE(path == zel::digest::Path::kBest ? "SHA-1" : "SHA-1 portable");
    zel::digest::Sha1Stream s;
    zel::digest::Sha1Init(s, path);
    zel::digest::Sha1Update(s, m, message.size());
    unsigned char digest[zel::digest::kSha1DigestSize];
    zel::digest::Sha1Final(s, digest);
    EXPECT_EQ(std::string::npos, BytesOf(s).find(tail.substr(0, 8)));
  }
}

}  // namespace
}  // namespace zeltest
