// The AES layer adds and checks padding itself, writing straight into the output buffer.
// These tests hold it to Crypto++'s StreamTransformationFilter pipeline, run here as the
// reference: same result, same bytes, for every mode, scheme, length and last block.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include "cipher/AesPadding.h"
#include "cipher/AesPipeline.h"
#include "support/Families.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

using CryptoPP::byte;
using zel::aes::Mode;

const Bytes kKey = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
const Bytes kIv = FromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
// Both sides get the same number, the filter through ToScheme and the AES layer through Padding,
// so 7 and -1 also have to lead to the same outcome in both.
const int kPaddings[] = {0, 1, 2, 3, 4, 7, -1};
const Mode kModes[] = {Mode::kECB, Mode::kCBC, Mode::kCFB, Mode::kOFB};

const byte* K() { return reinterpret_cast<const byte*>(kKey.data()); }
const byte* V() { return reinterpret_cast<const byte*>(kIv.data()); }
const unsigned char* Iv() { return reinterpret_cast<const unsigned char*>(kIv.data()); }

// Each call builds a new cipher object, so a chained mode starts again from the IV and no state
// passes from one case to the next. ECB is the one mode keyed without an IV.
std::unique_ptr<CryptoPP::StreamTransformation> MakeMode(Mode mode, bool encrypt) {
  using CryptoPP::AES;
  switch (mode) {
    case Mode::kECB:
      if (encrypt) return std::make_unique<CryptoPP::ECB_Mode<AES>::Encryption>(K(), 16);
      return std::make_unique<CryptoPP::ECB_Mode<AES>::Decryption>(K(), 16);
    case Mode::kCBC:
      if (encrypt) return std::make_unique<CryptoPP::CBC_Mode<AES>::Encryption>(K(), 16, V());
      return std::make_unique<CryptoPP::CBC_Mode<AES>::Decryption>(K(), 16, V());
    case Mode::kCFB:
      if (encrypt) return std::make_unique<CryptoPP::CFB_Mode<AES>::Encryption>(K(), 16, V());
      return std::make_unique<CryptoPP::CFB_Mode<AES>::Decryption>(K(), 16, V());
    // OFB XORs the data with a keystream that does not depend on direction, so the Encryption
    // object also decrypts and `encrypt` is not looked at.
    default:
      return std::make_unique<CryptoPP::OFB_Mode<AES>::Encryption>(K(), 16, V());
  }
}

// The reference pipeline: source -> filter with the chosen scheme -> sink.
struct Filtered {
  // When this is set, `bytes` may hold nothing or only part of the output, so the tests check it
  // before they compare bytes.
  bool threw = false;
  std::string bytes;
};

Filtered Filter(Mode mode, bool encrypt, int padding, const Bytes& in) {
  Filtered result;
  try {
    auto cipher = MakeMode(mode, encrypt);
    // The `true` makes the source push all input and the end of the message inside its
    // constructor, so the last block is padded or checked before `result` is read. The source owns
    // the filter and the filter owns the sink, but the filter only refers to `cipher`, which
    // therefore has to outlive this statement.
    CryptoPP::StringSource(
        reinterpret_cast<const byte*>(in.data()), in.size(), true,
        new CryptoPP::StreamTransformationFilter(*cipher, new CryptoPP::StringSink(result.bytes),
                                                 zel::aes::ToScheme(static_cast<AESBlockPadding>(padding))));
  } catch (const CryptoPP::Exception&) {
    // A refused scheme, a bad length or bad padding becomes a plain result here, which the tests
    // match against RESULT_CRYPTO_EXCEPTION.
    result.threw = true;
  }
  return result;
}

// What the caller must find: `length` bytes of the filter's output over a zero-filled
// buffer, then the terminating zero byte.
Bytes Overlay(const std::string& produced, std::size_t length) {
  // The output may be shorter or longer than `length`. With 11 bytes produced and a length of 15,
  // four zeros follow the data and the terminator is at index 15; with a length of 5, only the
  // first 5 bytes are kept.
  Bytes out(length + 1, 0);
  std::copy_n(produced.begin(), std::min(produced.size(), length), out.begin());
  return out;
}

