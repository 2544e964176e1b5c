// zel_aes128_*: the library's own AES-128 engine through the C interface. The engine is
// called below CZelAES128, whose buffers are unsigned char[] and carry no zero byte: the
// interface's buffers come from the one form zel_free releases.
#include <zelencrypt/ZelCInterface.h>

#include <cstdint>

#include "capi/CApi.h"
#include "cipher/Aes128Dispatch.h"
#include "frame/CallFrame.h"
#include "frame/DeploymentSettings.h"

namespace {

enum class Direction { kEncrypt, kDecrypt };

// The output is the input rounded up to whole blocks; it must fit the 32-bit lengths of
// the other ciphers, its zero byte included.
constexpr std::uint64_t kMaxInput = zel::frame::kMaxOutputLength / 16 * 16;

int Run(Direction direction, const unsigned char* key16, const void* data, std::size_t length, unsigned char** output,
        std::size_t* outputLength) {
  return zel::capi::Guarded([&] {
    if (zel::capi::AnyNull(output, outputLength) || (data == nullptr && length != 0)) return RESULT_INVALID_PARAM;
    if (static_cast<std::uint64_t>(length) > kMaxInput) return RESULT_INVALID_SIZE;
    const std::size_t rounded = (length + 15) / 16 * 16;
    auto buffer = zel::capi::NewBuffer(rounded);
    if (rounded != 0) {
      const auto* key =
          key16 != nullptr ? key16 : reinterpret_cast<const unsigned char*>(zel::settings::DefaultAesKey());
      // The per-block reference process lives in a CZelAES128 instance; every other engine
      // gives its output without one.
      zel::aes128::Engine engine = zel::aes128::SelectedEngine();
      if (engine == zel::aes128::Engine::kReference) engine = zel::aes128::Engine::kPortable;
      auto* out = reinterpret_cast<unsigned char*>(buffer.get());
      const auto* in = static_cast<const unsigned char*>(data);
      if (direction == Direction::kEncrypt) {
        zel::aes128::EncryptBuffer(engine, key, in, length, out);
      } else {
        zel::aes128::DecryptBuffer(engine, key, in, length, out);
      }
    }
    *output = reinterpret_cast<unsigned char*>(buffer.release());
    *outputLength = rounded;
    return RESULT_OK;
  });
}

}  // namespace

int zel_aes128_encrypt(const unsigned char* key16, const void* data, size_t length, unsigned char** output,
                       size_t* output_length) {
  return Run(Direction::kEncrypt, key16, data, length, output, output_length);
}

int zel_aes128_decrypt(const unsigned char* key16, const void* data, size_t length, unsigned char** output,
                       size_t* output_length) {
  return Run(Direction::kDecrypt, key16, data, length, output, output_length);
}
