// Every decrypting operation of CZelAES with mode, padding value, filler count, key and
// ciphertext taken from the input. The result must be what the filter pipeline gives, and
// the caller's buffers must be as the frame promises.
#include <cstdint>
#include <cstring>
#include <vector>

#include <zelencrypt/CZelAES.h>

#include "FuzzSupport.h"
#include "reference/AesFilterReference.h"
#include "zel_deployment_settings.h"

namespace {

using zelfuzz::AesMode;

using InvCipher = int (*)(const char*, unsigned int, unsigned int, AESBlockPadding, const char*, char**,
                          unsigned int&);
using ShortInvCipher = int (*)(const char*, unsigned int, unsigned int, char**, unsigned int&);

struct Operation {
  AesMode mode;
  InvCipher full;
  ShortInvCipher keyless;
};

const Operation kOperations[] = {
    {AesMode::kECB, &CZelAES::AesECBInvCipher, &CZelAES::AesECBInvCipher},
    {AesMode::kCBC, &CZelAES::AesCBCInvCipher, &CZelAES::AesCBCInvCipher},
    {AesMode::kCFB, &CZelAES::AesCFBInvCipher, &CZelAES::AesCFBInvCipher},
    {AesMode::kOFB, &CZelAES::AesOFBInvCipher, &CZelAES::AesOFBInvCipher},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zelfuzz::Input in(bytes, size);
  const std::uint8_t selector = in.Byte();
  const Operation& op = kOperations[selector % 4];
  const bool keyless = (selector >> 2) % 8 == 0;
  int padding = zelfuzz::PaddingValue(in);
  const zelfuzz::Null null = zelfuzz::NullArgument(in);
  const zelfuzz::FillerChoice fillerChoice(in);
  std::vector<char> key = in.Take(16);
  key.resize(16);  // exactly the 16 bytes the operation reads
  if (keyless) {
    padding = AES_DEFAULT_PADDING;
    std::memcpy(key.data(), zel::settings::kDefaultAesKey, 16);
  }
  const std::vector<char> data = in.Rest();
  const auto length = static_cast<unsigned int>(data.size());
  const unsigned int filler = fillerChoice.Resolve(length, 16);

  zelfuzz::OutSlots slots;
  const char* dataArg = null == zelfuzz::Null::kData ? nullptr : zelfuzz::DataOrEmpty(data);
  char** outputArg = null == zelfuzz::Null::kOutput ? nullptr : &slots.output;
  const char* keyArg = null == zelfuzz::Null::kKey && !keyless ? nullptr : key.data();
  const int result = keyless ? op.keyless(dataArg, length, filler, outputArg, slots.outputLength)
                             : op.full(dataArg, length, filler, static_cast<AESBlockPadding>(padding), keyArg,
                                       outputArg, slots.outputLength);
  zelfuzz::CheckDecryptFrame(result, slots);

  // The documented result, in the frame's order of checks.
  int expected = RESULT_OK;
  zelfuzz::Expected reference;
  if (!dataArg || !outputArg || !keyArg) {
    expected = RESULT_INVALID_PARAM;
  } else if ((zelfuzz::IsBlockMode(op.mode) && length % 16 != 0) || length < filler) {
    expected = RESULT_NOT_BLOCK_ALIGNED;
  } else {
    reference = zelfuzz::ThroughFilter(op.mode, false, padding, key.data(), zel::settings::kAesIv, data.data(),
                                       length, length, length - filler);
    expected = reference.threw ? RESULT_CRYPTO_EXCEPTION : RESULT_OK;
  }
  ZEL_FUZZ_CHECK(result == expected);
  if (result == RESULT_OK) {
    ZEL_FUZZ_CHECK(slots.outputLength == length - filler);
    ZEL_FUZZ_CHECK(zelfuzz::Equal(slots.output, reference.bytes.data(), reference.bytes.size()));
  }
  return 0;
}
