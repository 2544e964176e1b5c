// Encode and Decode, both overloads, against the Crypto++ pipelines they replace: the input
// encoded must give Base64Encoder's text, and the input read as text (anything at all) must
// give exactly Base64Decoder's bytes, with a zero byte behind them in the char** form.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

#include <zelencrypt/CZelBase64.h>

#include "FuzzSupport.h"

namespace {

const CryptoPP::byte* Bytes(const std::vector<char>& v) { return reinterpret_cast<const CryptoPP::byte*>(v.data()); }

std::string PipelineEncode(const std::vector<char>& data) {
  std::string text;
  CryptoPP::StringSource(Bytes(data), data.size(), true,
                         new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false, 72));
  return text;
}

std::string PipelineDecode(const std::vector<char>& text) {
  std::string bytes;
  CryptoPP::StringSource(Bytes(text), text.size(), true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  // Exactly the input's size, so that AddressSanitizer sees a read one byte past the end.
  const std::vector<char> input(bytes, bytes + size);
  if (input.empty()) return 0;  // refused by both; the other Base64 targets hold that
  const auto length = static_cast<unsigned int>(size);

  const std::string text = PipelineEncode(input);
  {
    zelfuzz::OutSlots slots;
    ZEL_FUZZ_CHECK(CZelBase64::Encode(input.data(), length, &slots.output) == static_cast<int>(text.size()));
    ZEL_FUZZ_CHECK(std::memcmp(slots.output, text.c_str(), text.size() + 1) == 0);  // the zero byte too
    ZEL_FUZZ_CHECK(CZelBase64::Encode(input.data(), length) == text);
  }

  const std::string decoded = PipelineDecode(input);
  {
    zelfuzz::OutSlots slots;
    ZEL_FUZZ_CHECK(CZelBase64::Decode(input.data(), length, &slots.output) == static_cast<int>(decoded.size()));
    ZEL_FUZZ_CHECK(zelfuzz::Equal(slots.output, decoded.data(), decoded.size()));
    ZEL_FUZZ_CHECK(slots.output[decoded.size()] == 0);
    ZEL_FUZZ_CHECK(CZelBase64::Decode(input.data(), length) == decoded);
  }
  return 0;
}
