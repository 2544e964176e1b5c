// An RSA key that may be anything, read as the rsa actions read --key and --pem: PEM text
// (or a key file of decimal components), or DER wrapped in PEM under one of the labels read.
// Only Failure(kBadKey) may come out. A key that is read must be written again as a key
// file that reads back to the same components, and export's PEM of it (public, and
// private where it has d) must read back to the same numbers and export again to the same
// text; the public one must be the DER of its numbers as written apart here.
#include <cstdint>
#include <string>
#include <vector>

#include <cryptopp/integer.h>

#include "FuzzSupport.h"
#include "RsaKey.h"
#include "Text.h"
#include "Tool.h"

namespace {

using zeltool::KeyText;

const char* const kLabels[] = {"PRIVATE KEY", "RSA PRIVATE KEY", "PUBLIC KEY", "RSA PUBLIC KEY", "CERTIFICATE"};

bool IsDecimal(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool Same(const KeyText& x, const KeyText& y) { return x.n == y.n && x.e == y.e && x.d == y.d; }

// The same numbers: a key file may write them with leading zeros, which DER does not keep.
bool SameNumbers(const KeyText& x, const KeyText& y) {
  using zeltool::FromDecimal;
  return FromDecimal(x.n) == FromDecimal(y.n) && FromDecimal(x.e) == FromDecimal(y.e) && x.d.empty() == y.d.empty() &&
         (x.d.empty() || FromDecimal(x.d) == FromDecimal(y.d));
}

// Reads as ReadKey does: PEM when the text has a PEM header, else a key file.
bool Read(const std::string& text, KeyText& key) {
  try {
    KeyText k = text.find("-----BEGIN ") != std::string::npos ? zeltool::FromPem(text, "key")
                                                              : zeltool::ParseKeyText(text, "key");
    key.n = k.n, key.e = k.e, key.d = k.d;
    return true;
  } catch (const zeltool::Failure& failure) {
    ZEL_FUZZ_CHECK(failure.exitCode() == zeltool::kBadKey);
    return false;
  }
}

bool Export(const KeyText& k, bool publicOnly, std::string& pem) {
  try {
    pem = zeltool::ExportPem(k, publicOnly, "key");
    return true;
  } catch (const zeltool::Failure& failure) {
    ZEL_FUZZ_CHECK(failure.exitCode() == zeltool::kBadKey);
    return false;
  }
}

// DER, written here apart from Crypto++: a length, an element, a non-negative INTEGER.
std::string Length(std::size_t n) {
  if (n < 128) return std::string(1, static_cast<char>(n));
  std::string bytes;
  for (; n; n >>= 8) bytes.insert(bytes.begin(), static_cast<char>(n & 0xFF));
  return static_cast<char>(0x80 | bytes.size()) + bytes;
}
std::string Element(int tag, const std::string& body) { return static_cast<char>(tag) + Length(body.size()) + body; }
std::string DerInteger(const std::string& decimal) {
  const CryptoPP::Integer value = zeltool::FromDecimal(decimal);
  std::string bytes(value.MinEncodedSize(), '\0');
  value.Encode(reinterpret_cast<CryptoPP::byte*>(bytes.data()), bytes.size());
  if (static_cast<unsigned char>(bytes[0]) & 0x80) bytes.insert(bytes.begin(), '\0');  // stays positive
  return Element(0x02, bytes);
}

// The SubjectPublicKeyInfo of n and e: rsaEncryption with NULL parameters, RSAPublicKey in
// a BIT STRING.
std::string Spki(const KeyText& k) {
  const std::string rsaEncryption = Element(0x06, "\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01") + std::string("\x05\x00", 2);
  return Element(0x30, Element(0x30, rsaEncryption) +
                           Element(0x03, std::string(1, '\0') + Element(0x30, DerInteger(k.n) + DerInteger(k.e))));
}

// The PEM's DER, its lines checked: the label's header and footer, 64 characters a line.
std::string DerOf(const std::string& pem, const std::string& label) {
  const std::string header = "-----BEGIN " + label + "-----\n", footer = "-----END " + label + "-----\n";
  ZEL_FUZZ_CHECK(pem.compare(0, header.size(), header) == 0);
  ZEL_FUZZ_CHECK(pem.size() >= header.size() + footer.size() &&
                 pem.compare(pem.size() - footer.size(), footer.size(), footer) == 0);
  const std::string body = pem.substr(header.size(), pem.size() - header.size() - footer.size());
  for (std::size_t at = 0; at < body.size();) {
    const std::size_t end = body.find('\n', at);
    ZEL_FUZZ_CHECK(end != std::string::npos && end - at <= 64 && (end - at == 64 || end + 1 == body.size()));
    at = end + 1;
  }
  std::string der;
  ZEL_FUZZ_CHECK(zeltool::FromBase64(body.data(), body.size(), der));
  return der;
}

// Exported, read back and exported again: the same numbers and the same text. A public key
// is written as the DER of its numbers, byte for byte: a canonical input comes back as it was.
void CheckExport(const KeyText& k, bool publicOnly) {
  std::string pem;
  if (!Export(k, publicOnly, pem)) return;
  if (publicOnly)
    ZEL_FUZZ_CHECK(DerOf(pem, "PUBLIC KEY") == Spki(k));
  else
    DerOf(pem, "PRIVATE KEY");
  KeyText back;
  ZEL_FUZZ_CHECK(Read(pem, back));
  KeyText expected;
  expected.n = k.n, expected.e = k.e, expected.d = publicOnly ? "" : k.d;
  ZEL_FUZZ_CHECK(SameNumbers(back, expected));
  std::string again;
  ZEL_FUZZ_CHECK(Export(back, publicOnly, again));
  ZEL_FUZZ_CHECK(again == pem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zelfuzz::Input in(bytes, size);
  const std::uint8_t form = in.Byte();
  const std::vector<char> rest = in.Rest();
  std::string text(rest.begin(), rest.end());
  std::string label;
  if (form & 1) {
    label = kLabels[(form >> 1) % std::size(kLabels)];
    text = zeltool::Pem(label, text);
  }

  KeyText k;
  if (!Read(text, k)) return 0;
  ZEL_FUZZ_CHECK(IsDecimal(k.n) && IsDecimal(k.e));
  ZEL_FUZZ_CHECK(k.d.empty() || IsDecimal(k.d));
  if (!label.empty()) ZEL_FUZZ_CHECK(k.d.empty() == (label.find("PUBLIC") != std::string::npos));

  // As import writes it: a key file that reads back to the same key.
  KeyText back;
  ZEL_FUZZ_CHECK(Read(zeltool::KeyFileText(k), back));
  ZEL_FUZZ_CHECK(Same(back, k));

  CheckExport(k, true);
  // Deriving p and q takes a primality test and a factoring of n: moduli of up to 2048 bits
  // keep each input fast.
  if (!k.d.empty() && zeltool::FromDecimal(k.n).BitCount() <= 2048) CheckExport(k, false);
  return 0;
}