std::string Name(Mode mode) {
  return mode == Mode::kECB ? "ECB" : mode == Mode::kCBC ? "CBC" : mode == Mode::kCFB ? "CFB" : "OFB";
}

TEST(AesFilterEquivalence, Encrypt) {
  for (Mode mode : kModes) {
    for (int padding : kPaddings) {
      // Lengths up to 50 pass three block boundaries. The aligned ones matter because PKCS then
      // adds a whole block: 16 bytes become 32, while 15 become 16.
      for (unsigned int n = 1; n <= 50; ++n) {
        SCOPED_TRACE(Name(mode) + " padding " + std::to_string(padding) + " length " + std::to_string(n));
        const Bytes data = Pattern(n, n + 3);
        Output out;
        unsigned int length = 0, filler = 0;
        const int result =
            zel::aes::Encrypt(mode, data.data(), n, Padding(padding), kKey.data(), Iv(), out.slot(), length, filler);
        if (result == RESULT_NOT_BLOCK_ALIGNED) continue;  // refused before any work
        const Filtered ref = Filter(mode, true, padding, data);
        ASSERT_EQ(ref.threw, result == RESULT_CRYPTO_EXCEPTION);
        if (ref.threw) continue;
        ASSERT_EQ(RESULT_OK, result);
        EXPECT_EQ(ToHex(Overlay(ref.bytes, length)), ToHex(out.get(), length + 1));
      }
    }
  }
}

