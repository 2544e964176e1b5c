// RSA keys as the tool reads and writes them: key files of n, e and d in decimal, and PEM
// (PKCS #8 or PKCS #1 private, SubjectPublicKeyInfo or PKCS #1 public) through Crypto++'s
// ASN.1 code. Apart from the rsa family (rsa.cpp), so that the fuzz targets reach the
// parsing from memory.
#pragma once

#include <cstddef>
#include <string>

#include <cryptopp/integer.h>

#include "Stream.h"

namespace zeltool {

// The largest component the library's operations take (m <= 2048 bytes). Checked on every
// key read before any arithmetic: primality and root tests, and even the decimal
// conversion, grow much faster than the text, so a 65,000-digit n would take minutes.
constexpr unsigned kMaxComponentBits = 16384;
// Decimal digits of 2^16384: fewer are always below it, more always above.
constexpr std::size_t kMaxComponentDigits = 4933;

// The key as the library's getters write it: decimal text; d empty for a public key.
struct KeyText {
  std::string n, e, d;
  ~KeyText() { Wipe(d.data(), d.size()); }
};

std::string Decimal(const CryptoPP::Integer& value);
CryptoPP::Integer FromDecimal(const std::string& s);

// The PEM text of `der` under `label`, in lines of 64 characters.
std::string Pem(const std::string& label, const std::string& der);

// The RSA key of a PEM text (`source` names it in messages); Failure(kBadKey) for anything
// else, encrypted keys included.
KeyText FromPem(const std::string& text, const std::string& source);

// A key file's text: a comment line, then n, e and (for a private key) d.
std::string KeyFileText(const KeyText& k);

// The key of a key file's text: "name = value" lines, "#" comments; Failure(kBadKey) with
// the line number for anything else.
KeyText ParseKeyText(const std::string& text, const std::string& source);

// Failure(kBadKey) for a public key where the private one is needed.
void RequirePrivate(const KeyText& k, const std::string& source);

// Failure(kBadKey) for the private keys whose p and q Crypto++ cannot derive.
void CheckFactorable(const KeyText& k, const std::string& source);

// The PEM of the key as export writes it: SubjectPublicKeyInfo for a public key or with
// `publicOnly`, PKCS #8 for a private one; Failure(kBadKey) for a key that is not valid.
std::string ExportPem(const KeyText& k, bool publicOnly, const std::string& source);

}  // namespace zeltool
