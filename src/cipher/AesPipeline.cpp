#include "cipher/AesPipeline.h"

#include <algorithm>
#include <cstdint>

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include "cipher/AesPadding.h"
#include "frame/CallFrame.h"
#include "frame/OutputBuffer.h"

namespace zel::aes {
namespace {

using CryptoPP::AES;
using CryptoPP::byte;

constexpr unsigned int kBlock = 16;
constexpr std::size_t kKeyLength = 16;
// The filter writes straight into the sink while the sink has room; past its capacity it
// stages the output in a temporary as large as one Put. Feeding it in slices bounds that.
constexpr std::size_t kSlice = 64 * 1024;

enum class Direction { kEncrypt, kDecrypt };

bool IsBlockMode(Mode mode) { return mode == Mode::kECB || mode == Mode::kCBC; }

// Pushes `length` bytes through the filter into `out`, which holds `capacity` bytes; output
// beyond the capacity is dropped (the decrypting side's filler count). Returns the number
// of bytes written. The filter is built before anything is allocated, so a scheme the mode
// refuses fails first.
std::size_t Run(CryptoPP::StreamTransformation& mode, AESBlockPadding padding, const char* data,
                unsigned int length, frame::OutputBuffer& out, std::size_t capacity) {
  CryptoPP::StreamTransformationFilter filter(mode, nullptr, ToScheme(padding));
  auto* sink = new CryptoPP::ArraySink(out.bytes(), capacity);
  filter.Attach(sink);
  const auto* in = reinterpret_cast<const byte*>(data);
  for (std::size_t done = 0; done < length;) {
    const std::size_t slice = std::min<std::size_t>(kSlice, length - done);
    filter.Put(in + done, slice);
    done += slice;
  }
  filter.MessageEnd();
  return static_cast<std::size_t>(sink->TotalPutLength());
}

// Builds the mode object of one call on the stack and hands it to `work`.
template <typename Work>
std::size_t WithModeObject(Mode mode, Direction direction, const char* key, const unsigned char* iv,
                           Work&& work) {
  const auto* k = reinterpret_cast<const byte*>(key);
  const bool encrypt = direction == Direction::kEncrypt;
  switch (mode) {
    case Mode::kECB:
      // ECB is keyed without an IV: Crypto++ aborts the process if an ECB object gets one.
      if (encrypt) {
        CryptoPP::ECB_Mode<AES>::Encryption m;
        m.SetKey(k, kKeyLength);
        return work(m);
      } else {
        CryptoPP::ECB_Mode<AES>::Decryption m;
        m.SetKey(k, kKeyLength);
        return work(m);
      }
    case Mode::kCBC:
      if (encrypt) {
        CryptoPP::CBC_Mode<AES>::Encryption m(k, kKeyLength, iv);
        return work(m);
      } else {
        CryptoPP::CBC_Mode<AES>::Decryption m(k, kKeyLength, iv);
        return work(m);
      }
    case Mode::kCFB:
      if (encrypt) {
        CryptoPP::CFB_Mode<AES>::Encryption m(k, kKeyLength, iv);
        return work(m);
      } else {
        CryptoPP::CFB_Mode<AES>::Decryption m(k, kKeyLength, iv);
        return work(m);
      }
    case Mode::kOFB:
    default: {
      // OFB decrypts with the encrypting object: the keystream is the same.
      CryptoPP::OFB_Mode<AES>::Encryption m(k, kKeyLength, iv);
      return work(m);
    }
  }
}

}  // namespace

int Encrypt(Mode mode, const char* data, unsigned int length, AESBlockPadding padding, const char* key,
            const unsigned char* iv, char** output, unsigned int& outputLength,
            unsigned int& fillerCount) {
  // Every value but AES_NO_PADDING takes the padded length: the next multiple of 16 above n.
  const std::uint64_t padded =
      padding == AES_NO_PADDING ? length : (std::uint64_t{length} / kBlock + 1) * kBlock;

  frame::ArgumentChecks checks;
  checks.invalidParam = frame::AnyNull(data, output, key) || length == 0;
  checks.invalidSize = frame::ExceedsOutputLimit(padded);
  checks.notBlockAligned = IsBlockMode(mode) && padding == AES_NO_PADDING && length % kBlock != 0;
  if (const int result = checks.Result(); result != RESULT_OK) return result;

  // Written before the work: they keep these values if the cipher refuses it.
  outputLength = static_cast<unsigned int>(padded);
  fillerCount = outputLength - length;

  return frame::Guarded(output, [&] {
    frame::OutputBuffer out(outputLength);
    const std::size_t written = WithModeObject(mode, Direction::kEncrypt, key, iv, [&](auto& m) {
      return Run(m, padding, data, length, out, out.length());
    });
    // Behind the ciphertext: the unencrypted filler of CFB/OFB and of a whole-block
    // AES_ZEROS_PADDING input, then the terminating byte.
    out.ZeroFrom(written);
    out.HandTo(output);
    return RESULT_OK;
  });
}

int Decrypt(Mode mode, const char* data, unsigned int length, unsigned int fillerCount,
            AESBlockPadding padding, const char* key, const unsigned char* iv, char** output,
            unsigned int& outputLength) {
  frame::ArgumentChecks checks;
  checks.invalidParam = frame::AnyNull(data, output, key);
  // CFB and OFB take any length: their encrypting side produces such lengths unpadded.
  checks.notBlockAligned = (IsBlockMode(mode) && length % kBlock != 0) || length < fillerCount;
  if (const int result = checks.Result(); result != RESULT_OK) return result;

  return frame::Guarded(output, [&] {
    const unsigned int kept = length - fillerCount;
    frame::OutputBuffer out(kept);
    // The output is cut by the filler count alone, whatever the padding removed.
    const std::size_t written = WithModeObject(mode, Direction::kDecrypt, key, iv, [&](auto& m) {
      return Run(m, padding, data, length, out, kept);
    });
    out.ZeroFrom(written);
    out.HandTo(output);
    outputLength = kept;
    return RESULT_OK;
  });
}

}  // namespace zel::aes
