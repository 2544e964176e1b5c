// An RSA key that may be anything, read as the rsa actions read --key and --pem: PEM text
// (or a key file of decimal components), or DER wrapped in PEM under one of the labels read.
// Only Failure(kBadKey) may come out. A key that is read must be written again as a key
// file that reads back to the same components, and export's PEM of it (public, and
// private where it has d) must read back to the same numbers and export again to the same
// text.
#include <cstdint>
#include <string>
#include <vector>

#include <cryptopp/integer.h>

#include "FuzzSupport.h"
#include "RsaKey.h"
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

// Exported, read back and exported again: the same numbers and the same text.
void CheckExport(const KeyText& k, bool publicOnly) {
  std::string pem;
  if (!Export(k, publicOnly, pem)) return;
  ZEL_FUZZ_CHECK(pem.compare(0, 11, "-----BEGIN ") == 0);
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
