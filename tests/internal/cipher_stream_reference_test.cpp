// The cipher streams against Crypto++'s own mode objects and filters, and the AES stream
// body (which takes the IV) over the SP 800-38A vectors, every cut of each.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include <cryptopp/aes.h>
#include <cryptopp/des.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include "cipher/AesStream.h"
#include "cipher/AesVectors.h"
#include "cipher/CipherStreamSupport.h"
#include "support/VectorTest.h"

namespace zeltest {
namespace {

using CryptoPP::AES;
using CryptoPP::byte;
using Scheme = CryptoPP::BlockPaddingSchemeDef;
using zel::aes::Mode;

Mode ModeOf(const AesMode& m) {
  const std::string_view label = m.label;
  if (label == "ECB") return Mode::kECB;
  if (label == "CBC") return Mode::kCBC;
  if (label == "CFB") return Mode::kCFB;
  return Mode::kOFB;
}

const byte* B(const char* p) { return reinterpret_cast<const byte*>(p); }

// The filter's scheme for a public padding value, by name.
Scheme::BlockPaddingScheme SchemeOf(int padding) {
  switch (padding) {
    case AES_NO_PADDING:
      return Scheme::NO_PADDING;
    case AES_ZEROS_PADDING:
      return Scheme::ZEROS_PADDING;
    case AES_PKCS_PADDING:
      return Scheme::PKCS_PADDING;
    case AES_ONE_AND_ZEROS_PADDING:
      return Scheme::ONE_AND_ZEROS_PADDING;
    default:
      return Scheme::DEFAULT_PADDING;
  }
}

std::unique_ptr<CryptoPP::StreamTransformation> MakeMode(const AesMode& m, bool encrypt, const char* key,
                                                         const unsigned char* iv) {
  switch (ModeOf(m)) {
    case Mode::kECB:
      if (encrypt) return std::make_unique<CryptoPP::ECB_Mode<AES>::Encryption>(B(key), 16);
      return std::make_unique<CryptoPP::ECB_Mode<AES>::Decryption>(B(key), 16);
    case Mode::kCBC:
      if (encrypt) return std::make_unique<CryptoPP::CBC_Mode<AES>::Encryption>(B(key), 16, iv);
      return std::make_unique<CryptoPP::CBC_Mode<AES>::Decryption>(B(key), 16, iv);
    case Mode::kCFB:
      if (encrypt) return std::make_unique<CryptoPP::CFB_Mode<AES>::Encryption>(B(key), 16, iv);
      return std::make_unique<CryptoPP::CFB_Mode<AES>::Decryption>(B(key), 16, iv);
    case Mode::kOFB:
    default:
      return std::make_unique<CryptoPP::OFB_Mode<AES>::Encryption>(B(key), 16, iv);
  }
}

// The filter's output, or null when it throws.
std::unique_ptr<Bytes> Filter(CryptoPP::StreamTransformation& t, Scheme::BlockPaddingScheme scheme, const Bytes& in) {
  try {
    std::string out;
    CryptoPP::StringSource(reinterpret_cast<const byte*>(in.data()), in.size(), true,
                           new CryptoPP::StreamTransformationFilter(t, new CryptoPP::StringSink(out), scheme));
    return std::make_unique<Bytes>(out.begin(), out.end());
  } catch (const CryptoPP::Exception&) {
    return nullptr;
  }
}

const int kPaddings[] = {
    AES_NO_PADDING, AES_ZEROS_PADDING, AES_PKCS_PADDING, AES_ONE_AND_ZEROS_PADDING, AES_DEFAULT_PADDING, 9};

// The stream's ciphertext is the filter's, then the filler as zero bytes where no block
// carries it (CFB and OFB, or ZEROS_PADDING over whole blocks); its decryption is the
// filter's, cut by the filler count.
TEST(CipherStreamReference, AesAgainstCryptoppFilters) {
  const Bytes key = Pattern(16, 31);
  const unsigned char* iv = zel::settings::kAesIv;
  for (const AesMode& m : kAesModes) {
    for (int padding : kPaddings) {
      if (!m.blockMode && (padding == AES_PKCS_PADDING || padding == AES_ONE_AND_ZEROS_PADDING)) continue;
      // CFB and OFB take any scheme but those as no padding at all.
      const auto scheme = m.blockMode ? SchemeOf(padding) : Scheme::NO_PADDING;
      for (std::size_t n : CipherStreamLengths()) {
        if (n == 0) continue;  // refused by the streams, taken by the filter
        SCOPED_TRACE(testing::Message() << m.label << " padding " << padding << " length " << n);
        const Bytes message = Pattern(n, static_cast<unsigned>(n) + 40);
        auto enc = MakeMode(m, true, key.data(), iv);
        const std::unique_ptr<Bytes> reference = Filter(*enc, scheme, message);
        const Outcome ours = AesStream(CIPHER_ENCRYPT, m, padding, key.data(), 0, CipherCuts()[8], message);
        if (reference == nullptr) {
          EXPECT_EQ(RESULT_NOT_BLOCK_ALIGNED, ours.result);
          continue;
        }
        ASSERT_EQ(RESULT_OK, ours.result);
        const std::size_t padded = padding == AES_NO_PADDING ? n : (n / 16 + 1) * 16;
        EXPECT_EQ(padded - n, ours.filler);
        Bytes expected = *reference;
        expected.resize(padded, 0);
        ASSERT_EQ(ToHex(expected), ours.hex);

        const Bytes cipher = FromOutcome(ours);
        auto dec = MakeMode(m, false, key.data(), iv);
        const bool exact = ExactDecryption(m, padding);
        const std::unique_ptr<Bytes> plain = Filter(*dec, scheme, exact ? *reference : cipher);
        ASSERT_NE(nullptr, plain);
        Bytes kept = *plain;
        if (!exact) kept.resize(cipher.size() - ours.filler);
        EXPECT_EQ(ToHex(message), ToHex(kept));
        EXPECT_EQ(
            ToHex(kept),
            AesStream(CIPHER_DECRYPT, m, padding, key.data(), exact ? 0 : ours.filler, CipherCuts()[8], cipher).hex);
      }
    }
  }
}

// DES: ECB over the zero-completed message, as Crypto++'s ECB mode gives it.
TEST(CipherStreamReference, DesAgainstCryptoppEcb) {
  for (const DesVariant& v : kDesVariants) {
    const Bytes key = Pattern(v.keyLength, 32);
    for (std::size_t n : CipherStreamLengths()) {
      if (n == 0) continue;
      SCOPED_TRACE(testing::Message() << v.label << " length " << n);
      Bytes message = Pattern(n, static_cast<unsigned>(n) + 50);
      const Outcome ours = DesStream(CIPHER_ENCRYPT, v, key.data(), 0, CipherCuts()[8], message);
      ASSERT_EQ(RESULT_OK, ours.result);
      Bytes completed = message;
      completed.resize((n + 7) / 8 * 8, 0);
      EXPECT_EQ(completed.size() - n, ours.filler);
      std::unique_ptr<CryptoPP::StreamTransformation> ecb;
      if (v.keyLength == 8) ecb = std::make_unique<CryptoPP::ECB_Mode<CryptoPP::DES>::Encryption>(B(key.data()), 8);
      if (v.keyLength == 16)
        ecb = std::make_unique<CryptoPP::ECB_Mode<CryptoPP::DES_EDE2>::Encryption>(B(key.data()), 16);
      if (v.keyLength == 24)
        ecb = std::make_unique<CryptoPP::ECB_Mode<CryptoPP::DES_EDE3>::Encryption>(B(key.data()), 24);
      const std::unique_ptr<Bytes> reference = Filter(*ecb, Scheme::NO_PADDING, completed);
      ASSERT_NE(nullptr, reference);
      EXPECT_EQ(ToHex(*reference), ours.hex);
      EXPECT_EQ(ToHex(message), DesStream(CIPHER_DECRYPT, v, key.data(), ours.filler, CipherCuts()[8], *reference).hex);
    }
  }
}

// The published vectors with their own IVs through the stream body, every cut, both ways.
TEST(CipherStreamReference, Sp80038aEveryCut) {
  for (const SpFile& f : kSpFiles) {
    ForEachVector(f.file, [&](Case& v) {
      const Bytes key = v.GetBytes<char>("KEY"), plain = v.GetBytes<char>("PLAINTEXT"),
                  cipher = v.GetBytes<char>("CIPHERTEXT");
      const Bytes iv = v.Has("IV") ? v.GetBytes<char>("IV") : Bytes(16, 0);
      const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.data());
      for (const Split& cut : CipherCuts()) {
        SCOPED_TRACE(cut.name);
        zel::aes::AesStream enc(true, ModeOf(*f.mode), AES_NO_PADDING, key.data(), ivBytes, 0);
        EXPECT_EQ((Outcome{RESULT_OK, ToHex(cipher), 0}), Drive(enc, cut, plain));
        zel::aes::AesStream dec(false, ModeOf(*f.mode), AES_NO_PADDING, key.data(), ivBytes, 0);
        EXPECT_EQ((Outcome{RESULT_OK, ToHex(plain), 0}), Drive(dec, cut, cipher));
        // A second message on the same instance starts from the IV again.
        EXPECT_EQ((Outcome{RESULT_OK, ToHex(cipher), 0}), Drive(enc, cut, plain));
      }
      // CFB and OFB: a partial last segment is the leading bytes of the keystream block.
      if (!f.mode->blockMode) {
        const Bytes head(plain.begin(), plain.end() - 5);
        zel::aes::AesStream enc(true, ModeOf(*f.mode), AES_NO_PADDING, key.data(), ivBytes, 0);
        EXPECT_EQ(ToHex(Bytes(cipher.begin(), cipher.end() - 5)), Drive(enc, CipherCuts()[3], head).hex);
      }
    });
  }
}

}  // namespace
}  // namespace zeltest
