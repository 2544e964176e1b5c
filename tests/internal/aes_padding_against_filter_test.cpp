// The padding unit on its own, held to Crypto++'s StreamTransformationFilter: for every
// scheme, the last block it writes on encryption, and on decryption its verdict and length
// for well-formed padding of every length, each with a bad byte at every position.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include "cipher/AesPadding.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

using CryptoPP::byte;
using SchemeDef = CryptoPP::BlockPaddingSchemeDef;
using zel::aes::Scheme;
using Block = std::array<unsigned char, 16>;

const Bytes kKey = FromHex("2b7e151628aed2a6abf7158809cf4f3c");

struct NamedScheme {
  Scheme scheme;
  const char* name;
};
const NamedScheme kSchemes[] = {{SchemeDef::NO_PADDING, "NO"},     {SchemeDef::ZEROS_PADDING, "ZEROS"},
                                {SchemeDef::PKCS_PADDING, "PKCS"}, {SchemeDef::ONE_AND_ZEROS_PADDING, "ONE_AND_ZEROS"},
                                {SchemeDef::W3C_PADDING, "W3C"},   {SchemeDef::DEFAULT_PADDING, "DEFAULT"}};

const byte* K() { return reinterpret_cast<const byte*>(kKey.data()); }

// The filter's verdict on a ciphertext: what it wrote, or the message it threw.
struct Verdict {
  bool threw = false;
  std::string message;
  std::string bytes;
};

template <typename Mode>
Verdict Filter(Scheme scheme, const byte* in, std::size_t length) {
  Verdict v;
  try {
    Mode cipher;
    cipher.SetKey(K(), 16);
    CryptoPP::StringSource(in, length, true,
                           new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::StringSink(v.bytes), scheme));
  } catch (const CryptoPP::Exception& e) {
    v.threw = true;
    v.message = e.what();
  }
  return v;
}

// The one ECB ciphertext block that decrypts to `plain`.
Block CipherBlockOf(const Block& plain) {
  Block out{};
  CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption cipher;
  cipher.SetKey(K(), 16);
  cipher.ProcessData(out.data(), plain.data(), 16);
  return out;
}

Block PlainBlockOf(const std::string& cipherText) {
  Block out{};
  CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption cipher;
  cipher.SetKey(K(), 16);
  cipher.ProcessData(out.data(), reinterpret_cast<const byte*>(cipherText.data()), 16);
  return out;
}

std::string Hex(const Block& b) { return ToHex(reinterpret_cast<const char*>(b.data()), b.size()); }

// A last block of message bytes ending in well-formed padding of `length` bytes in one
// scheme's form (length 0: message bytes only).
enum class Form { kPkcs, kOneAndZeros, kW3c };
const char* const kFormNames[] = {"pkcs", "one-and-zeros", "w3c"};

Block WellFormed(Form form, int length, unsigned seed) {
  const Bytes message = Pattern(16, seed);
  Block b{};
  std::copy(message.begin(), message.end(), b.begin());
  if (length == 0) return b;
  const int start = 16 - length;
  for (int i = start; i < 16; ++i) {
    auto& byteAt = b[static_cast<std::size_t>(i)];
    switch (form) {
      case Form::kPkcs:
        byteAt = static_cast<unsigned char>(length);
        break;
      case Form::kOneAndZeros:
        byteAt = i == start ? 0x80 : 0x00;
        break;
      case Form::kW3c:
        byteAt = i == 15 ? static_cast<unsigned char>(length) : 0x00;
        break;
    }
  }
  return b;
}

// Ways a byte goes bad: off by one bit, low or high, cleared, or turned into the marker.
struct Corruption {
  const char* name;
  unsigned char (*apply)(unsigned char);
};
const Corruption kCorruptions[] = {
    {"none", [](unsigned char b) { return b; }},
    {"xor 01", [](unsigned char b) { return static_cast<unsigned char>(b ^ 0x01); }},
    {"xor 80", [](unsigned char b) { return static_cast<unsigned char>(b ^ 0x80); }},
    {"zero", [](unsigned char) { return static_cast<unsigned char>(0x00); }},
    {"marker", [](unsigned char) { return static_cast<unsigned char>(0x80); }},
};

