// Every decrypting operation of CZelDES with the variant, key, filler count and ciphertext
// taken from the input, held to block-by-block ECB over the zero-completed input; and the
// encrypting twin of the same bytes, which must decrypt back to them.
#include <cstdint>
#include <cstring>
#include <vector>

#include <cryptopp/des.h>

#include <zelencrypt/CZelDES.h>

#include "FuzzSupport.h"
#include "ZelFamilies.h"
#include "zel_deployment_settings.h"

namespace {

// The reference: each 8-byte block of the zero-completed input on its own.
std::vector<char> Ecb(std::size_t keyLength, bool encrypt, const std::vector<char>& key,
                      const std::vector<char>& data) {
  // The length rounds up to whole blocks and the zero fill completes a short last block: 13 bytes
  // give (13 + 7) / 8 * 8 = 16, the last three zero. Empty data gives an empty vector, and the
  // loop below never runs.
  std::vector<char> out((data.size() + 7) / 8 * 8, 0);
  if (!data.empty()) std::memcpy(out.data(), data.data(), data.size());
  const auto* k = reinterpret_cast<const CryptoPP::byte*>(key.data());
  auto* p = reinterpret_cast<CryptoPP::byte*>(out.data());
  auto run = [&](CryptoPP::BlockTransformation&& cipher) {
    // A null xor block means no chaining, and equal input and output pointers replace each block
    // in place.
    for (std::size_t i = 0; i < out.size(); i += 8) cipher.ProcessAndXorBlock(p + i, nullptr, p + i);
  };
  if (keyLength == 8) {
    if (encrypt)
      run(CryptoPP::DES::Encryption(k, 8));
    else
      run(CryptoPP::DES::Decryption(k, 8));
  } else if (keyLength == 16) {
    if (encrypt)
      run(CryptoPP::DES_EDE2::Encryption(k, 16));
    else
      run(CryptoPP::DES_EDE2::Decryption(k, 16));
  } else {
    if (encrypt)
      run(CryptoPP::DES_EDE3::Encryption(k, 24));
    else
      run(CryptoPP::DES_EDE3::Decryption(k, 24));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zelfuzz::Input in(bytes, size);
  // One byte makes two choices: the remainder by 3 picks the variant, and the quotient's remainder
  // by 8 picks the keyless form. Selector 25 gives variant 1, and 25 / 3 = 8 makes it keyless.
  const std::uint8_t selector = in.Byte();
  const zel::families::DesVariant& variant = zel::families::kDesVariants[selector % 3];
  const bool keyless = (selector / 3) % 8 == 0;
  const zelfuzz::Null null = zelfuzz::NullArgument(in);
  const zelfuzz::FillerChoice fillerChoice(in);
  std::vector<char> key = in.Take(variant.keyLength);
  key.resize(variant.keyLength);  // exactly the bytes the variant reads
  // The key now holds what the short forms are expected to use, so the reference and the final
  // decryption need no keyless case. The input's key bytes were taken all the same, so the data
  // starts at the same place in both forms.
  if (keyless) key.assign(zel::settings::kDefaultDesKey, zel::settings::kDefaultDesKey + variant.keyLength);
  const std::vector<char> data = in.Rest();
  const auto length = static_cast<unsigned int>(data.size());
  const unsigned int filler = fillerChoice.Resolve(length, 8);
  const unsigned int rounded = (length + 7) / 8 * 8;

  zelfuzz::OutSlots slots;
  const char* dataArg = null == zelfuzz::Null::kData ? nullptr : zelfuzz::DataOrEmpty(data);
  char** outputArg = null == zelfuzz::Null::kOutput ? nullptr : &slots.output;
  // The short form takes no key argument, so a null key choice is dropped there and no refusal is
  // expected for it.
  const char* keyArg = null == zelfuzz::Null::kKey && !keyless ? nullptr : key.data();
  const int result = keyless ? variant.shortInvCipher(dataArg, length, filler, outputArg, slots.outputLength)
                             : variant.invCipher(dataArg, length, filler, keyArg, outputArg, slots.outputLength);
  zelfuzz::CheckDecryptFrame(result, slots);

  // Null arguments are judged before the filler count, so this result is expected even when the
  // filler is also too large.
  if (!dataArg || !outputArg || !keyArg) {
    ZEL_FUZZ_CHECK(result == RESULT_INVALID_PARAM);
    return 0;
  }
  // For 13 bytes, rounded to 16, a filler of 17 is refused while 16 gives an empty output.
  if (rounded < filler) {
    ZEL_FUZZ_CHECK(result == RESULT_NOT_BLOCK_ALIGNED);
    return 0;
  }
  ZEL_FUZZ_CHECK(result == RESULT_OK);
  // Any filler count up to the rounded length only shortens the output.
  ZEL_FUZZ_CHECK(slots.outputLength == rounded - filler);
  const std::vector<char> plain = Ecb(variant.keyLength, false, key, data);
  ZEL_FUZZ_CHECK(zelfuzz::Equal(slots.output, plain.data(), slots.outputLength));

  // The same bytes as plaintext: encrypted, then decrypted with the filler count returned.
  if (length == 0) return 0;
  zelfuzz::OutSlots sealed;
  const int encrypted =
      keyless
          ? variant.shortCipher(data.data(), length, &sealed.output, sealed.outputLength, sealed.fillerCount)
          : variant.cipher(data.data(), length, key.data(), &sealed.output, sealed.outputLength, sealed.fillerCount);
  ZEL_FUZZ_CHECK(encrypted == RESULT_OK);
  // 13 bytes must give 16 bytes of ciphertext and a filler of 3; a whole number of blocks gives a
  // filler of 0.
  ZEL_FUZZ_CHECK(sealed.outputLength == rounded && sealed.fillerCount == rounded - length);
  // This reads one byte past the ciphertext, so the output buffer must hold rounded + 1 bytes.
  ZEL_FUZZ_CHECK(sealed.output[rounded] == 0);
  const std::vector<char> expected = Ecb(variant.keyLength, true, key, data);
  ZEL_FUZZ_CHECK(zelfuzz::Equal(sealed.output, expected.data(), rounded));
  zelfuzz::OutSlots opened;
  const std::vector<char> cipherText(sealed.output, sealed.output + rounded);
  // The form with an explicit key is used even after a keyless encryption, which also ties the
  // short form to the default key.
  ZEL_FUZZ_CHECK(variant.invCipher(cipherText.data(), rounded, sealed.fillerCount, key.data(), &opened.output,
                                   opened.outputLength) == RESULT_OK);
  ZEL_FUZZ_CHECK(opened.outputLength == length && zelfuzz::Equal(opened.output, data.data(), length));
  ZEL_FUZZ_CHECK(opened.output[length] == 0);
  return 0;
}
