// Every decrypting operation of CZelAES with mode, padding value, filler count, key and
// ciphertext taken from the input. The result must be what the filter pipeline gives, and
// the caller's buffers must be as the frame promises. The exact operations of ECB and CBC
// must agree with InvCipher given the filler count the padding held.
#include <cstdint>
#include <cstring>
#include <vector>

#include <zelencrypt/CZelAES.h>

#include "FuzzSupport.h"
#include "ZelFamilies.h"
#include "reference/AesFilterReference.h"
#include "zel_deployment_settings.h"

namespace {

using zelfuzz::AesMode;

// Each mode with the reference's name for it; the order is that of the corpus's selectors.
struct Operation {
  const zel::families::AesMode* mode;
  AesMode reference;
};

const Operation kOperations[] = {
    {&zel::families::kAesEcb, AesMode::kECB},
    {&zel::families::kAesCbc, AesMode::kCBC},
    {&zel::families::kAesCfb, AesMode::kCFB},
    {&zel::families::kAesOfb, AesMode::kOFB},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zelfuzz::Input in(bytes, size);
  const std::uint8_t selector = in.Byte();
  const Operation& op = kOperations[selector % 4];
  const zel::families::AesMode& mode = *op.mode;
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
  const int result = keyless ? mode.shortInvCipher(dataArg, length, filler, outputArg, slots.outputLength)
                             : mode.invCipher(dataArg, length, filler, static_cast<AESBlockPadding>(padding), keyArg,
                                              outputArg, slots.outputLength);
  zelfuzz::CheckDecryptFrame(result, slots);

  // The documented result, in the frame's order of checks.
  int expected = RESULT_OK;
  zelfuzz::Expected reference;
  if (!dataArg || !outputArg || !keyArg) {
    expected = RESULT_INVALID_PARAM;
  } else if ((mode.blockMode && length % 16 != 0) || length < filler) {
    expected = RESULT_NOT_BLOCK_ALIGNED;
  } else {
    reference = zelfuzz::ThroughFilter(op.reference, false, padding, key.data(), zel::settings::kAesIv, data.data(),
                                       length, length, length - filler);
    expected = reference.threw ? RESULT_CRYPTO_EXCEPTION : RESULT_OK;
  }
  ZEL_FUZZ_CHECK(result == expected);
  if (result == RESULT_OK) {
    ZEL_FUZZ_CHECK(slots.outputLength == length - filler);
    ZEL_FUZZ_CHECK(zelfuzz::Equal(slots.output, reference.bytes.data(), reference.bytes.size()));
  }

  if (mode.invCipherExact == nullptr) return 0;
  // Exact: InvCipher's code with no filler count (AES_NO_PADDING and AES_ZEROS_PADDING are
  // refused as arguments); on success InvCipher's bytes with the filler count found.
  auto invCipher = [&](unsigned int f, zelfuzz::OutSlots& s) {
    return keyless ? mode.shortInvCipher(dataArg, length, f, outputArg ? &s.output : nullptr, s.outputLength)
                   : mode.invCipher(dataArg, length, f, static_cast<AESBlockPadding>(padding), keyArg,
                                    outputArg ? &s.output : nullptr, s.outputLength);
  };
  zelfuzz::OutSlots exact, unpadded;
  const int exactResult =
      keyless ? mode.shortInvCipherExact(dataArg, length, outputArg ? &exact.output : nullptr, exact.outputLength)
              : mode.invCipherExact(dataArg, length, static_cast<AESBlockPadding>(padding), keyArg,
                                    outputArg ? &exact.output : nullptr, exact.outputLength);
  zelfuzz::CheckDecryptFrame(exactResult, exact);
  const int unpaddedResult = invCipher(0, unpadded);
  const bool noLength = padding == AES_NO_PADDING || padding == AES_ZEROS_PADDING;
  ZEL_FUZZ_CHECK(exactResult == (noLength ? RESULT_INVALID_PARAM : unpaddedResult));
  if (exactResult == RESULT_OK) {
    zelfuzz::OutSlots cut;
    ZEL_FUZZ_CHECK(exact.outputLength <= length);
    ZEL_FUZZ_CHECK(invCipher(length - exact.outputLength, cut) == RESULT_OK);
    ZEL_FUZZ_CHECK(cut.outputLength == exact.outputLength);
    ZEL_FUZZ_CHECK(zelfuzz::Equal(cut.output, exact.output, exact.outputLength + 1));
  }
  return 0;
}
