#include "encoding/Base64Lenient.h"

#include <algorithm>
#include <cstring>

#include "encoding/Base64Tables.h"
#include "frame/SecureWipe.h"

namespace zel::base64 {
namespace {

// Characters compacted at a time on the lenient path: small enough to stay in the
// first-level cache with the bytes they decode to.
constexpr std::size_t kCompactChunk = 4096;
// Characters validated and decoded at a time on the fast path; multiples of 4. The first
// run is short, so that text with line breaks costs little before it takes the other path.
constexpr std::size_t kFirstDirectChunk = 256;
constexpr std::size_t kDirectChunk = 16384;

bool InAlphabet(char c) { return kDecodeValue[static_cast<unsigned char>(c)] != kInvalid; }

// A final run of 1 to 3 alphabet characters: its bits, read as if zero-filled to a group,
// give (3 * r) / 4 whole bytes (none for a lone character).
std::size_t DecodeTail(Path path, unsigned char* out, const unsigned char* text, std::size_t r) {
  unsigned char group[4] = {'A', 'A', 'A', 'A'};
  std::memcpy(group, text, r);
  unsigned char bytes[3];
  // Through the raw routine, whose last group is plain arithmetic: no vector register
  // holding the bytes is spilled to a stack that no wipe reaches.
  unsigned long long written = 0;
  (void)Decode(path, reinterpret_cast<char*>(bytes), reinterpret_cast<const char*>(group), 3, 4, &written);
  const std::size_t produced = 3 * r / 4;
  std::memcpy(out, bytes, produced);
  frame::SecureWipe(bytes, sizeof bytes);
  frame::SecureWipe(group, sizeof group);
  return produced;
}

}  // namespace

std::size_t BodyLength(const char* text, std::size_t length) {
  while (length > 0 && !InAlphabet(text[length - 1])) --length;
  return length;
}

std::size_t LenientDecode(Path path, CompactPath compact, unsigned char* out, const char* text, std::size_t body) {
  const std::size_t whole = body / 4 * 4;
  std::size_t at = 0, produced = 0;
  // Fast path: runs made only of alphabet characters go straight through the raw decoder,
  // which refuses (and leaves untouched) anything else, and counts a final "=" short.
  while (at < whole) {
    const std::size_t n = std::min(at == 0 ? kFirstDirectChunk : kDirectChunk, whole - at);
    unsigned long long written = 0;
    if (Decode(path, reinterpret_cast<char*>(out + produced), text + at, n / 4 * 3, n, &written) != RB_OK ||
        written != n / 4 * 3)
      break;
    at += n;
    produced += n / 4 * 3;
  }
  if (at == whole) {
    bool clean = true;
    for (std::size_t i = whole; i < body; ++i) clean = clean && InAlphabet(text[i]);
    if (clean)
      return produced + (body > whole ? DecodeTail(path, out + produced,
                                                   reinterpret_cast<const unsigned char*>(text + whole), body - whole)
                                      : 0);
  }

  // Lenient path from `at` on (line breaks, junk, "="): the alphabet characters are copied
  // together a chunk at a time and their whole groups decoded without a second check; at
  // most 3 characters carry over to the next chunk.
  alignas(64) unsigned char run[kCompactChunk];
  std::size_t kept = 0;
  while (at < body) {
    const std::size_t n = std::min(kCompactChunk - kept, body - at);
    kept += CompactAlphabet(compact, text + at, n, run + kept);
    at += n;
    const std::size_t groups = kept / 4;
    DecodeAlphabetGroups(path, run, groups, out + produced);
    produced += 3 * groups;
    std::memmove(run, run + 4 * groups, kept - 4 * groups);
    kept -= 4 * groups;
  }
  produced += DecodeTail(path, out + produced, run, kept);
  frame::SecureWipe(run, sizeof run);
  return produced;
}

}  // namespace zel::base64
