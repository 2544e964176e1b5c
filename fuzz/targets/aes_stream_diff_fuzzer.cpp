// CZelAESStream against the one-shot CZelAES calls: mode, padding, key, direction, filler
// count, data and the cuts all from the input; bytes, filler counts and result codes must
// agree. An encryption's output is then decrypted by a stream as well.
#include <cstdint>
#include <vector>

#include <zelencrypt/CZelAES.h>
#include <zelencrypt/CZelAESStream.h>

#include "FuzzSupport.h"
#include "ZelFamilies.h"
#include "reference/StreamRun.h"
#include "zel_deployment_settings.h"

namespace {

using zel::families::AesMode;
using zelfuzz::Outcome;

// Refused when the stream is made, whatever the message: the one-shot call refuses every
// message too, an empty one as empty first.
bool RefusedPadding(const AesMode& m, int padding) {
  return !m.blockMode && (padding == AES_PKCS_PADDING || padding == AES_ONE_AND_ZEROS_PADDING);
}

bool Exact(const AesMode& m, int padding) {
  return m.blockMode && padding != AES_NO_PADDING && padding != AES_ZEROS_PADDING;
}

Outcome OneShotEncrypt(const AesMode& m, int padding, const char* key, const std::vector<char>& data) {
  zelfuzz::OutSlots slots;
  const int r =
      m.cipher(zelfuzz::DataOrEmpty(data), static_cast<unsigned int>(data.size()),
               static_cast<AESBlockPadding>(padding), key, &slots.output, slots.outputLength, slots.fillerCount);
  if (r != RESULT_OK) return zelfuzz::Refused(r);
  return {RESULT_OK, std::vector<char>(slots.output, slots.output + slots.outputLength), slots.fillerCount};
}

// InvCipher, or where the padding records the length InvCipherExact with the count checked
// against the padding found.
Outcome OneShotDecrypt(const AesMode& m, int padding, const char* key, const std::vector<char>& data,
                       std::size_t filler) {
  zelfuzz::OutSlots slots;
  const auto n = static_cast<unsigned int>(data.size());
  const auto p = static_cast<AESBlockPadding>(padding);
  if (Exact(m, padding)) {
    if (filler > 16) return zelfuzz::Refused(RESULT_NOT_BLOCK_ALIGNED);
    const int r = m.invCipherExact(zelfuzz::DataOrEmpty(data), n, p, key, &slots.output, slots.outputLength);
    if (r != RESULT_OK) return zelfuzz::Refused(r);
    const std::size_t removed = n - slots.outputLength;
    if (filler != 0 && filler != removed) return zelfuzz::Refused(RESULT_NOT_BLOCK_ALIGNED);
    return {RESULT_OK, std::vector<char>(slots.output, slots.output + slots.outputLength), removed};
  }
  const int r = m.invCipher(zelfuzz::DataOrEmpty(data), n, static_cast<unsigned int>(filler), p, key, &slots.output,
                            slots.outputLength);
  if (r != RESULT_OK) return zelfuzz::Refused(r);
  return {RESULT_OK, std::vector<char>(slots.output, slots.output + slots.outputLength), filler};
}

Outcome Streamed(CipherDirection direction, const AesMode& m, int padding, const char* key, bool keyless,
                 std::size_t filler, const std::vector<char>& data, std::uint32_t seed) {
  CZelAESStream* s = nullptr;
  const auto p = static_cast<AESBlockPadding>(padding);
  const int r = keyless ? CZelAESStream::CreateInstance(direction, m.streamMode, p, filler, &s)
                        : CZelAESStream::CreateInstance(direction, m.streamMode, p, key, filler, &s);
  if (r != RESULT_OK) {
    ZEL_FUZZ_CHECK(s == nullptr);
    return zelfuzz::Refused(r);
  }
  Outcome o = zelfuzz::Drive(*s, data, seed, 15, 16);
  // A second message on the same instance starts afresh.
  if (seed & 0x100) ZEL_FUZZ_CHECK(zelfuzz::Drive(*s, data, seed >> 9, 15, 16) == o);
  CZelAESStream::FreeInstance(&s);
  ZEL_FUZZ_CHECK(s == nullptr);
  return o;
}

// The stream refuses these paddings before it sees a message; the one-shot call checks the
// message's length first (an empty plaintext, a filler count beyond the ciphertext).
void Compare(const Outcome& oneShot, const Outcome& stream, const AesMode& m, int padding, bool decrypting,
             bool empty) {
  if (RefusedPadding(m, padding)) {
    ZEL_FUZZ_CHECK(stream.result == RESULT_CRYPTO_EXCEPTION);
    const int lengthCode = decrypting ? RESULT_NOT_BLOCK_ALIGNED : empty ? RESULT_INVALID_PARAM : RESULT_OK;
    ZEL_FUZZ_CHECK(oneShot.result == RESULT_CRYPTO_EXCEPTION || oneShot.result == lengthCode);
    return;
  }
  ZEL_FUZZ_CHECK(oneShot == stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zelfuzz::Input in(bytes, size);
  const std::uint8_t selector = in.Byte();
  const AesMode& m = zel::families::kAesModes[selector % 4];
  const bool decrypting = (selector >> 2) & 1;
  const bool keyless = ((selector >> 3) & 7) == 0;
  const int padding = zelfuzz::PaddingValue(in);
  const zelfuzz::FillerChoice fillerChoice(in);
  const std::uint32_t seed = in.U32();
  std::vector<char> key = in.Take(16);
  key.resize(16);
  if (keyless) key.assign(zel::settings::kDefaultAesKey, zel::settings::kDefaultAesKey + 16);
  const std::vector<char> data = in.Rest();
  const bool empty = data.empty();

  if (decrypting) {
    std::size_t filler = fillerChoice.Resolve(static_cast<unsigned int>(data.size()), 16);
    // Counts far past the data only take memory: they are refused alike.
    if (filler > data.size() + 32) filler = data.size() + 1 + filler % 32;
    Compare(OneShotDecrypt(m, padding, key.data(), data, filler),
            Streamed(CIPHER_DECRYPT, m, padding, key.data(), keyless, filler, data, seed), m, padding, true, empty);
    return 0;
  }
  const Outcome sealed = OneShotEncrypt(m, padding, key.data(), data);
  Compare(sealed, Streamed(CIPHER_ENCRYPT, m, padding, key.data(), keyless, 0, data, seed), m, padding, false, empty);
  if (sealed.result != RESULT_OK) return 0;
  for (std::size_t filler : {sealed.filler, std::size_t{0}}) {
    const Outcome opened = OneShotDecrypt(m, padding, key.data(), sealed.bytes, filler);
    ZEL_FUZZ_CHECK(opened == Streamed(CIPHER_DECRYPT, m, padding, key.data(), keyless, filler, sealed.bytes, ~seed));
    if (opened.result == RESULT_OK && Exact(m, padding)) ZEL_FUZZ_CHECK(opened.bytes == data);
  }
  return 0;
}
