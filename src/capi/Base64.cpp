// zel_base64_*: the raw routines of CZelBase64 through the C interface, into buffers of
// any size_t length (the routines count in 64 bits).
#include <zelencrypt/CZelBase64.h>
#include <zelencrypt/ZelCInterface.h>

#include <cstdint>
#include <cstring>

#include "capi/CApi.h"
#include "frame/SecureWipe.h"

namespace {

using ull = unsigned long long;

// The longest input whose text and zero byte still fit a size_t: 4 characters per 3 bytes.
constexpr std::size_t kMaxEncodable = (SIZE_MAX - 1) / 4 * 3;

// '=' ends the text in the last one or two places; the raw decoder checks where it stands.
std::size_t Padding(const char* text, std::size_t length) {
  if (length == 0 || text[length - 1] != '=') return 0;
  return text[length - 2] == '=' ? 2 : 1;
}

// Decodes `length` characters (a non-zero multiple of 4) into exactly the bytes they hold:
// all groups but the last straight into `out`, the last through a scratch block, so that
// `out` needs no room for the bytes a final "=" stands for. Each piece is decoded on its
// own, so a first piece that ends in "=" has ended before the text did: refused.
bool DecodeExactly(char* out, const char* text, std::size_t length, std::size_t exact) {
  const std::size_t head = length - 4;
  ull written = 0;
  if (CZelBase64::BASE64_Decode(out, text, head / 4 * 3, head, &written) != RB_OK || written != head / 4 * 3)
    return false;
  char last[3];
  const bool ok = CZelBase64::BASE64_Decode(last, text + head, sizeof last, 4, &written) == RB_OK &&
                  written == exact - head / 4 * 3;
  if (ok) std::memcpy(out + head / 4 * 3, last, static_cast<std::size_t>(written));
  zel::frame::SecureWipe(last, sizeof last);
  return ok;
}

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
    const std::size_t exact = length / 4 * 3 - Padding(text, length);
    auto buffer = zel::capi::NewBuffer(exact);
    if (length != 0 && !DecodeExactly(buffer.get(), text, length, exact)) {
      // The groups before the fault are decoded already.
      zel::frame::SecureWipe(buffer.get(), exact);
      return RESULT_CRYPTO_EXCEPTION;
    }
    *output = reinterpret_cast<unsigned char*>(buffer.release());
    *output_length = exact;
    return RESULT_OK;
  });
}
