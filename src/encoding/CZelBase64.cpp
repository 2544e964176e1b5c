#include <zelencrypt/CZelBase64.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "encoding/Base64Codec.h"
#include "encoding/Base64Tables.h"
#include "frame/CallFrame.h"
#include "frame/OutputBuffer.h"
#include "frame/SecureWipe.h"
#include "platform/COsString.h"

namespace {

// The convenience operations take 1 to 2,147,483,647 bytes.
constexpr unsigned int kMaxLength = 0x7FFFFFFFu;

// Characters compacted at a time on the lenient decoding path: small enough to stay in the
// first-level cache with the bytes they decode to.
constexpr std::size_t kCompactChunk = 8192;
// Characters validated and decoded at a time on the fast path; a multiple of 4.
constexpr std::size_t kDirectChunk = 16384;

using zel::base64::kDecodeValue;
using zel::base64::kInvalid;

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

bool InAlphabet(char c) { return kDecodeValue[static_cast<unsigned char>(c)] != kInvalid; }

// Writes the text of `length` bytes, and its terminator, to `text` (room for N + 1).
bool EncodeInto(char* text, const char* data, unsigned int length) {
  unsigned long long written = 0;
  return CZelBase64::BASE64_Encode(text, data, EncodedLength(length) + 1, length, &written) == RB_OK &&
         written == EncodedLength(length);
}

// Decodes `count` (a multiple of 4) alphabet characters into 3 * count / 4 bytes.
void DecodeGroups(unsigned char* out, const char* text, std::size_t count) {
  unsigned long long written = 0;
  (void)CZelBase64::BASE64_Decode(reinterpret_cast<char*>(out), text, count / 4 * 3, count, &written);
}

// A final run of 1 to 3 alphabet characters: its bits, read as if zero-filled to a group,
// give (3 * r) / 4 whole bytes (none for a lone character).
std::size_t DecodeTail(unsigned char* out, const char* text, std::size_t r) {
  char group[4] = {'A', 'A', 'A', 'A'};
  std::memcpy(group, text, r);
  unsigned char bytes[3];
  DecodeGroups(bytes, group, 4);
  const std::size_t produced = 3 * r / 4;
  std::memcpy(out, bytes, produced);
  zel::frame::SecureWipe(bytes, sizeof bytes);
  zel::frame::SecureWipe(group, sizeof group);
  return produced;
}

// The text's length without its trailing run of characters outside the alphabet ("=",
// line breaks): if everything before is in the alphabet, that is what gets decoded.
std::size_t BodyLength(const char* text, std::size_t length) {
  while (length > 0 && !InAlphabet(text[length - 1])) --length;
  return length;
}

// Decodes text as Crypto++'s Base64Decoder does: every character outside the alphabet,
// "=" included, is skipped; the rest is read as one run of 6-bit groups, of which only whole
// bytes are kept. `out` has room for 3 * body / 4 bytes (body = BodyLength), which bounds
// what any text of that length can give; returns the count written.
std::size_t LenientDecode(unsigned char* out, const char* text, std::size_t body) {
  const std::size_t whole = body / 4 * 4;
  std::size_t at = 0, produced = 0;
  // Fast path: runs made only of alphabet characters go straight through the raw decoder,
  // which refuses (and leaves untouched) anything else, and counts a final "=" short.
  while (at < whole) {
    const std::size_t n = std::min(kDirectChunk, whole - at);
    unsigned long long written = 0;
    if (CZelBase64::BASE64_Decode(reinterpret_cast<char*>(out + produced), text + at, n / 4 * 3, n, &written) !=
            RB_OK ||
        written != n / 4 * 3)
      break;
    at += n;
    produced += n / 4 * 3;
  }
  if (at == whole) {
    bool clean = true;
    for (std::size_t i = whole; i < body; ++i) clean = clean && InAlphabet(text[i]);
    if (clean) return produced + (body > whole ? DecodeTail(out + produced, text + whole, body - whole) : 0);
  }

  // Lenient path from `at` on: copy the alphabet characters together, a chunk at a time,
  // and decode the whole groups among them; at most 3 characters carry over.
  char run[kCompactChunk];
  std::size_t kept = 0;
  while (at < body) {
    const std::size_t n = std::min(kCompactChunk - 4, body - at);
    for (std::size_t i = 0; i < n; ++i) {
      const char c = text[at + i];
      run[kept] = c;  // written always, kept only when in the alphabet: no branch to mispredict
      kept += InAlphabet(c);
    }
    at += n;
    const std::size_t groups = kept / 4 * 4;
    DecodeGroups(out + produced, run, groups);
    produced += groups / 4 * 3;
    std::memmove(run, run + groups, kept - groups);
    kept -= groups;
  }
  produced += DecodeTail(out + produced, run, kept);
  zel::frame::SecureWipe(run, sizeof run);
  return produced;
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
  const std::size_t body = BodyLength(data, length);
  // What a text of only alphabet characters gives, and so a bound for any text.
  const auto bound = static_cast<std::uint32_t>(std::uint64_t{body} * 3 / 4);
  zel::frame::OutputBuffer work(bound);
  const auto produced = static_cast<std::uint32_t>(LenientDecode(work.bytes(), data, body));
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
}

std::string CZelBase64::Decode(const char* data, unsigned int length) {
  if (CheckDecodeArguments(data, length) != RESULT_OK) return {};
  const std::size_t body = BodyLength(data, length);
  const std::size_t bound = body * 3 / 4;
  std::string bytes(bound, '\0');
  const std::size_t produced = LenientDecode(reinterpret_cast<unsigned char*>(&bytes[0]), data, body);
  // Bytes a skipped character left behind stay in the string's capacity: wipe them.
  zel::frame::SecureWipe(&bytes[0] + produced, bound - produced);
  bytes.resize(produced);
  return bytes;
}
