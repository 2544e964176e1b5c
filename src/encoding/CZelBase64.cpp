#include <zelencrypt/CZelBase64.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

#include "encoding/Base64Codec.h"
#include "frame/CallFrame.h"
#include "frame/OutputBuffer.h"
#include "platform/COsString.h"

namespace {

using CryptoPP::byte;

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

const byte* Bytes(const char* data) { return reinterpret_cast<const byte*>(data); }

std::string EncodeText(const char* data, unsigned int length) {
  std::string text;
  CryptoPP::StringSource source(Bytes(data), length, true,
                                new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false, 72));
  return text;
}

std::string DecodeText(const char* data, unsigned int length) {
  std::string bytes;
  CryptoPP::StringSource source(Bytes(data), length, true,
                                new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
  return bytes;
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
  return zel::frame::GuardedKeepingOutput([&] {
    const std::string text = EncodeText(data, length);
    COsString::Copy(text.c_str(), output);
    return static_cast<int>(text.size());
  });
}

std::string CZelBase64::Encode(const char* data, unsigned int length) {
  if (CheckEncodeArguments(data, length) != RESULT_OK) return {};
  std::string text;
  const int result = zel::frame::GuardedKeepingOutput([&] {
    text = EncodeText(data, length);
    return RESULT_OK;
  });
  return result == RESULT_OK ? text : std::string();
}

int CZelBase64::Decode(const char* data, unsigned int length, char** output) {
  if (const int result = CheckDecodeArguments(data, length); result != RESULT_OK) return result;
  return zel::frame::GuardedKeepingOutput([&] {
    // Every four characters give at most three bytes, so this bounds what the decoder can
    // produce; its own count decides the result.
    const auto bound = static_cast<std::uint32_t>(std::uint64_t{length} * 3 / 4);
    zel::frame::OutputBuffer work(bound);
    auto* sink = new CryptoPP::ArraySink(work.bytes(), bound);
    CryptoPP::StringSource source(Bytes(data), length, true, new CryptoPP::Base64Decoder(sink));
    const auto produced = static_cast<std::uint32_t>(sink->TotalPutLength());
    if (produced == bound) {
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
  });
}

std::string CZelBase64::Decode(const char* data, unsigned int length) {
  if (CheckDecodeArguments(data, length) != RESULT_OK) return {};
  std::string bytes;
  const int result = zel::frame::GuardedKeepingOutput([&] {
    bytes = DecodeText(data, length);
    return RESULT_OK;
  });
  return result == RESULT_OK ? bytes : std::string();
}
