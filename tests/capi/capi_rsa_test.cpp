// RSA through the C interface: keys generated, exported and imported as CZelRSA reads and
// writes them, and both schemes' ciphertexts opened by the class and by the C functions
// alike, exactly and with the filler count.
#include <gtest/gtest.h>

#include <string>

#include <zelencrypt/CZelRSA.h>

#include "capi/CApiSupport.h"
#include "rsa/RsaSupport.h"

namespace zeltest {
namespace {

// The C key of the tests and the same key in a class instance.
struct KeyPair {
  CKey c;
  RsaPtr cls;
};

KeyPair& SharedPair() {
  static KeyPair pair = [] {
    KeyPair p{Generated(1024), nullptr};
    const ExportedKey texts = Export(p.c.get());
    p.cls.reset(CZelRSA::CreateInstance(texts.n, texts.e, texts.d, RSA_BIG_ENDIAN));
    return p;
  }();
  return pair;
}

struct CSealed {
  int result;
  Bytes cipherText;
  std::size_t filler;
};

CSealed CSeal(zel_rsa* key, const RsaScheme& s, const Bytes& plain) {
  COut slots;
  const int result =
      zel_rsa_encrypt(key, s.cScheme, plain.data(), plain.size(), &slots.output, &slots.length, &slots.filler);
  if (result != RESULT_OK) {
    EXPECT_TRUE(slots.Untouched());
    return {result, {}, 0};
  }
  return {result, slots.Take(), slots.filler};
}

// The C decryption's outcome as the class helpers give theirs (Opened, RsaSupport.h).
template <typename Call>
Opened COpenWith(Call&& call) {
  COut slots;
  Opened o;
  o.result = call(slots);
  if (o.result == RESULT_OK) {
    o.plain = slots.Take();
  } else {
    EXPECT_TRUE(slots.Untouched());
  }
  return o;
}

Opened COpen(zel_rsa* key, const RsaScheme& s, const Bytes& cipher, std::size_t filler) {
  return COpenWith([&](COut& slots) {
    return zel_rsa_decrypt(key, s.cScheme, cipher.data(), cipher.size(), filler, &slots.output, &slots.length);
  });
}

Opened COpenExact(zel_rsa* key, const RsaScheme& s, const Bytes& cipher) {
  return COpenWith([&](COut& slots) {
    return zel_rsa_decrypt_exact(key, s.cScheme, cipher.data(), cipher.size(), &slots.output, &slots.length);
  });
}

class CRsa : public ::testing::TestWithParam<RsaScheme> {
 protected:
  zel_rsa* c() { return SharedPair().c.get(); }
  CZelRSA& cls() { return *SharedPair().cls; }
  std::size_t k() const { return 128 - GetParam().overhead; }
};

// The C ciphertext has the class's lengths and filler count, and the class opens it; the
// C decryptions open it to the same bytes.
TEST_P(CRsa, CCiphertextsOpenedByBoth) {
  const RsaScheme& s = GetParam();
  for (std::size_t n : {std::size_t{1}, k() - 1, k(), k() + 1, 2 * k() + 5, std::size_t{1000}}) {
    SCOPED_TRACE(n);
    const Bytes plain = Pattern(n, static_cast<unsigned>(n) + 21);
    const CSealed sealed = CSeal(c(), s, plain);
    ASSERT_EQ(RESULT_OK, sealed.result);
    const Sealed reference = Seal(cls(), s, plain);
    EXPECT_EQ(reference.length, sealed.cipherText.size());
    EXPECT_EQ(reference.filler, sealed.filler);

    const auto filler = static_cast<unsigned int>(sealed.filler);
    EXPECT_EQ(ToHex(plain), ToHex(Open(cls(), s, sealed.cipherText, filler).plain));
    EXPECT_EQ(ToHex(plain), ToHex(COpen(c(), s, sealed.cipherText, sealed.filler).plain));
    EXPECT_EQ(ToHex(plain), ToHex(OpenExact(cls(), s, sealed.cipherText).plain));
    EXPECT_EQ(ToHex(plain), ToHex(COpenExact(c(), s, sealed.cipherText).plain));
  }
}

// The class's ciphertexts, intact and altered, with right and wrong filler counts: the C
// decryptions give the class's codes and bytes.
TEST_P(CRsa, ClassCiphertextsSameOutcome) {
  const RsaScheme& s = GetParam();
  const Bytes plain = Pattern(2 * k() + 3, 5);
  const Sealed sealed = Seal(cls(), s, plain);
  ASSERT_EQ(RESULT_OK, sealed.result);
  Bytes altered = sealed.cipherText;
  altered[130] = static_cast<char>(altered[130] ^ 1);
  const Bytes cut(sealed.cipherText.begin(), sealed.cipherText.end() - 1);
  for (const Bytes& cipher : {sealed.cipherText, altered, cut}) {
    const auto capacity = static_cast<unsigned int>(3 * k());
    for (unsigned int filler : {sealed.filler, 0u, capacity, capacity + 1}) {
      SCOPED_TRACE(filler);
      const Opened expected = Open(cls(), s, cipher, filler), viaC = COpen(c(), s, cipher, filler);
      EXPECT_EQ(expected.result, viaC.result);
      EXPECT_EQ(ToHex(expected.plain), ToHex(viaC.plain));
    }
    const Opened expected = OpenExact(cls(), s, cipher), viaC = COpenExact(c(), s, cipher);
    EXPECT_EQ(expected.result, viaC.result);
    EXPECT_EQ(ToHex(expected.plain), ToHex(viaC.plain));
  }
}

INSTANTIATE_TEST_SUITE_P(CApi, CRsa, ::testing::ValuesIn(kRsaSchemes),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- Keys ----------------------------------------------------------------------------------

TEST(CRsaKeys, GeneratedKeyHasItsSizeAndExponent17) {
  for (unsigned bits : {16u, 512u, 777u}) {
    SCOPED_TRACE(bits);
    const CKey key = Generated(bits);
    ASSERT_NE(nullptr, key);
    const ExportedKey texts = Export(key.get());
    const RsaPtr cls(CZelRSA::CreateInstance(texts.n, texts.e, texts.d, RSA_BIG_ENDIAN));
    EXPECT_EQ(bits, cls->GetModulusBitCount());
    EXPECT_EQ("17", texts.e);
  }
}

// Exported texts are the class's decimal getters; imported again they make the same key.
TEST(CRsaKeys, ExportImportRoundTrip) {
  const CZelRSA& cls = SharedKey(1024);
  zel_rsa* imported = nullptr;
  ASSERT_EQ(RESULT_OK, zel_rsa_import(cls.GetModulus().c_str(), cls.GetPublicExponent().c_str(),
                                      cls.GetPrivateExponent().c_str(), &imported));
  const CKey key(imported);
  const ExportedKey texts = Export(key.get());
  EXPECT_EQ(cls.GetModulus(), texts.n);
  EXPECT_EQ(cls.GetPublicExponent(), texts.e);
  EXPECT_EQ(cls.GetPrivateExponent(), texts.d);

  zel_rsa* again = nullptr;
  ASSERT_EQ(RESULT_OK, zel_rsa_import(texts.n.c_str(), texts.e.c_str(), texts.d.c_str(), &again));
  const CKey second(again);
  const ExportedKey secondTexts = Export(second.get());
  EXPECT_EQ(texts.n, secondTexts.n);
  EXPECT_EQ(texts.d, secondTexts.d);
  const Bytes plain = Pattern(40, 3);
  const CSealed sealed = CSeal(key.get(), kRsaOaep, plain);
  EXPECT_EQ(ToHex(plain), ToHex(COpenExact(second.get(), kRsaOaep, sealed.cipherText).plain));
}

// Texts in the class's other forms are read big-endian, as its text CreateInstance reads
// them with RSA_BIG_ENDIAN.
TEST(CRsaKeys, ImportReadsTextsAsTheClassDoesBigEndian) {
  struct Texts {
    const char *n, *e, *d;
  };
  for (const Texts& t : {Texts{"0x0102", "-0x123", "17o"}, Texts{"ffh", "1,000 000", "-42"}, Texts{"", "101b", "0n99"},
                         Texts{"ff", "0X1F", "7fH"}}) {
    SCOPED_TRACE(std::string(t.n) + " " + t.e + " " + t.d);
    zel_rsa* key = nullptr;
    ASSERT_EQ(RESULT_OK, zel_rsa_import(t.n, t.e, t.d, &key));
    const CKey owner(key);
    const RsaPtr cls(CZelRSA::CreateInstance(t.n, t.e, t.d, RSA_BIG_ENDIAN));
    const ExportedKey texts = Export(key);
    EXPECT_EQ(cls->GetModulus(), texts.n);
    EXPECT_EQ(cls->GetPublicExponent(), texts.e);
    EXPECT_EQ(cls->GetPrivateExponent(), texts.d);
  }
}

// A null d makes a public key: it encrypts, and decrypts nothing, as the class with d = 0.
TEST(CRsaKeys, ImportWithoutDIsAPublicKey) {
  const CZelRSA& cls = SharedKey(1024);
  zel_rsa* key = nullptr;
  ASSERT_EQ(RESULT_OK, zel_rsa_import(cls.GetModulus().c_str(), cls.GetPublicExponent().c_str(), nullptr, &key));
  const CKey owner(key);
  EXPECT_EQ("0", Export(key).d);
  const RsaPtr publicCls(CZelRSA::CreateInstance(cls.GetModulus(), cls.GetPublicExponent(), "0", RSA_BIG_ENDIAN));
  for (const RsaScheme& s : kRsaSchemes) {
    SCOPED_TRACE(s.label);
    const Bytes plain = Pattern(50, 8);
    const CSealed sealed = CSeal(key, s, plain);
    ASSERT_EQ(RESULT_OK, sealed.result);
    EXPECT_EQ(ToHex(plain), ToHex(OpenExact(SharedKey(1024), s, sealed.cipherText).plain));
    const Opened refused = COpenExact(key, s, sealed.cipherText);
    EXPECT_EQ(OpenExact(*publicCls, s, sealed.cipherText).result, refused.result);
    EXPECT_EQ(RESULT_CRYPTO_EXCEPTION, refused.result);
  }
}

// Each component is exported only where the caller asks for it.
TEST(CRsaKeys, ExportSkipsTheNullComponents) {
  const ExportedKey all = Export(SharedPair().c.get());
  char* only = nullptr;
  ASSERT_EQ(RESULT_OK, zel_rsa_export(SharedPair().c.get(), nullptr, nullptr, &only));
  EXPECT_EQ(all.d, TakeText(only));
  ASSERT_EQ(RESULT_OK, zel_rsa_export(SharedPair().c.get(), &only, nullptr, nullptr));
  EXPECT_EQ(all.n, TakeText(only));
  EXPECT_EQ(RESULT_OK, zel_rsa_export(SharedPair().c.get(), nullptr, nullptr, nullptr));
}

}  // namespace
}  // namespace zeltest
