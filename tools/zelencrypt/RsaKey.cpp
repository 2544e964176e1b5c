#include "RsaKey.h"

#include <algorithm>

#include <cryptopp/nbtheory.h>
#include <cryptopp/queue.h>
#include <cryptopp/rsa.h>

#include "Text.h"
#include "Tool.h"

namespace zeltool {

using CryptoPP::Integer;

namespace {

bool IsDecimal(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string Decimal(const Integer& value) { return CryptoPP::IntToString(value, 10); }
Integer FromDecimal(const std::string& s) { return Integer(s.c_str()); }

namespace {

Failure TooLargeComponent(const std::string& source, const std::string& name, const std::string& size) {
  return Failure(kBadKey, source + ": " + name + " (" + size + ") is above the 16,384 bits the library supports");
}

void CheckComponentBits(const Integer& value, const std::string& name, const std::string& source) {
  if (value.BitCount() > kMaxComponentBits)
    throw TooLargeComponent(source, name, std::to_string(value.BitCount()) + " bits");
}

// DER integers are signed; a negative component is no key, and its "-" would make a key
// file the tool refuses to read back.
void CheckComponentSign(const Integer& value, const std::string& name, const std::string& source) {
  if (value.IsNegative()) throw Failure(kBadKey, source + ": " + name + " is negative: not an RSA key");
}

// On the text alone where the digit count decides; a number of exactly as many digits as
// 2^16384 is converted to tell (a cheap conversion at that size).
void CheckComponentDigits(const std::string& decimal, const std::string& name, const std::string& source) {
  const std::size_t digits = decimal.size() - std::min(decimal.find_first_not_of('0'), decimal.size());
  if (digits > kMaxComponentDigits) throw TooLargeComponent(source, name, std::to_string(digits) + " decimal digits");
  if (digits == kMaxComponentDigits) CheckComponentBits(FromDecimal(decimal), name, source);
}

}  // namespace

// PEM ------------------------------------------------------------------------------------

std::string Pem(const std::string& label, const std::string& der) {
  std::string body = ToBase64(der.data(), der.size()), out = "-----BEGIN " + label + "-----\n";
  for (std::size_t i = 0; i < body.size(); i += 64) out += body.substr(i, 64) + "\n";
  return out + "-----END " + label + "-----\n";
}

KeyText FromPem(const std::string& text, const std::string& source) {
  auto bad = [&](const std::string& why) { return Failure(kBadKey, source + ": " + why); };
  std::size_t begin = text.find("-----BEGIN ");
  std::size_t labelEnd = text.find("-----", begin + 11);
  if (begin == std::string::npos || labelEnd == std::string::npos) throw bad("no PEM header");
  std::string label = text.substr(begin + 11, labelEnd - begin - 11);
  std::string footer = "-----END " + label + "-----";
  std::size_t end = text.find(footer, labelEnd);
  if (end == std::string::npos) throw bad("no PEM footer for " + label);
  std::string body = text.substr(labelEnd + 5, end - labelEnd - 5);
  if (label == "ENCRYPTED PRIVATE KEY" || body.find("Proc-Type:") != std::string::npos)
    throw bad("encrypted PEM keys are not read; decrypt it first (openssl pkey -in KEY -out PLAIN)");
  std::string der;
  if (!FromBase64(body.data(), body.size(), der)) throw bad("PEM body is not Base64");
  CryptoPP::ByteQueue queue;
  queue.Put(reinterpret_cast<const CryptoPP::byte*>(der.data()), der.size());
  KeyText key;
  try {
    if (label == "PRIVATE KEY" || label == "RSA PRIVATE KEY") {
      CryptoPP::InvertibleRSAFunction k;
      if (label == "PRIVATE KEY")
        k.BERDecode(queue);
      else
        k.BERDecodePrivateKey(queue, false, queue.MaxRetrievable());
      CheckComponentBits(k.GetModulus(), "n", source);
      CheckComponentSign(k.GetModulus(), "n", source);
      CheckComponentBits(k.GetPublicExponent(), "e", source);
      CheckComponentSign(k.GetPublicExponent(), "e", source);
      CheckComponentBits(k.GetPrivateExponent(), "d", source);
      CheckComponentSign(k.GetPrivateExponent(), "d", source);
      key.n = Decimal(k.GetModulus());
      key.e = Decimal(k.GetPublicExponent());
      key.d = Decimal(k.GetPrivateExponent());
    } else if (label == "PUBLIC KEY" || label == "RSA PUBLIC KEY") {
      CryptoPP::RSAFunction k;
      if (label == "PUBLIC KEY")
        k.BERDecode(queue);
      else
        k.BERDecodePublicKey(queue, false, queue.MaxRetrievable());
      CheckComponentBits(k.GetModulus(), "n", source);
      CheckComponentSign(k.GetModulus(), "n", source);
      CheckComponentBits(k.GetPublicExponent(), "e", source);
      CheckComponentSign(k.GetPublicExponent(), "e", source);
      key.n = Decimal(k.GetModulus());
      key.e = Decimal(k.GetPublicExponent());
    } else {
      throw bad("PEM holds \"" + label + "\", not an RSA key");
    }
  } catch (const CryptoPP::Exception&) {
    throw bad("not a valid RSA key (PEM " + label + ")");
  }
  return key;
}

// Key files ------------------------------------------------------------------------------

std::string KeyFileText(const KeyText& k) {
  if (k.d.empty())
    return "# zelencrypt RSA public key: n (modulus) and e (public exponent) in decimal\nn = " + k.n + "\ne = " + k.e +
           "\n";
  return "# zelencrypt RSA private key: n (modulus), e (public exponent), d (private exponent) in decimal\n"
         "n = " +
         k.n + "\ne = " + k.e + "\nd = " + k.d + "\n";
}

KeyText ParseKeyText(const std::string& text, const std::string& source) {
  KeyText key;
  std::size_t pos = 0, lineNo = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::string compact;
    for (char c : line)
      if (c != ' ' && c != '\t' && c != '\r') compact += c;
    if (compact.empty()) continue;
    auto bad = [&](const std::string& why) {
      return Failure(kBadKey, source + " line " + std::to_string(lineNo) + ": " + why);
    };
    std::size_t eq = compact.find('=');
    if (eq == std::string::npos) throw bad("expected \"n = ...\", \"e = ...\" or \"d = ...\"");
    std::string name = compact.substr(0, eq), value = compact.substr(eq + 1);
    std::string* slot = name == "n" ? &key.n : name == "e" ? &key.e : name == "d" ? &key.d : nullptr;
    if (!slot) throw bad("unknown component \"" + name + "\"");
    if (!slot->empty()) throw bad(name + " given twice");
    if (!IsDecimal(value)) throw bad(name + " is not a decimal number");
    CheckComponentDigits(value, name, source);
    *slot = value;
  }
  if (key.n.empty() || key.e.empty()) throw Failure(kBadKey, source + ": the key needs n and e");
  return key;
}

namespace {

Integer Power(const Integer& x, unsigned k) {
  Integer result = Integer::One(), base = x;
  for (; k; k >>= 1) {
    if (k & 1) result *= base;
    if (k > 1) base = base.Squared();
  }
  return result;
}

// Whether n = r^k for some k >= 2 (only prime k need trying).
bool IsPerfectPower(const Integer& n) {
  unsigned bits = n.BitCount();
  for (unsigned k = 2; k <= bits; ++k) {
    bool prime = true;
    for (unsigned f = 2; f * f <= k && prime; ++f) prime = k % f != 0;
    if (!prime) continue;
    Integer x = Integer::Power2((bits + k - 1) / k);  // above the root; Newton descends to it
    for (;;) {
      Integer y = (Integer(static_cast<long>(k - 1)) * x + n / Power(x, k - 1)) / Integer(static_cast<long>(k));
      if (y >= x) break;
      x = y;
    }
    if (Power(x, k) == n) return true;
    if (x < 3) break;
  }
  return false;
}

// 2^w mod p for a word-sized prime p that does not divide 2: the exponent taken mod p - 1.
CryptoPP::word PowerOfTwoModPrime(const Integer& w, CryptoPP::word p) {
  using Wide = unsigned long long;
  Wide result = 1, base = 2 % p;
  for (CryptoPP::word k = w.Modulo(p - 1); k; k >>= 1) {
    if (k & 1) result = result * base % p;
    base = base * base % p;
  }
  return static_cast<CryptoPP::word>(result);
}

// What Crypto++'s Initialize(n, e, d) finds at its first base, 2, with w = e * d - 1 =
// 2^s * r: 2^r, then up to s squarings; a square root of 1 other than +-1 on the way
// splits n, reaching 1 or -1 otherwise makes 2 a liar (it goes on to 3, 4, ...), and
// 2^w != 1 makes it refuse the triple.
enum class BaseTwo { kSplits, kLiar, kRefused };

BaseTwo FirstBase(const Integer& n, const Integer& e, const Integer& d) {
  const Integer w = e * d - Integer::One();
  // 2^w != 1 modulo a prime factor of n means 2^w != 1 modulo n. Most odd n have a small
  // one, and its remainders cost far less than an exponentiation modulo a large n.
  unsigned int count = 0;
  const CryptoPP::word16* primes = CryptoPP::GetPrimeTable(count);
  for (unsigned int i = 1; i < count; ++i) {  // primes[0] is 2, and n is odd
    const CryptoPP::word p = primes[i];
    if (n.Modulo(p) == 0 && PowerOfTwoModPrime(w, p) != 1) return BaseTwo::kRefused;
  }
  unsigned int s = 0;
  while (!w.GetBit(s)) ++s;
  const Integer minusOne = n - Integer::One();
  Integer x = CryptoPP::ModularExponentiation(Integer::Two(), w >> s, n);
  if (x == Integer::One()) return BaseTwo::kLiar;
  for (unsigned int j = 0; j < s; ++j) {
    if (x == minusOne) return BaseTwo::kLiar;
    x = x.Squared() % n;
    if (x == Integer::One()) return BaseTwo::kSplits;
  }
  return BaseTwo::kRefused;
}

}  // namespace

void RequirePrivate(const KeyText& k, const std::string& source) {
  if (k.d.empty()) throw Failure(kBadKey, source + ": a public key (no d); decryption needs the private key");
}

// Crypto++'s derivation of p and q from n, e and d (which export needs for PKCS #8) never
// ends for a prime or prime-power modulus, or for e * d = 1: refuse those first. Its first
// base decides most triples, at the cost of one exponentiation (none for most random n):
// refused there, or split, which no prime or prime power is; only when 2 is a liar do the
// primality and root tests, seconds at 16,384 bits, have to say whether the search ends.
void CheckFactorable(const KeyText& k, const std::string& source) {
  RequirePrivate(k, source);
  Integer n = FromDecimal(k.n), e = FromDecimal(k.e), d = FromDecimal(k.d);
  auto refuse = [&] { return Failure(kBadKey, source + ": not a valid RSA private key"); };
  if (n.IsEven() || n < 15 || e < 3 || d < 3 || e >= n || d >= n) throw refuse();
  const BaseTwo first = FirstBase(n, e, d);
  if (first == BaseTwo::kRefused || (first == BaseTwo::kLiar && (CryptoPP::IsPrime(n) || IsPerfectPower(n))))
    throw refuse();
}

std::string ExportPem(const KeyText& k, bool publicOnly, const std::string& source) {
  CryptoPP::ByteQueue queue;
  std::string label;
  try {
    if (publicOnly || k.d.empty()) {
      CryptoPP::RSAFunction key;
      key.Initialize(FromDecimal(k.n), FromDecimal(k.e));
      key.DEREncode(queue);
      label = "PUBLIC KEY";
    } else {
      CheckFactorable(k, source);
      CryptoPP::InvertibleRSAFunction key;
      key.Initialize(FromDecimal(k.n), FromDecimal(k.e), FromDecimal(k.d));  // derives p, q, dP, dQ, qInv
      key.DEREncode(queue);
      label = "PRIVATE KEY";
    }
  } catch (const CryptoPP::Exception&) {
    throw Failure(kBadKey, source + ": not a valid RSA key");
  }
  std::string der(queue.MaxRetrievable(), '\0');
  queue.Get(reinterpret_cast<CryptoPP::byte*>(der.data()), der.size());
  std::string pem = Pem(label, der);
  Wipe(der.data(), der.size());
  return pem;
}

}  // namespace zeltool