// Every well-formed padding with a bad byte at every position, and the blocks at the edges
// of the count's range: all 0x00, all 0x10 (sixteen bytes of sixteen), all 0x11.
std::vector<std::pair<std::string, Block>> LastBlocks() {
  std::vector<std::pair<std::string, Block>> blocks;
  for (Form form : {Form::kPkcs, Form::kOneAndZeros, Form::kW3c}) {
    for (int length = 0; length <= 16; ++length) {
      for (int at = 0; at < 16; ++at) {
        for (const Corruption& bad : kCorruptions) {
          if (&bad == &kCorruptions[0] && at != 0) continue;  // one uncorrupted block is enough
          Block b = WellFormed(form, length, static_cast<unsigned>(17 * length + at));
          b[static_cast<std::size_t>(at)] = bad.apply(b[static_cast<std::size_t>(at)]);
          blocks.emplace_back(std::string(kFormNames[static_cast<int>(form)]) + " padding of " +
                                  std::to_string(length) + ", byte " + std::to_string(at) + " " + bad.name,
                              b);
        }
      }
    }
  }
  for (unsigned char fill : {0x00, 0x10, 0x11}) {
    Block b{};
    b.fill(fill);
    blocks.emplace_back("all " + std::to_string(fill), b);
  }
  return blocks;
}

TEST(AesPaddingAgainstFilter, CheckAndRemoveDecideAsTheFilter) {
  int accepted = 0, refused = 0;
  for (const auto& [name, plain] : LastBlocks()) {
    const Block cipher = CipherBlockOf(plain);
    for (const NamedScheme& s : kSchemes) {
      SCOPED_TRACE(std::string(s.name) + " on " + name + ": " + Hex(plain));
      const Verdict ref = Filter<CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption>(s.scheme, cipher.data(), 16);
      const zel::aes::PaddingCheck check = zel::aes::CheckPadding(s.scheme, plain.data());
      ASSERT_EQ(!ref.threw, check.valid);
      if (ref.threw) {
        ++refused;
        EXPECT_EQ(0u, check.length);
        try {
          (void)zel::aes::PaddingToRemove(s.scheme, plain.data());
          ADD_FAILURE() << "PaddingToRemove accepted it";
        } catch (const CryptoPP::InvalidCiphertext& e) {
          EXPECT_EQ(ref.message, e.what());
        }
      } else {
        ++accepted;
        EXPECT_EQ(16 - ref.bytes.size(), check.length);
        EXPECT_EQ(check.length, zel::aes::PaddingToRemove(s.scheme, plain.data()));
      }
    }
  }
  // Both verdicts must have been reached, or the table does not test what it says.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}

TEST(AesPaddingAgainstFilter, PadLastBlockWritesWhatTheFilterEncrypts) {
  for (const NamedScheme& s : kSchemes) {
    for (std::size_t tail = 0; tail < 16; ++tail) {
      SCOPED_TRACE(std::string(s.name) + " tail " + std::to_string(tail));
      const Bytes message = Pattern(tail, static_cast<unsigned>(tail + 40));
      const auto* in = reinterpret_cast<const byte*>(message.data());
      const Verdict ref = Filter<CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption>(s.scheme, in, tail);
      Block block{};
      block.fill(0xA5);  // every byte must be written when a block is
      const bool padded = zel::aes::PadLastBlock(s.scheme, in, tail, block.data());
      if (ref.threw) {
        // NO_PADDING on a partial block: the callers refuse it before any padding.
        EXPECT_EQ(SchemeDef::NO_PADDING, s.scheme);
        EXPECT_FALSE(padded);
        continue;
      }
      ASSERT_EQ(ref.bytes.size() == 16, padded) << ref.bytes.size() << " bytes from the filter";
      if (padded) {
        EXPECT_EQ(Hex(PlainBlockOf(ref.bytes)), Hex(block));
      }
    }
  }
}

// An empty ciphertext is refused by exactly the schemes that remove padding.
TEST(AesPaddingAgainstFilter, RemovesPaddingNamesTheSchemesThatRefuseNoBlock) {
  for (const NamedScheme& s : kSchemes) {
    SCOPED_TRACE(s.name);
    const byte none = 0;
    const Verdict ref = Filter<CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption>(s.scheme, &none, 0);
    EXPECT_EQ(ref.threw, zel::aes::RemovesPadding(s.scheme));
  }
}

}  // namespace
}  // namespace zeltest
