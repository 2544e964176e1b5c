#include "cipher/DesEcb.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/CallFrame.h"
#include "frame/OutputBuffer.h"

namespace zel::des {
namespace {

using CryptoPP::byte;

constexpr std::size_t kBlock = 8;

constexpr std::uint64_t RoundedLength(unsigned int length) {
  return (std::uint64_t{length} + kBlock - 1) / kBlock * kBlock;
}

void SetKey(CryptoPP::BlockCipher& cipher, const char* key) {
  cipher.SetKey(reinterpret_cast<const byte*>(key), cipher.DefaultKeyLength());
}

// Runs `cipher` over `length` input bytes, completed with zero bytes to whole blocks, and
// writes the first `kept` result bytes to `out` (kept <= rounded length). Whole blocks that
// lie inside both buffers go straight from the input to the output in one call; only the
// rest passes through a zero-completed staging block.
void Run(const CryptoPP::BlockCipher& cipher, const byte* in, std::size_t length, byte* out, std::size_t kept) {
  const std::size_t direct = std::min(length, kept) / kBlock * kBlock;
  if (direct != 0) cipher.AdvancedProcessBlocks(in, nullptr, out, direct, 0);
  for (std::size_t offset = direct; offset < kept; offset += kBlock) {
    byte block[kBlock] = {};
    std::memcpy(block, in + offset, std::min(kBlock, length - offset));
    cipher.ProcessAndXorBlock(block, nullptr, block);
    std::memcpy(out + offset, block, std::min(kBlock, kept - offset));
  }
}

}  // namespace

int Encrypt(CryptoPP::BlockCipher& cipher, const char* data, unsigned int length, const char* key, char** output,
            unsigned int& outputLength, unsigned int& fillerCount) {
  const std::uint64_t rounded = RoundedLength(length);

  frame::ArgumentChecks checks;
  checks.invalidParam = frame::AnyNull(data, output, key) || length == 0;
  // Lengths above 4,294,967,288 round up past 32 bits.
  checks.invalidSize = frame::ExceedsOutputLimit(rounded);
  if (const int result = checks.Result(); result != RESULT_OK) return result;

  return frame::Guarded(output, [&] {
    SetKey(cipher, key);
    frame::OutputBuffer out(static_cast<std::uint32_t>(rounded));
    Run(cipher, reinterpret_cast<const byte*>(data), length, out.bytes(), out.length());
    out.ZeroFrom(out.length());
    out.HandTo(output);
    outputLength = out.length();
    fillerCount = out.length() - length;
    return RESULT_OK;
  });
}

int Decrypt(CryptoPP::BlockCipher& cipher, const char* data, unsigned int length, unsigned int fillerCount,
            const char* key, char** output, unsigned int& outputLength) {
  const std::uint64_t rounded = RoundedLength(length);

  frame::ArgumentChecks checks;
  checks.invalidParam = frame::AnyNull(data, output, key);
  checks.invalidSize = rounded >= fillerCount && frame::ExceedsOutputLimit(rounded - fillerCount);
  checks.notBlockAligned = rounded < fillerCount;
  if (const int result = checks.Result(); result != RESULT_OK) return result;

  return frame::Guarded(output, [&] {
    SetKey(cipher, key);
    // Any filler count up to the rounded length only shortens the output, so no count
    // reaches past the buffer.
    frame::OutputBuffer out(static_cast<std::uint32_t>(rounded - fillerCount));
    Run(cipher, reinterpret_cast<const byte*>(data), length, out.bytes(), out.length());
    out.ZeroFrom(out.length());
    out.HandTo(output);
    outputLength = out.length();
    return RESULT_OK;
  });
}

}  // namespace zel::des
