#include "rsa/RsaKey.h"

#include <cryptopp/cryptlib.h>
#include <cryptopp/misc.h>

namespace zel::rsa {
namespace {

using CryptoPP::Integer;

// Bases replayed before trusting Initialize to stop. For a real key each base ends the
// search with probability at least 1/2, so 64 of them refuse one only by contrivance.
constexpr unsigned int kBases = 64;

// What Initialize(n, e, d) does with one base a: go on to the next base, or stop (it
// found a factor or it throws).
bool BaseEndsSearch(const Integer& a, const Integer& r, unsigned int s, const Integer& n) {
  const Integer minusOne = n - Integer::One();
  // Friends of Integer, found by argument-dependent lookup.
  Integer x = a_exp_b_mod_c(a, r, n);
  if (x == Integer::One()) return false;
  for (unsigned int j = 0; x != minusOne;) {
    const Integer square = a_times_b_mod_c(x, x, n);
    if (square == Integer::One()) return true;  // a square root of 1 other than ±1: factored
    if (++j == s) return true;                  // the chain ran out: Initialize throws
    x = square;
  }
  return false;
}

}  // namespace

Integer ParseComponent(const std::string& text, RSAByteOrder byteOrder) {
  // Crypto++ reads any order but BIG_ENDIAN_ORDER in a way of its own for hexadecimal
  // texts; only its two named orders are handed on.
  const auto order = byteOrder == RSA_BIG_ENDIAN ? CryptoPP::BIG_ENDIAN_ORDER : CryptoPP::LITTLE_ENDIAN_ORDER;
  return Integer(text.c_str(), order);
}

Integer FromInt(int value) {
  const long long wide = value;
  return Integer(wide < 0 ? Integer::NEGATIVE : Integer::POSITIVE,
                 static_cast<CryptoPP::lword>(wide < 0 ? -wide : wide));
}

std::string DecimalText(const Integer& value) { return CryptoPP::IntToString(value, 10); }

bool DerivationEnds(const Integer& n, const Integer& e, const Integer& d) {
  const Integer& one = Integer::One();
  if (n <= one || n.IsEven()) return false;
  if (e <= one || e >= n || e.IsEven()) return false;
  if (d <= one || d >= n || d.IsEven()) return false;

  // e·d - 1 = 2^s · r with r odd; e, d >= 3 make it positive and even.
  Integer r = e * d - one;
  unsigned int s = 0;
  while (r.IsEven()) {
    r >>= 1;
    ++s;
  }
  for (unsigned int a = 2; a < kBases + 2; ++a) {
    if (BaseEndsSearch(Integer(static_cast<long>(a)), r, s, n)) return true;
  }
  return false;
}

void RsaKey::Generate(unsigned int bits) {
  key_.GenerateRandomWithKeySize(random_, bits);
  factors_ = Factors::kCurrent;
  ++version_;
}

// A component set to its own value keeps the factors: exporting and re-importing the key
// of an instance costs nothing.
void RsaKey::SetModulus(const Integer& n) {
  if (n == key_.GetModulus()) return;
  key_.SetModulus(n);
  factors_ = Factors::kStale;
  ++version_;
}

void RsaKey::SetPublicExponent(const Integer& e) {
  if (e == key_.GetPublicExponent()) return;
  key_.SetPublicExponent(e);
  factors_ = Factors::kStale;
  ++version_;
}

void RsaKey::SetPrivateExponent(const Integer& d) {
  if (d == key_.GetPrivateExponent()) return;
  key_.SetPrivateExponent(d);
  factors_ = Factors::kStale;
  ++version_;
}

const CryptoPP::InvertibleRSAFunction& RsaKey::PrivateKey() {
  if (factors_ == Factors::kStale) {
    factors_ = Factors::kRefused;  // until Initialize has succeeded
    const Integer n = key_.GetModulus(), e = key_.GetPublicExponent(), d = key_.GetPrivateExponent();
    if (DerivationEnds(n, e, d)) {
      key_.Initialize(n, e, d);
      factors_ = Factors::kCurrent;
      ++version_;
    }
  }
  if (factors_ == Factors::kRefused) {
    throw CryptoPP::InvalidArgument("RSA: modulus and exponents are not a valid RSA private key");
  }
  return key_;
}

}  // namespace zel::rsa
