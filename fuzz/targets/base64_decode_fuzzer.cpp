// Text that may be anything, through BASE64_Decode (with an output capacity from the input)
// and both Decode overloads. The raw routine must refuse whatever is not canonical Base64
// without writing, and decode the rest as Crypto++'s decoder does; Decode must give exactly
// the decoder's bytes in both forms. Every code path the CPU runs must match the portable one.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

#include <zelencrypt/CZelBase64.h>

#include "FuzzSupport.h"
#include "encoding/Base64Codec.h"

namespace {

// What Crypto++'s decoder makes of the text: characters outside the alphabet are skipped.
std::string Decoded(const std::vector<char>& text) {
  std::string out;
  CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size(), true,
                         new CryptoPP::Base64Decoder(new CryptoPP::StringSink(out)));
  return out;
}

bool InAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Canonical for the raw decoder: alphabet characters only, with "=" allowed in the last one
// or two positions and nothing but "=" after the first "=".
bool Canonical(const std::vector<char>& text) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (InAlphabet(text[i])) continue;
    if (text[i] != '=' || i + 2 < n) return false;
    for (std::size_t j = i; j < n; ++j)
      if (text[j] != '=') return false;
  }
  return true;
}

void CheckRaw(std::uint8_t pick, const std::vector<char>& text) {
  const unsigned long long n = text.size();
  const unsigned long long needed = 3 * (n / 4);
  // Capacities around what the routine needs.
  unsigned long long capacity = needed;
  switch (pick % 5) {
    case 0:
      capacity = needed;
      break;
    case 1:
      capacity = needed ? needed - 1 : 0;
      break;
    case 2:
      capacity = 0;
      break;
    case 3:
      capacity = needed + 1 + pick / 5;
      break;
    default:
      capacity = pick / 5;
      break;
  }
  // The output buffer: exactly `capacity` bytes, filled with a mark to see what is written.
  std::vector<char> out(static_cast<std::size_t>(capacity), '\xA5');
  unsigned long long outLength = 0xA5A5A5A5A5A5A5A5ull;
  const RB_DECL_TYPE result = CZelBase64::BASE64_Decode(out.empty() ? nullptr : out.data(), zelfuzz::DataOrEmpty(text),
                                                        capacity, n, &outLength);
  RB_DECL_TYPE expected = RB_OK;
  if (needed > capacity) {
    expected = RB_OUTPUT_TOO_SMALL;
  } else if (n % 4 != 0) {
    expected = RB_INVALID_LENGTH;
  } else if (!Canonical(text)) {
    expected = RB_INVALID_CHARACTER;
  }
  ZEL_FUZZ_CHECK(result == expected);
  if (result != RB_OK) {
    ZEL_FUZZ_CHECK(outLength == needed);  // stored before any test
    for (char c : out) ZEL_FUZZ_CHECK(c == '\xA5');
    return;
  }
  const unsigned long long pads = (n >= 1 && text[n - 1] == '=') + (n >= 2 && text[n - 2] == '=');
  ZEL_FUZZ_CHECK(outLength == needed - pads);
  // Exactly D bytes written: the rest of a larger buffer keeps its mark.
  for (std::size_t i = static_cast<std::size_t>(needed); i < out.size(); ++i) ZEL_FUZZ_CHECK(out[i] == '\xA5');
  const std::string reference = Decoded(text);
  ZEL_FUZZ_CHECK(reference.size() == outLength);
  ZEL_FUZZ_CHECK(zelfuzz::Equal(out.data(), reference.data(), reference.size()));
}

// Every code path this CPU runs gives the portable path's result, length and bytes, the
// untouched ones of a refusal included.
void CheckPaths(const std::vector<char>& text, unsigned long long capacity) {
  using zel::base64::Path;
  const auto run = [&](Path path, std::vector<char>& out, unsigned long long& length) {
    out.assign(static_cast<std::size_t>(capacity), '\xA5');
    return zel::base64::Decode(path, out.empty() ? nullptr : out.data(), zelfuzz::DataOrEmpty(text), capacity,
                               text.size(), &length);
  };
  std::vector<char> expected, got;
  unsigned long long expectedLength = 0, gotLength = 0;
  const RB_DECL_TYPE expectedResult = run(Path::kPortable, expected, expectedLength);
  for (Path path : {Path::kAvx2, Path::kAvx512Vbmi}) {
    if (!zel::base64::Supported(path)) continue;
    ZEL_FUZZ_CHECK(run(path, got, gotLength) == expectedResult);
    ZEL_FUZZ_CHECK(gotLength == expectedLength);
    ZEL_FUZZ_CHECK(got == expected);
  }
}

void CheckDecode(const std::vector<char>& text, bool huge) {
  // A length above 2,147,483,647 is refused before the text is read: the buffer is short.
  const auto length = huge ? 0x80000000u : static_cast<unsigned int>(text.size());
  zelfuzz::OutSlots slots;
  const int result = CZelBase64::Decode(zelfuzz::DataOrEmpty(text), length, &slots.output);
  const std::string asString = CZelBase64::Decode(zelfuzz::DataOrEmpty(text), length);
  if (length == 0 || huge) {
    ZEL_FUZZ_CHECK(result == RESULT_INVALID_SIZE);
    ZEL_FUZZ_CHECK(slots.OutputUntouched());
    ZEL_FUZZ_CHECK(asString.empty());
    return;
  }
  const std::string reference = Decoded(text);
  ZEL_FUZZ_CHECK(result == static_cast<int>(reference.size()));
  ZEL_FUZZ_CHECK(zelfuzz::Equal(slots.output, reference.data(), reference.size()));
  ZEL_FUZZ_CHECK(slots.output[reference.size()] == 0);
  ZEL_FUZZ_CHECK(asString == reference);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zelfuzz::Input in(bytes, size);
  const std::uint8_t selector = in.Byte();
  const std::uint8_t capacity = in.Byte();
  const std::vector<char> text = in.Rest();
  CheckRaw(capacity, text);
  CheckPaths(text, 3 * (text.size() / 4) + capacity % 2);
  CheckDecode(text, selector == 0xFF);

  zelfuzz::OutSlots slots;
  ZEL_FUZZ_CHECK(CZelBase64::Decode(nullptr, static_cast<unsigned int>(text.size()), &slots.output) ==
                 RESULT_INVALID_PARAM);
  ZEL_FUZZ_CHECK(slots.OutputUntouched());
  return 0;
}
