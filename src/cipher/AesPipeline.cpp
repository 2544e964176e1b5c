#include "cipher/AesPipeline.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <cryptopp/aes.h>
#include <cryptopp/misc.h>
#include <cryptopp/modes.h>

#include "cipher/AesPadding.h"
#include "frame/CallFrame.h"
#include "frame/OutputBuffer.h"
#include "frame/SecureWipe.h"

namespace zel::aes {
namespace {

using CryptoPP::AES;
using CryptoPP::byte;
using SchemeDef = CryptoPP::BlockPaddingSchemeDef;

constexpr std::size_t kBlock = kBlockSize;
constexpr std::size_t kKeyLength = 16;

enum class Direction { kEncrypt, kDecrypt };

bool IsBlockMode(Mode mode) { return mode == Mode::kECB || mode == Mode::kCBC; }

// Holds plaintext for a moment; wiped when it goes.
template <std::size_t N>
struct Scratch {
  std::array<byte, N> bytes{};
  ~Scratch() { frame::SecureWipe(bytes.data(), bytes.size()); }
};

// Stream modes have no blocks to pad: Crypto++'s filter refuses these schemes for them, and
// so do we, with the same exception.
void RefuseStreamPadding(Mode mode, Scheme scheme) {
  if (IsBlockMode(mode)) return;
  if (scheme == SchemeDef::PKCS_PADDING || scheme == SchemeDef::ONE_AND_ZEROS_PADDING) {
    throw CryptoPP::InvalidArgument(std::string("StreamTransformationFilter: ") +
                                    (scheme == SchemeDef::PKCS_PADDING ? "PKCS_PADDING" : "ONE_AND_ZEROS_PADDING") +
                                    " cannot be used with " + (mode == Mode::kCFB ? "AES/CFB" : "AES/OFB"));
  }
}

// One mode object of a call, on the stack, keyed and handed to `work`. ECB is keyed
// without an IV: Crypto++ aborts the process if an ECB object gets one.
template <typename Object, typename Work>
std::size_t WithKeyed(const byte* key, const unsigned char* iv, Work& work) {
  if constexpr (std::is_base_of_v<CryptoPP::ECB_OneWay, Object>) {
    Object m;
    m.SetKey(key, kKeyLength);
    return work(m);
  } else {
    Object m(key, kKeyLength, iv);
    return work(m);
  }
}

// OFB decrypts with the encrypting object (Crypto++ names the one type twice): the
// keystream is the same.
template <template <class> class ModeOf, typename Work>
std::size_t WithDirection(Direction direction, const byte* key, const unsigned char* iv, Work& work) {
  if (direction == Direction::kEncrypt) return WithKeyed<typename ModeOf<AES>::Encryption>(key, iv, work);
  return WithKeyed<typename ModeOf<AES>::Decryption>(key, iv, work);
}

// Builds the mode object of one call and hands it to `work`. The data goes through
// ProcessData straight into the caller's buffer; padding is added and checked here exactly
// as Crypto++'s StreamTransformationFilter does it, without its staging buffers.
template <typename Work>
std::size_t WithModeObject(Mode mode, Direction direction, const char* key, const unsigned char* iv, Work&& work) {
  const auto* k = reinterpret_cast<const byte*>(key);
  switch (mode) {
    case Mode::kECB:
      return WithDirection<CryptoPP::ECB_Mode>(direction, k, iv, work);
    case Mode::kCBC:
      return WithDirection<CryptoPP::CBC_Mode>(direction, k, iv, work);
    case Mode::kCFB:
      return WithDirection<CryptoPP::CFB_Mode>(direction, k, iv, work);
    case Mode::kOFB:
    default:
      return WithDirection<CryptoPP::OFB_Mode>(direction, k, iv, work);
  }
}

// Encrypts `length` bytes into `out`; returns how many bytes the cipher wrote. Block modes:
// the whole blocks directly, then the last partial block completed by the scheme (nothing
// for a whole last block under NO_PADDING and ZEROS_PADDING, a full extra block under PKCS
// and ONE_AND_ZEROS). Stream modes: exactly `length` bytes.
std::size_t EncryptInto(CryptoPP::StreamTransformation& cipher, Mode mode, Scheme scheme, const byte* in,
                        std::size_t length, byte* out) {
  if (!IsBlockMode(mode)) {
    cipher.ProcessData(out, in, length);
    return length;
  }
  const std::size_t whole = length / kBlock * kBlock;
  cipher.ProcessData(out, in, whole);
  Scratch<kBlock> last;
  if (!PadLastBlock(scheme, in + whole, length - whole, last.bytes.data())) return whole;
  cipher.ProcessData(out + whole, last.bytes.data(), kBlock);
  return whole + kBlock;
}

// Decrypts `length` bytes and writes the first `kept` bytes of the result into `out`; returns
// how many of those are plaintext (the rest were padding and are to be zero).
std::size_t DecryptInto(CryptoPP::StreamTransformation& cipher, Mode mode, Scheme scheme, const byte* in,
                        std::size_t length, std::size_t kept, byte* out) {
  if (!IsBlockMode(mode)) {
    // A stream mode has nothing to check at the end: the bytes past `kept` are not needed.
    cipher.ProcessData(out, in, kept);
    return kept;
  }
  if (length == 0) {
    if (RemovesPadding(scheme))
      throw CryptoPP::InvalidCiphertext(
          "StreamTransformationFilter: ciphertext length is not a multiple of block size");
    return 0;
  }
  // Blocks that lie wholly inside the output go straight there; the rest (the filler count's
  // share, normally the last block) pass through a small scratch area.
  const std::size_t direct = std::min(kept / kBlock * kBlock, length - kBlock);
  cipher.ProcessData(out, in, direct);

  Scratch<4096> scratch;
  std::size_t done = direct;
  while (done < length) {
    const std::size_t slice = std::min(scratch.bytes.size(), length - done);
    cipher.ProcessData(scratch.bytes.data(), in + done, slice);
    if (done < kept) std::memcpy(out + done, scratch.bytes.data(), std::min(slice, kept - done));
    done += slice;
    if (done == length) {
      const std::size_t removed = PaddingToRemove(scheme, scratch.bytes.data() + slice - kBlock);
      return std::min(kept, length - removed);
    }
  }
  return kept;
}

}  // namespace

int Encrypt(Mode mode, const char* data, unsigned int length, AESBlockPadding padding, const char* key,
            const unsigned char* iv, char** output, unsigned int& outputLength, unsigned int& fillerCount) {
  // Every value but AES_NO_PADDING takes the padded length: the next multiple of 16 above n.
  const std::uint64_t padded = padding == AES_NO_PADDING ? length : (std::uint64_t{length} / kBlock + 1) * kBlock;

  frame::ArgumentChecks checks;
  checks.invalidParam = frame::AnyNull(data, output, key) || length == 0;
  checks.invalidSize = frame::ExceedsOutputLimit(padded);
  checks.notBlockAligned = IsBlockMode(mode) && padding == AES_NO_PADDING && length % kBlock != 0;
  if (const int result = checks.Result(); result != RESULT_OK) return result;

  // Written before the work: they keep these values if the cipher refuses it.
  outputLength = static_cast<unsigned int>(padded);
  fillerCount = outputLength - length;

  return frame::Guarded(output, [&] {
    const Scheme scheme = ToScheme(padding);
    RefuseStreamPadding(mode, scheme);
    frame::OutputBuffer out(outputLength);
    const std::size_t written = WithModeObject(mode, Direction::kEncrypt, key, iv, [&](auto& cipher) {
      return EncryptInto(cipher, mode, scheme, reinterpret_cast<const byte*>(data), length, out.bytes());
    });
    // Behind the ciphertext: the unencrypted filler of CFB/OFB and of a whole-block
    // AES_ZEROS_PADDING input, then the terminating byte.
    out.ZeroFrom(written);
    out.HandTo(output);
    return RESULT_OK;
  });
}

int Decrypt(Mode mode, const char* data, unsigned int length, unsigned int fillerCount, AESBlockPadding padding,
            const char* key, const unsigned char* iv, char** output, unsigned int& outputLength) {
  frame::ArgumentChecks checks;
  checks.invalidParam = frame::AnyNull(data, output, key);
  // CFB and OFB take any length: their encrypting side produces such lengths unpadded.
  checks.notBlockAligned = (IsBlockMode(mode) && length % kBlock != 0) || length < fillerCount;
  if (const int result = checks.Result(); result != RESULT_OK) return result;

  return frame::Guarded(output, [&] {
    const Scheme scheme = ToScheme(padding);
    RefuseStreamPadding(mode, scheme);
    // The output is cut by the filler count alone, whatever the padding removed.
    const unsigned int kept = length - fillerCount;
    frame::OutputBuffer out(kept);
    const std::size_t written = WithModeObject(mode, Direction::kDecrypt, key, iv, [&](auto& cipher) {
      return DecryptInto(cipher, mode, scheme, reinterpret_cast<const byte*>(data), length, kept, out.bytes());
    });
    out.ZeroFrom(written);
    out.HandTo(output);
    outputLength = kept;
    return RESULT_OK;
  });
}

int DecryptExact(Mode mode, const char* data, unsigned int length, AESBlockPadding padding, const char* key,
                 const unsigned char* iv, char** output, unsigned int& outputLength) {
  frame::ArgumentChecks checks;
  // NO_PADDING and ZEROS_PADDING leave no trace of the plaintext's length to find.
  checks.invalidParam = frame::AnyNull(data, output, key) || !IsBlockMode(mode) || !RemovesPadding(ToScheme(padding));
  checks.notBlockAligned = length % kBlock != 0;
  if (const int result = checks.Result(); result != RESULT_OK) return result;

  // An empty input goes on to Decrypt with no filler, which refuses it as InvCipher does.
  unsigned int filler = 0;
  if (length != 0) {
    const int peeked = frame::Guarded(output, [&] {
      // CBC chains the last block to the one before it, or to the IV when it is the only one.
      const auto* last = reinterpret_cast<const byte*>(data) + length - kBlock;
      const unsigned char* chain = length > kBlock ? last - kBlock : iv;
      Scratch<kBlock> plain;
      WithModeObject(mode, Direction::kDecrypt, key, chain, [&](auto& cipher) {
        cipher.ProcessData(plain.bytes.data(), last, kBlock);
        return kBlock;
      });
      filler = static_cast<unsigned int>(PaddingToRemove(ToScheme(padding), plain.bytes.data()));
      return RESULT_OK;
    });
    if (peeked != RESULT_OK) return peeked;
  }
  return Decrypt(mode, data, length, filler, padding, key, iv, output, outputLength);
}

}  // namespace zel::aes
