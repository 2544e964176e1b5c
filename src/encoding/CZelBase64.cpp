#include <zelencrypt/CZelBase64.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "encoding/Base64Codec.h"
#include "encoding/Base64Lenient.h"
#include "frame/CallFrame.h"
#include "frame/OutputBuffer.h"
#include "frame/SecureWipe.h"
#include "platform/COsString.h"

namespace {

// The convenience operations take 1 to 2,147,483,647 bytes.
constexpr unsigned int kMaxLength = 0x7FFFFFFFu;

std::uint64_t EncodedLength(unsigned int length) { return (std::uint64_t{length} + 2) / 3 * 4; }

int CheckEncodeArguments(const char* data, unsigned int length) {
  zel::frame::ArgumentChecks checks;
  checks.invalidParam = zel::frame::AnyNull(data);
  // The text must also be short enough for its length to be the int result.
  checks.invalidSize = length == 0 || length > kMaxLength || EncodedLength(length) > INT_MAX;
  return checks.Result();
}

int CheckDecodeArguments(const char* data, unsigned int length) {
  zel::frame::ArgumentChecks checks;
  checks.invalidParam = zel::frame::AnyNull(data);
  checks.invalidSize = length == 0 || length > kMaxLength;
  return checks.Result();
}

// Writes the text of `length` bytes, and its terminator, to `text` (room for N + 1).
bool EncodeInto(char* text, const char* data, unsigned int length) {
  unsigned long long written = 0;
  return CZelBase64::BASE64_Encode(text, data, EncodedLength(length) + 1, length, &written) == RB_OK &&
         written == EncodedLength(length);
}

std::size_t DecodeSkipping(unsigned char* out, const char* text, std::size_t body) {
  return zel::base64::LenientDecode(zel::base64::SelectedPath(), zel::base64::SelectedCompactPath(), out, text, body);
}

}  // namespace

RB_DECL_TYPE CZelBase64::BASE64_Encode(char* out, const char* in, unsigned long long outCapacity,
                                       unsigned long long inLength, unsigned long long* outLength) {
  return zel::base64::Encode(zel::base64::SelectedPath(), out, in, outCapacity, inLength, outLength);
}

RB_DECL_TYPE CZelBase64::BASE64_Decode(char* out, const char* in, unsigned long long outCapacity,
                                       unsigned long long inLength, unsigned long long* outLength) {
  return zel::base64::Decode(zel::base64::SelectedPath(), out, in, outCapacity, inLength, outLength);
}

void CZelBase64::BASE64_Initialize() {}

int CZelBase64::Encode(const char* data, unsigned int length, char** output) {
  if (const int result = CheckEncodeArguments(data, length); result != RESULT_OK) return result;
  const auto size = static_cast<std::uint32_t>(EncodedLength(length));
  // The caller's copy comes from the platform helper; ours is wiped when released.
  zel::frame::OutputBuffer text(size);
  char* chars = reinterpret_cast<char*>(text.bytes());
  if (!EncodeInto(chars, data, length)) return RESULT_CRYPTO_EXCEPTION;
  COsString::Copy(chars, output);
  return static_cast<int>(size);
}

std::string CZelBase64::Encode(const char* data, unsigned int length) {
  if (CheckEncodeArguments(data, length) != RESULT_OK) return {};
  // Sized up front, so no growing releases a copy of the text; the terminator lands on the
  // string's own.
  std::string text(static_cast<std::size_t>(EncodedLength(length)), '\0');
  if (!EncodeInto(&text[0], data, length)) return std::string();
  return text;
}

int CZelBase64::Decode(const char* data, unsigned int length, char** output) {
  if (const int result = CheckDecodeArguments(data, length); result != RESULT_OK) return result;
  const std::size_t body = zel::base64::BodyLength(data, length);
  // What a text of only alphabet characters gives, and so a bound for any text.
  const auto bound = static_cast<std::uint32_t>(std::uint64_t{body} * 3 / 4);
  zel::frame::OutputBuffer work(bound);
  const auto produced = static_cast<std::uint32_t>(DecodeSkipping(work.bytes(), data, body));
  // Line breaks cost the bound a byte in 77: a buffer that much too long is handed over as it
  // is rather than copied; one that skipped characters made much shorter is copied down.
  if (produced >= bound - bound / 32) {
    work.ZeroFrom(produced);
    work.HandTo(output);
  } else {
    // The buffer holds exactly what was produced, plus the terminating zero byte.
    zel::frame::OutputBuffer out(produced);
    std::memcpy(out.bytes(), work.bytes(), produced);
    out.ZeroFrom(produced);
    out.HandTo(output);
  }
  return static_cast<int>(produced);
}

std::string CZelBase64::Decode(const char* data, unsigned int length) {
  if (CheckDecodeArguments(data, length) != RESULT_OK) return {};
  const std::size_t body = zel::base64::BodyLength(data, length);
  const std::size_t bound = body * 3 / 4;
  std::string bytes(bound, '\0');
  const std::size_t produced = DecodeSkipping(reinterpret_cast<unsigned char*>(&bytes[0]), data, body);
  // Bytes a skipped character left behind stay in the string's capacity: wipe them.
  zel::frame::SecureWipe(&bytes[0] + produced, bound - produced);
  bytes.resize(produced);
  return bytes;
}
