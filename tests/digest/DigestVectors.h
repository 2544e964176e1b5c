// The MD5 and SHA-1 vector files (tests/data/digest/) and how their cases read.
#pragma once

#include <cctype>
#include <string>

#include "support/TestSupport.h"
#include "support/VectorTest.h"

namespace zeltest {

// RFC 1321's test suite, FIPS 180's SHA-1 examples (with SHAVS's empty message), and the
// MD5 digest of FIPS 180's 448-bit message: [L = 16] for MD5, [L = 20] for SHA-1, one
// digest (MD) each.
inline constexpr const char* kMd5Rfc1321 = "digest/md5-rfc1321.rsp";
inline constexpr const char* kSha1Fips180 = "digest/sha1-fips180.rsp";
inline constexpr const char* kMd5Fips180Message = "digest/md5-fips180-message.txt";
inline constexpr const char* kPublishedDigestFiles[] = {kMd5Rfc1321, kSha1Fips180, kMd5Fips180Message};
// Messages 00 01 02 ... around the padding boundaries, and a million "a": Msg, then MD5
// and SHA1.
inline constexpr const char* kBoundaryLengths = "digest/boundary-lengths.txt";
inline constexpr const char* kMillionA = "digest/million-a.txt";

inline std::string Upper(std::string hex) {
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

// The message of a case in NIST's layout: Len bits of Msg, which is 00 for the empty message.
inline Bytes MessageOf(Case& v) {
  const unsigned long long bits = v.GetNumber("Len");
  Bytes msg = v.GetBytes<char>("Msg");
  if (bits == 0) return {};
  if (bits != 8 * msg.size()) throw zel::vectors::VectorError(v.Where() + ": Len does not match Msg");
  return msg;
}

// Msg repeated Repeat times.
inline Bytes RepeatedMessageOf(Case& v) {
  const Bytes piece = v.GetBytes<char>("Msg");
  Bytes message;
  for (auto n = v.GetNumber("Repeat"); n > 0; --n) message.insert(message.end(), piece.begin(), piece.end());
  return message;
}

// Whether a case of such a file is an MD5 one (else SHA-1), from its digest length L.
inline bool IsMd5(const Case& v) { return v.Instruction("L") == "16"; }

// The digest, as the library prints it (uppercase hex), of the empty message in `file`.
inline std::string EmptyDigestOf(const char* file) {
  for (const Case& c : zel::vectors::ReadCases(zel::vectors::RequireEmbedded(file), file)) {
    if (c.Peek("Len") == "0") return Upper(c.Peek("MD"));
  }
  return "no empty message in " + std::string(file);
}

}  // namespace zeltest
