// Our raw Base64 against OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock: the same text for
// any bytes, the bytes back from that text, and any text we accept decoded as OpenSSL does.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include <zelencrypt/CZelBase64.h>

#include "FuzzSupport.h"
#include "encoding/Base64Codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::vector<char> data(bytes, bytes + size);
  const unsigned long long n = size;

  // Encoding: OpenSSL's text, and its length stored even when the buffer is too small.
  std::vector<unsigned char> expected(4 * ((size + 2) / 3) + 1);
  const int expectedLength = EVP_EncodeBlock(expected.data(), bytes, static_cast<int>(size));
  std::vector<char> text(static_cast<std::size_t>(expectedLength) + 1, '\xA5');
  unsigned long long textLength = 0;
  ZEL_FUZZ_CHECK(CZelBase64::BASE64_Encode(text.data(), zelfuzz::DataOrEmpty(data), text.size() - 1, n, &textLength) ==
                 RB_OUTPUT_TOO_SMALL);
  ZEL_FUZZ_CHECK(textLength == static_cast<unsigned long long>(expectedLength));
  ZEL_FUZZ_CHECK(text[0] == '\xA5');
  ZEL_FUZZ_CHECK(CZelBase64::BASE64_Encode(text.data(), zelfuzz::DataOrEmpty(data), text.size(), n, &textLength) ==
                 RB_OK);
  ZEL_FUZZ_CHECK(textLength == static_cast<unsigned long long>(expectedLength));
  ZEL_FUZZ_CHECK(std::memcmp(text.data(), expected.data(), text.size()) == 0);  // the zero byte too

  // Every code path this CPU runs writes the same text.
  for (zel::base64::Path path :
       {zel::base64::Path::kPortable, zel::base64::Path::kAvx2, zel::base64::Path::kAvx512Vbmi}) {
    if (!zel::base64::Supported(path)) continue;
    std::vector<char> again(text.size(), '\xA5');
    unsigned long long againLength = 0;
    ZEL_FUZZ_CHECK(zel::base64::Encode(path, again.data(), zelfuzz::DataOrEmpty(data), again.size(), n, &againLength) ==
                   RB_OK);
    ZEL_FUZZ_CHECK(againLength == textLength && again == text);
  }

  // Decoding that text gives the bytes back.
  std::vector<char> back(3 * (textLength / 4));
  unsigned long long backLength = 0;
  ZEL_FUZZ_CHECK(CZelBase64::BASE64_Decode(back.empty() ? nullptr : back.data(), text.data(), back.size(), textLength,
                                           &backLength) == RB_OK);
  ZEL_FUZZ_CHECK(backLength == n && zelfuzz::Equal(back.data(), data.data(), size));

  // The input read as text: what we accept, OpenSSL decodes to the same bytes.
  std::vector<char> out(3 * (size / 4));
  unsigned long long outLength = 0;
  if (CZelBase64::BASE64_Decode(out.empty() ? nullptr : out.data(), zelfuzz::DataOrEmpty(data), out.size(), n,
                                &outLength) == RB_OK) {
    std::vector<unsigned char> reference(out.size() + 1);
    const int decoded = EVP_DecodeBlock(reference.data(), bytes, static_cast<int>(size));
    ZEL_FUZZ_CHECK(decoded == static_cast<int>(out.size()));  // OpenSSL counts the "=" bytes too
    ZEL_FUZZ_CHECK(zelfuzz::Equal(out.data(), reference.data(), static_cast<std::size_t>(outLength)));
  }
  return 0;
}