// Plaintext endings that exercise every branch of the padding checks.
std::vector<Bytes> LastBlocks() {
  std::vector<Bytes> blocks;
  for (int p = 0; p <= 17; ++p) {  // PKCS: valid for 1..16, and the pad value 0 and 17
    Bytes b = Pattern(16, static_cast<unsigned>(p + 50));
    // For p = 3 this fills bytes 13 to 15 with 3. For p = 17 the min keeps the start index at 0,
    // so the block is all 17s, a pad value longer than a block.
    for (int i = 16 - std::min(p, 16); i < 16; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>(p);
    blocks.push_back(b);
  }
  // p takes 2, 9 and 16, and the flipped byte is the first of the padding, at index 14, 7 and 0.
  // The last byte still gives a valid count, so only a check of the whole run finds the error.
  for (int p = 2; p <= 16; p += 7) {  // PKCS with one wrong byte inside the padding
    Bytes b(16, static_cast<char>(p));
    b[static_cast<std::size_t>(16 - p)] ^= 0x40;
    blocks.push_back(b);
  }
  // At 0 the marker leaves no data in the block, and at 15 no zeros follow it.
  for (int at = 0; at < 16; ++at) {  // one-and-zeros marker at every position
    Bytes b = Pattern(16, static_cast<unsigned>(at + 90));
    b[static_cast<std::size_t>(at)] = static_cast<char>(0x80);
    for (int i = at + 1; i < 16; ++i) b[static_cast<std::size_t>(i)] = 0;
    blocks.push_back(b);
  }
  blocks.push_back(Bytes(16, 0));  // all zero: no marker
  // Going back over the trailing zeros, a check meets 0x40 at index 9 instead of the 0x80 marker.
  Bytes notMarker(16, 0);
  notMarker[9] = 0x40;
  blocks.push_back(notMarker);
  return blocks;
}

TEST(AesFilterEquivalence, DecryptBlockModes) {
  const std::vector<Bytes> endings = LastBlocks();
  for (Mode mode : {Mode::kECB, Mode::kCBC}) {
    for (std::size_t blocks = 0; blocks <= 3; ++blocks) {
      // With no blocks there is no ending to put in place, so one pass is enough.
      for (std::size_t e = 0; e < (blocks == 0 ? 1 : endings.size()); ++e) {
        Bytes plain = Pattern(16 * blocks, static_cast<unsigned>(blocks));
        if (blocks > 0) std::copy(endings[e].begin(), endings[e].end(), plain.end() - 16);
        // The ciphertext that decrypts to exactly `plain`.
        const Filtered cipher = Filter(mode, true, 0, plain);
        const Bytes ct(cipher.bytes.begin(), cipher.bytes.end());
        // data() of an empty vector may be null, so the empty ciphertext is passed as a valid
        // pointer with size 0.
        const char empty = 0;
        for (int padding : kPaddings) {
          const Filtered ref = Filter(mode, false, padding, ct);
          for (unsigned int f : {0u, 1u, 5u, 16u, 17u, 31u, static_cast<unsigned int>(ct.size())}) {
            if (f > ct.size()) continue;
            SCOPED_TRACE(Name(mode) + " blocks " + std::to_string(blocks) + " ending " + std::to_string(e) +
                         " padding " + std::to_string(padding) + " filler " + std::to_string(f));
            Output out;
            unsigned int length = 0;
            const int result =
                zel::aes::Decrypt(mode, ct.empty() ? &empty : ct.data(), static_cast<unsigned int>(ct.size()), f,
                                  Padding(padding), kKey.data(), Iv(), out.slot(), length);
            // The reference runs without the filler count, so a padding error is expected for
            // every `f`, even when `f` covers the whole ciphertext.
            ASSERT_EQ(ref.threw ? RESULT_CRYPTO_EXCEPTION : RESULT_OK, result);
            if (ref.threw) continue;
            // The length ignores how much padding was removed. For 32 bytes ending in three 3s the
            // filter gives 29: `f` = 1 reports 31, the last two of them zero, and `f` = 5 reports
            // 27, cutting two data bytes.
            ASSERT_EQ(ct.size() - f, length);
            EXPECT_EQ(ToHex(Overlay(ref.bytes, length)), ToHex(out.get(), length + 1));
          }
        }
      }
    }
  }
}

TEST(AesFilterEquivalence, DecryptStreamModes) {
  for (Mode mode : {Mode::kCFB, Mode::kOFB}) {
    for (unsigned int n = 0; n <= 40; ++n) {
      // Any bytes of any length are a valid ciphertext in these modes, so none has to be encrypted
      // first.
      const Bytes ct = Pattern(n, n + 11);
      const char empty = 0;
      for (int padding : kPaddings) {
        const Filtered ref = Filter(mode, false, padding, ct);
        for (unsigned int f : {0u, 1u, 7u, n}) {
          if (f > n) continue;
          SCOPED_TRACE(Name(mode) + " length " + std::to_string(n) + " padding " + std::to_string(padding) +
                       " filler " + std::to_string(f));
          Output out;
          unsigned int length = 0;
          const int result = zel::aes::Decrypt(mode, n ? ct.data() : &empty, n, f, Padding(padding), kKey.data(), Iv(),
                                               out.slot(), length);
          ASSERT_EQ(ref.threw ? RESULT_CRYPTO_EXCEPTION : RESULT_OK, result);
          if (ref.threw) continue;
          EXPECT_EQ(ToHex(Overlay(ref.bytes, length)), ToHex(out.get(), length + 1));
        }
      }
    }
  }
}

// A filler count far above one block still decrypts every block, so the padding check sees
// the true last block, and the output holds only what the count leaves.
TEST(AesFilterEquivalence, LargeFillerCountsOverManyBlocks) {
  const Bytes plain = Pattern(16 * 700, 5);  // more than the scratch area
  for (Mode mode : {Mode::kECB, Mode::kCBC}) {
    // The plaintext fills its last block, so PKCS adds another one and the ciphertext is 11216
    // bytes.
    const Filtered cipher = Filter(mode, true, AES_PKCS_PADDING, plain);
    const Bytes ct(cipher.bytes.begin(), cipher.bytes.end());
    const Filtered ref = Filter(mode, false, AES_PKCS_PADDING, ct);
    // The counts leave 11199, 7120, 6216, 16 and 0 bytes. The first is one less than the
    // plaintext, and 6216 ends in the middle of a block.
    for (unsigned int f : {17u, 4096u, 5000u, 11200u, static_cast<unsigned int>(ct.size())}) {
      SCOPED_TRACE(Name(mode) + " filler " + std::to_string(f));
      Output out;
      unsigned int length = 0;
      ASSERT_EQ(RESULT_OK, zel::aes::Decrypt(mode, ct.data(), static_cast<unsigned int>(ct.size()), f, AES_PKCS_PADDING,
                                             kKey.data(), Iv(), out.slot(), length));
      EXPECT_EQ(ToHex(Overlay(ref.bytes, length)), ToHex(out.get(), length + 1));
    }
  }
}

}  // namespace
}  // namespace zeltest
