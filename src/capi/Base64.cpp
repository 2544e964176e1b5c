// zel_base64_*: the raw routines of CZelBase64 through the C interface, into buffers of
// any size_t length (the routines count in 64 bits).
#include <zelencrypt/CZelBase64.h>
#include <zelencrypt/ZelCInterface.h>

#include <cstdint>
#include <cstring>

#include "capi/CApi.h"

namespace {

using ull = unsigned long long;

// The longest input whose text and zero byte still fit a size_t: 4 characters per 3 bytes.
constexpr std::size_t kMaxEncodable = (SIZE_MAX - 1) / 4 * 3;

}  // namespace

int zel_base64_encode(const void* data, size_t length, char** text, size_t* text_length) {
  return zel::capi::Guarded([&] {
    if (zel::capi::AnyNull(text, text_length) || (data == nullptr && length != 0)) return RESULT_INVALID_PARAM;
    if (length > kMaxEncodable) return RESULT_INVALID_SIZE;
    const std::size_t size = (length + 2) / 3 * 4;
    auto buffer = zel::capi::NewBuffer(size);
    ull written = 0;
    const char* in = length != 0 ? zel::capi::Chars(data) : "";
    if (CZelBase64::BASE64_Encode(buffer.get(), in, ull{size} + 1, length, &written) != RB_OK || written != size)
      return RESULT_CRYPTO_EXCEPTION;
    *text = buffer.release();
    *text_length = size;
    return RESULT_OK;
  });
}

int zel_base64_decode(const char* text, size_t length, unsigned char** output, size_t* output_length) {
  return zel::capi::Guarded([&] {
    if (zel::capi::AnyNull(output, output_length) || (text == nullptr && length != 0)) return RESULT_INVALID_PARAM;
    if (length % 4 != 0) return RESULT_NOT_BLOCK_ALIGNED;
    // The raw decoder writes every group, the one the "=" complete included, and writes
    // nothing when it refuses the text; the bytes past the decoded length are zeroed.
    const std::size_t groups = length / 4 * 3;
    auto buffer = zel::capi::NewBuffer(groups);
    ull exact = 0;
    if (length != 0 && CZelBase64::BASE64_Decode(buffer.get(), text, groups, length, &exact) != RB_OK)
      return RESULT_CRYPTO_EXCEPTION;
    std::memset(buffer.get() + exact, 0, groups + 1 - static_cast<std::size_t>(exact));
    *output = reinterpret_cast<unsigned char*>(buffer.release());
    *output_length = static_cast<std::size_t>(exact);
    return RESULT_OK;
  });
}
