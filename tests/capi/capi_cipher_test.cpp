// The C interface's ciphers give the classes' results byte for byte: AES in every mode and
// padding, DES in every variant, the AES-128 engine, each with the default and with a
// given key, over lengths around the block sizes; refusals of the classes come back as
// the same codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include <zelencrypt/CZelAES128.h>

#include "capi/CApiSupport.h"
#include "support/Families.h"
#include "support/VectorTest.h"
#include "zel_deployment_settings.h"

namespace zeltest {
namespace {

// One call's outcome, in a form two calls can be compared by.
struct Outcome {
  int result = RESULT_OK;
  std::string bytes;  // hex, when the call succeeded
  std::size_t length = 0;
  std::size_t filler = 0;
};

bool operator==(const Outcome& a, const Outcome& b) {
  return a.result == b.result && a.bytes == b.bytes && a.length == b.length && a.filler == b.filler;
}

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "result " << o.result << ", " << o.length << " bytes " << o.bytes << ", filler " << o.filler;
}

// The outcome of a C call; a refused call must have written nothing.
Outcome FromC(int result, const COut& slots, bool hasFiller) {
  if (result != RESULT_OK) {
    EXPECT_TRUE(slots.Untouched()) << "a refused call wrote an out-parameter";
    return {result, "", 0, 0};
  }
  return {result, ToHex(slots.Take()), slots.length, hasFiller ? slots.filler : 0};
}

// The outcome of call(&output, length, filler), a class operation.
template <typename Call>
Outcome FromClass(Call&& call) {
  Output output;
  unsigned int length = 0, filler = 0;
  const int result = call(output.slot(), length, filler);
  if (result != RESULT_OK) return {result, "", 0, 0};
  EXPECT_EQ(0, output.get()[length]);
  return {result, ToHex(output.get(), length), length, filler};
}

using zel::settings::kDefaultAesKey;
using zel::settings::kDefaultDesKey;

const char* DefaultAesKey() { return reinterpret_cast<const char*>(kDefaultAesKey); }
const char* DefaultDesKey() { return reinterpret_cast<const char*>(kDefaultDesKey); }

// A null key stands for the default one.
struct KeyChoice {
  const char* name;
  bool given;
};
const KeyChoice kKeyChoices[] = {{"DefaultKey", false}, {"GivenKey", true}};

Bytes Flipped(Bytes bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  return bytes;
}

// ---- AES ---------------------------------------------------------------------------------

class AesAgainstClass : public ::testing::TestWithParam<std::tuple<AesMode, AesPadding>> {};

// Encryption, decryption with the filler count (with a wrong count and a corrupted last
// block too), and exact decryption where the mode and padding have one: the class's codes
// and bytes, for every length from 1 to three blocks and one byte.
TEST_P(AesAgainstClass, SameCodesAndBytes) {
  const auto& [mode, padding] = GetParam();
  const Bytes given = Pattern(16, 9);
  for (const KeyChoice& choice : kKeyChoices) {
    const unsigned char* cKey = choice.given ? U8(given) : nullptr;
    const char* classKey = choice.given ? given.data() : DefaultAesKey();
    for (std::size_t n = 1; n <= 49; ++n) {
      SCOPED_TRACE(std::string(choice.name) + " length " + std::to_string(n));
      const Bytes plain = Pattern(n, static_cast<unsigned>(n));

      COut sealed;
      const Outcome c = FromC(zel_aes_encrypt(mode.cMode, padding.value, cKey, plain.data(), n, &sealed.output,
                                              &sealed.length, &sealed.filler),
                              sealed, true);
      ASSERT_EQ(FromClass([&](char** out, unsigned int& length, unsigned int& filler) {
                  return mode.cipher(plain.data(), static_cast<unsigned>(n), padding.value, classKey, out, length,
                                     filler);
                }),
                c);
      if (c.result != RESULT_OK) continue;
      const Bytes cipher = sealed.Take();

      for (const Bytes& ciphertext : {cipher, Flipped(cipher, cipher.size() - 1)}) {
        for (std::size_t f : {c.filler, c.filler + 1, std::size_t{0}}) {
          SCOPED_TRACE("filler " + std::to_string(f));
          COut opened;
          EXPECT_EQ(FromClass([&](char** out, unsigned int& length, unsigned int&) {
                      return mode.invCipher(ciphertext.data(), static_cast<unsigned>(ciphertext.size()),
                                            static_cast<unsigned>(f), padding.value, classKey, out, length);
                    }),
                    FromC(zel_aes_decrypt(mode.cMode, padding.value, cKey, ciphertext.data(), ciphertext.size(), f,
                                          &opened.output, &opened.length),
                          opened, false));
        }
        if (mode.invCipherExact == nullptr || !padding.recordsLength) continue;
        COut exact;
        EXPECT_EQ(FromClass([&](char** out, unsigned int& length, unsigned int&) {
                    return mode.invCipherExact(ciphertext.data(), static_cast<unsigned>(ciphertext.size()),
                                               padding.value, classKey, out, length);
                  }),
                  FromC(zel_aes_decrypt_exact(mode.cMode, padding.value, cKey, ciphertext.data(), ciphertext.size(),
                                              &exact.output, &exact.length),
                        exact, false));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CApi, AesAgainstClass,
                         ::testing::Combine(::testing::ValuesIn(kAesModes), ::testing::ValuesIn(kAesPaddings)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) + NamePart(std::get<1>(info.param).name);
                         });

// What the exact decryption refuses for a mode or padding, the class refuses too.
TEST(AesExactAgainstClass, RefusedWhereTheClassHasNoExactForm) {
  const Bytes block = Pattern(16);
  for (const AesMode& mode : kAesModes) {
    for (const AesPadding& padding : kAesPaddings) {
      if (mode.invCipherExact != nullptr && padding.recordsLength) continue;
      SCOPED_TRACE(std::string(mode.label) + " " + padding.name);
      COut slots;
      EXPECT_EQ(RESULT_INVALID_PARAM, zel_aes_decrypt_exact(mode.cMode, padding.value, nullptr, block.data(), 16,
                                                            &slots.output, &slots.length));
      if (mode.invCipherExact == nullptr) continue;
      Output out;
      unsigned int length = 0;
      EXPECT_EQ(RESULT_INVALID_PARAM,
                mode.invCipherExact(block.data(), 16, padding.value, DefaultAesKey(), out.slot(), length));
    }
  }
}

// ---- DES ---------------------------------------------------------------------------------

class DesAgainstClass : public ::testing::TestWithParam<DesVariant> {};

// The key given is 24 bytes: each variant reads its own share of it, as the class does.
TEST_P(DesAgainstClass, SameCodesAndBytes) {
  const DesVariant& variant = GetParam();
  const Bytes given = Pattern(24, 5);
  for (const KeyChoice& choice : kKeyChoices) {
    const unsigned char* cKey = choice.given ? U8(given) : nullptr;
    const char* classKey = choice.given ? given.data() : DefaultDesKey();
    for (std::size_t n = 1; n <= 33; ++n) {
      SCOPED_TRACE(std::string(choice.name) + " length " + std::to_string(n));
      const Bytes plain = Pattern(n, static_cast<unsigned>(n) + 3);
      COut sealed;
      const Outcome c = FromC(
          zel_des_encrypt(variant.cVariant, cKey, plain.data(), n, &sealed.output, &sealed.length, &sealed.filler),
          sealed, true);
      ASSERT_EQ(FromClass([&](char** out, unsigned int& length, unsigned int& filler) {
                  return variant.cipher(plain.data(), static_cast<unsigned>(n), classKey, out, length, filler);
                }),
                c);
      const Bytes cipher = sealed.Take();
      // Every filler count up to one past the rounded length, and a ciphertext cut short.
      for (std::size_t cut : {std::size_t{0}, std::size_t{3}}) {
        const Bytes ciphertext(cipher.begin(), cipher.end() - static_cast<std::ptrdiff_t>(cut));
        for (std::size_t f = 0; f <= 9; ++f) {
          SCOPED_TRACE("cut " + std::to_string(cut) + " filler " + std::to_string(f));
          COut opened;
          EXPECT_EQ(FromClass([&](char** out, unsigned int& length, unsigned int&) {
                      return variant.invCipher(ciphertext.data(), static_cast<unsigned>(ciphertext.size()),
                                               static_cast<unsigned>(f), classKey, out, length);
                    }),
                    FromC(zel_des_decrypt(variant.cVariant, cKey, ciphertext.data(), ciphertext.size(), f,
                                          &opened.output, &opened.length),
                          opened, false));
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CApi, DesAgainstClass, ::testing::ValuesIn(kDesVariants),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- The AES-128 engine ------------------------------------------------------------------

struct Aes128Free {
  void operator()(CZelAES128* p) const { CZelAES128::FreeInstance(&p); }
};

// The class's output for `data`: exactly its L bytes, which it releases with delete[].
std::string ClassAes128(bool encrypt, const Bytes& data, const unsigned char* key) {
  std::unique_ptr<CZelAES128, Aes128Free> aes(CZelAES128::CreateInstance());
  auto* in = reinterpret_cast<unsigned char*>(const_cast<char*>(data.data()));
  unsigned char* out = nullptr;
  const int n = static_cast<int>(data.size());
  const unsigned int length = encrypt ? aes->Cipher(in, n, key, 16, &out) : aes->InvCipher(in, n, key, 16, &out);
  const std::string hex = ToHex(reinterpret_cast<const char*>(out), length);
  delete[] out;
  return hex;
}

std::string CAes128(bool encrypt, const Bytes& data, const unsigned char* key) {
  COut slots;
  auto* const function = encrypt ? &zel_aes128_encrypt : &zel_aes128_decrypt;
  EXPECT_EQ(RESULT_OK, function(key, DataOrNull(data), data.size(), &slots.output, &slots.length));
  EXPECT_EQ((data.size() + 15) / 16 * 16, slots.length);
  return ToHex(slots.Take());
}

TEST(Aes128AgainstClass, SameBytesBothWays) {
  const Bytes given = Pattern(16, 4);
  for (const KeyChoice& choice : kKeyChoices) {
    const unsigned char* cKey = choice.given ? U8(given) : nullptr;
    const unsigned char* classKey = choice.given ? U8(given) : kDefaultAesKey;
    for (std::size_t n = 0; n <= 49; ++n) {
      SCOPED_TRACE(std::string(choice.name) + " length " + std::to_string(n));
      const Bytes data = Pattern(n, static_cast<unsigned>(n) + 1);
      EXPECT_EQ(ClassAes128(true, data, classKey), CAes128(true, data, cKey));
      EXPECT_EQ(ClassAes128(false, data, classKey), CAes128(false, data, cKey));
    }
  }
}

class Aes128KnownAnswer : public VectorTest {};

TEST_P(Aes128KnownAnswer, ReproducesTheExample) {
  const Bytes key = Vector().GetBytes<char>("KEY"), plain = Vector().GetBytes<char>("PLAINTEXT"),
              cipher = Vector().GetBytes<char>("CIPHERTEXT");
  EXPECT_EQ(ToHex(cipher), CAes128(true, plain, U8(key)));
  EXPECT_EQ(ToHex(plain), CAes128(false, cipher, U8(key)));
}

INSTANTIATE_TEST_SUITE_P(Fips197, Aes128KnownAnswer, VectorCases("aes/fips197.rsp"), VectorName);

}  // namespace
}  // namespace zeltest
