// CZelAES encryption against OpenSSL's EVP AES-128, every mode and padding value: the same
// bytes, lengths and filler count, and the ciphertext decrypts back to the input.
#include <cstdint>
#include <cstring>
#include <vector>

#include <openssl/evp.h>

#include <zelencrypt/CZelAES.h>

#include "FuzzSupport.h"
#include "ZelFamilies.h"
#include "reference/AesFilterReference.h"
#include "zel_deployment_settings.h"

namespace {

// Each mode with OpenSSL's cipher for it; the order is that of the corpus's selectors.
struct Operation {
  const zel::families::AesMode* mode;
  const EVP_CIPHER* (*evp)();
};

const Operation kOperations[] = {
    {&zel::families::kAesEcb, &EVP_aes_128_ecb},
    {&zel::families::kAesCbc, &EVP_aes_128_cbc},
    {&zel::families::kAesCfb, &EVP_aes_128_cfb128},
    {&zel::families::kAesOfb, &EVP_aes_128_ofb},
};

// OpenSSL's encryption of `plain`, with or without its PKCS #7 padding.
std::vector<unsigned char> Evp(const Operation& op, const char* key, const std::vector<unsigned char>& plain,
                               bool pkcs) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ZEL_FUZZ_CHECK(ctx != nullptr);
  std::vector<unsigned char> out(plain.size() + 32);
  int written = 0, final = 0;
  const bool ok = EVP_EncryptInit_ex(ctx, op.evp(), nullptr, reinterpret_cast<const unsigned char*>(key),
                                     zel::settings::kAesIv) == 1 &&
                  EVP_CIPHER_CTX_set_padding(ctx, pkcs ? 1 : 0) == 1 &&
                  EVP_EncryptUpdate(ctx, out.data(), &written, plain.data(), static_cast<int>(plain.size())) == 1 &&
                  EVP_EncryptFinal_ex(ctx, out.data() + written, &final) == 1;
  EVP_CIPHER_CTX_free(ctx);
  ZEL_FUZZ_CHECK(ok);
  out.resize(static_cast<std::size_t>(written + final));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zelfuzz::Input in(bytes, size);
  const std::uint8_t selector = in.Byte();
  const Operation& op = kOperations[selector % 4];
  const bool keyless = (selector >> 2) % 8 == 0;
  int padding = zelfuzz::PaddingValue(in);
  std::vector<char> key = in.Take(16);
  key.resize(16);
  if (keyless) {
    padding = AES_DEFAULT_PADDING;
    std::memcpy(key.data(), zel::settings::kDefaultAesKey, 16);
  }
  const std::vector<char> data = in.Rest();
  const auto n = static_cast<unsigned int>(data.size());

  zelfuzz::OutSlots slots;
  const char* dataArg = zelfuzz::DataOrEmpty(data);
  const int result = keyless ? op.mode->shortCipher(dataArg, n, &slots.output, slots.outputLength, slots.fillerCount)
                             : op.mode->cipher(dataArg, n, static_cast<AESBlockPadding>(padding), key.data(),
                                               &slots.output, slots.outputLength, slots.fillerCount);

  // Refused before any work: nothing written.
  const bool block = op.mode->blockMode;
  if (n == 0 || (block && padding == AES_NO_PADDING && n % 16 != 0)) {
    ZEL_FUZZ_CHECK(result == (n == 0 ? RESULT_INVALID_PARAM : RESULT_NOT_BLOCK_ALIGNED));
    ZEL_FUZZ_CHECK(slots.OutputUntouched() && slots.LengthUntouched() && slots.FillerUntouched());
    return 0;
  }

  // The lengths are decided by the padding value alone and written even when the cipher
  // then refuses the scheme.
  const unsigned int expectedLength = padding == AES_NO_PADDING ? n : (n / 16 + 1) * 16;
  ZEL_FUZZ_CHECK(slots.outputLength == expectedLength);
  ZEL_FUZZ_CHECK(slots.fillerCount == expectedLength - n);

  using S = CryptoPP::BlockPaddingSchemeDef;
  const auto scheme = zelfuzz::SchemeOf(padding);
  if (!block && (scheme == S::PKCS_PADDING || scheme == S::ONE_AND_ZEROS_PADDING)) {
    ZEL_FUZZ_CHECK(result == RESULT_CRYPTO_EXCEPTION);
    ZEL_FUZZ_CHECK(slots.output == nullptr);
    return 0;
  }
  ZEL_FUZZ_CHECK(result == RESULT_OK);
  ZEL_FUZZ_CHECK(slots.output[expectedLength] == 0);

  // What OpenSSL makes of the same bytes, padded the way the scheme pads them.
  std::vector<unsigned char> plain(data.begin(), data.end());
  std::vector<unsigned char> expected;
  if (!block || scheme == S::NO_PADDING) {
    expected = Evp(op, key.data(), plain, false);
  } else if (scheme == S::PKCS_PADDING || scheme == S::DEFAULT_PADDING) {
    expected = Evp(op, key.data(), plain, true);
  } else if (scheme == S::ZEROS_PADDING) {
    if (n % 16 != 0) plain.resize(expectedLength, 0);
    expected = Evp(op, key.data(), plain, false);
  } else {  // one-and-zeros
    plain.push_back(0x80);
    plain.resize(expectedLength, 0);
    expected = Evp(op, key.data(), plain, false);
  }
  // Stream modes and a whole-block ZEROS input leave unencrypted zero bytes behind.
  expected.resize(expectedLength, 0);
  ZEL_FUZZ_CHECK(zelfuzz::Equal(slots.output, expected.data(), expectedLength));

  // And back again with the filler count that came out.
  zelfuzz::OutSlots back;
  const std::vector<char> cipherText(slots.output, slots.output + expectedLength);
  const int inverse =
      op.mode->invCipher(cipherText.data(), expectedLength, slots.fillerCount, static_cast<AESBlockPadding>(padding),
                         key.data(), &back.output, back.outputLength);
  ZEL_FUZZ_CHECK(inverse == RESULT_OK);
  ZEL_FUZZ_CHECK(back.outputLength == n);
  ZEL_FUZZ_CHECK(zelfuzz::Equal(back.output, data.data(), n));
  ZEL_FUZZ_CHECK(back.output[n] == 0);
  return 0;
}
