#include "rsa/RsaKey.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <cryptopp/cryptlib.h>
#include <cryptopp/modarith.h>
#include <cryptopp/nbtheory.h>
#include <cryptopp/secblock.h>

namespace zel::rsa {
namespace {

using CryptoPP::Integer;

// Key component texts ------------------------------------------------------------------

// A character's digit value as Crypto++'s text conversion reads it, or `radix` (skipped)
// when it is none. A character above 0x7F is none, whether char is signed or not.
int DigitValue(char ch, int radix) {
  const int c = static_cast<int>(ch);
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return radix;
}

// c with radix^c >= 2^kMaxComponentBits: a value of more than c significant digits, or with
// a nonzero digit of weight radix^c or more, is above the bound.
std::size_t DigitCap(int radix) {
  static_assert(kMaxComponentBits == 16384, "the caps below are those of 16,384 bits");
  switch (radix) {
    case 2:
      return 16384;
    case 8:
      return 5462;  // 8^5462 = 2^16386
    case 16:
      return 4096;  // 16^4096 = 2^16384
    default:
      return 4933;  // 10^4933 > 2^16384 ≈ 1.19 · 10^4932
  }
}

Integer FromWord(std::uint64_t value) { return Integer(Integer::POSITIVE, static_cast<CryptoPP::lword>(value)); }

// Digits or bytes of a component on their way to its value: key material, so kept in
// memory that is wiped on release, of a fixed capacity.
class DigitBuffer {
 public:
  explicit DigitBuffer(std::size_t capacity) : block_(capacity) {}
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] bool full() const { return size_ == block_.size(); }
  void push_back(int value) { block_[size_++] = static_cast<CryptoPP::byte>(value); }
  [[nodiscard]] int operator[](std::size_t i) const { return block_[i]; }
  [[nodiscard]] const CryptoPP::byte* data() const { return block_.data(); }
  void Reverse() { std::reverse(block_.begin(), block_.begin() + size_); }

 private:
  CryptoPP::SecByteBlock block_;
  std::size_t size_ = 0;
};

// The value of digits given most significant first, a 64-bit chunk of them at a time.
Integer Accumulate(const DigitBuffer& digits, int radix) {
  const std::size_t perChunk = radix == 2 ? 63 : radix == 8 ? 21 : radix == 16 ? 15 : 19;
  std::uint64_t scale = 1;
  for (std::size_t i = 0; i < perChunk; ++i) scale *= static_cast<std::uint64_t>(radix);
  const Integer chunkScale = FromWord(scale);

  Integer value;
  std::size_t at = 0;
  // The first chunk takes the digits left over, so that the others are full.
  for (std::size_t length = digits.size() % perChunk; at < digits.size(); length = perChunk) {
    if (length == 0) continue;
    std::uint64_t chunk = 0;
    for (std::size_t i = 0; i < length; ++i) chunk = chunk * static_cast<std::uint64_t>(radix) + digits[at + i];
    if (at != 0) value *= chunkScale;
    value += FromWord(chunk);
    at += length;
  }
  return value;
}

// The value when it fits the bound; `over` set otherwise. Most significant digit first.
Integer ReadDigitsBigEndian(const char* s, std::size_t length, int radix, bool& over) {
  DigitBuffer digits(DigitCap(radix));
  for (std::size_t i = 0; i < length; ++i) {
    const int digit = DigitValue(s[i], radix);
    if (digit >= radix || (digit == 0 && digits.empty())) continue;
    if (digits.full()) {  // one significant digit more than the bound allows
      over = true;
      return Integer::Zero();
    }
    digits.push_back(digit);
  }
  return Accumulate(digits, radix);
}

// Least significant digit first (the text is read from its end), for a radix other than 16.
Integer ReadDigitsLittleEndian(const char* s, std::size_t length, int radix, bool& over) {
  DigitBuffer digits(DigitCap(radix));
  for (std::size_t i = 0; i < length; ++i) {
    const int digit = DigitValue(s[i], radix);
    if (digit >= radix) continue;
    if (!digits.full()) {
      digits.push_back(digit);
    } else if (digit != 0) {  // weight radix^cap or more
      over = true;
      return Integer::Zero();
    }
  }
  digits.Reverse();  // most significant first; zeros in front add nothing
  return Accumulate(digits, radix);
}

// Hexadecimal, least significant byte first: the digits in pairs from the start, the high
// half first; an unpaired last digit is one more byte of the digit's value.
Integer ReadBytesLittleEndian(const char* s, std::size_t length, bool& over) {
  DigitBuffer bytes(kMaxComponentBits / 8);
  int high = -1;
  for (std::size_t i = 0; i < length; ++i) {
    const int digit = DigitValue(s[i], 16);
    if (digit >= 16) continue;
    if (high < 0) {
      high = digit;
      continue;
    }
    const int byte = high << 4 | digit;
    high = -1;
    if (!bytes.full()) {
      bytes.push_back(byte);
    } else if (byte != 0) {  // weight 256^cap = 2^kMaxComponentBits or more
      over = true;
      return Integer::Zero();
    }
  }
  if (high >= 0) {
    if (!bytes.full()) {
      bytes.push_back(high);
    } else if (high != 0) {
      over = true;
      return Integer::Zero();
    }
  }
  return Integer(bytes.data(), bytes.size(), Integer::UNSIGNED, CryptoPP::LITTLE_ENDIAN_ORDER);
}

// Deriving p and q ---------------------------------------------------------------------

// Arithmetic modulo an odd n in Montgomery form: equal values have equal forms, so the
// tests against 1 and n − 1 need no conversion back.
class MontgomeryModulus {
 public:
  explicit MontgomeryModulus(const Integer& n)
      : n_(n), mont_(n), one_(mont_.ConvertIn(Integer::One())), minusOne_(mont_.ConvertIn(n - Integer::One())) {}

  const Integer& One() const { return one_; }
  const Integer& MinusOne() const { return minusOne_; }
  Integer Square(const Integer& x) const { return mont_.Square(x); }
  Integer ConvertOut(const Integer& x) const { return mont_.ConvertOut(x); }

  // base^exponent. Base 2 needs only the squarings: the multiplier of each window of 6
  // exponent bits is a shift by at most 63 bits, reduced by a one-word division.
  Integer Power(const Integer& base, const Integer& exponent) const {
    // Other bases through Crypto++'s own modular exponentiation, the one its key code uses
    // (its Montgomery object's Exponentiate mishandles operands of some sizes and can
    // overrun its workspace), brought into the Montgomery form the search compares in.
    if (base != Integer::Two()) return mont_.ConvertIn(CryptoPP::ModularExponentiation(base, exponent, n_));
    constexpr unsigned int kWindow = 6;
    Integer x = one_;
    for (unsigned int bit = exponent.BitCount(); bit > 0;) {
      const unsigned int take = std::min(kWindow, bit);
      unsigned int shift = 0;
      for (unsigned int i = 0; i < take; ++i) {
        if (x != one_) x = mont_.Square(x);
        shift = shift << 1 | (exponent.GetBit(--bit) ? 1u : 0u);
      }
      if (shift != 0) {
        x <<= shift;
        x %= n_;
      }
    }
    return x;
  }

 private:
  const Integer& n_;
  CryptoPP::MontgomeryRepresentation mont_;
  Integer one_, minusOne_;
};

// x = 2^s · r with r odd, for an even x > 0.
unsigned int SplitPowerOfTwo(const Integer& x, Integer& r) {
  unsigned int s = 0;
  while (!x.GetBit(s)) ++s;
  r = x >> s;
  return s;
}

// What one base of the search gives.
enum class BaseResult { kLiar, kFactor, kInconsistent };

// The search of InvertibleRSAFunction::Initialize for one base a, with w = 2^s · r: x =
// a^r, then s squarings. A square root of 1 other than ±1 on the way gives the factor
// gcd(x − 1, n); reaching −1 before the last squaring, or starting at ±1, is a liar;
// anything else means a^w ≢ 1.
BaseResult TryBase(const MontgomeryModulus& mod, const Integer& n, const Integer& a, const Integer& r, unsigned int s,
                   Integer& factor) {
  Integer x = mod.Power(a, r);
  if (x == mod.One() || x == mod.MinusOne()) return BaseResult::kLiar;
  for (unsigned int j = 1; j <= s; ++j) {
    Integer square = mod.Square(x);
    if (square == mod.One()) {
      factor = Integer::Gcd(mod.ConvertOut(x) - Integer::One(), n);
      return BaseResult::kFactor;
    }
    if (square == mod.MinusOne()) return j < s ? BaseResult::kLiar : BaseResult::kInconsistent;
    x.swap(square);
  }
  return BaseResult::kInconsistent;
}

// Miller–Rabin to base 2, as Crypto++'s IsStrongProbablePrime(n, 2) (n odd, above 3).
bool StrongProbablePrimeToBase2(const MontgomeryModulus& mod, const Integer& n) {
  Integer u;
  const unsigned int t = SplitPowerOfTwo(n - Integer::One(), u);
  Integer x = mod.Power(Integer::Two(), u);
  if (x == mod.One() || x == mod.MinusOne()) return true;
  for (unsigned int j = 1; j < t; ++j) {
    x = mod.Square(x);
    if (x == mod.MinusOne()) return true;
    if (x == mod.One()) return false;
  }
  return false;
}

// p and q as found: they must be a split of n into coprime parts that fits e and d.
Verdict CheckFactors(const Integer& n, const Integer& e, const Integer& d, const Integer& p, Derivation& out) {
  const Integer& one = Integer::One();
  if (p <= one || p >= n) return Verdict::kInconsistent;
  const Integer q = n / p;
  if (Integer::Gcd(p, q) != one) return Verdict::kRepeatedFactor;
  if (e * d % CryptoPP::LCM(p - one, q - one) != one) return Verdict::kInconsistent;
  out.p = p;
  out.q = q;
  return Verdict::kFactored;
}

}  // namespace

Integer ParseComponent(const std::string& text, RSAByteOrder byteOrder) {
  const char* s = text.data();
  const void* zero = std::memchr(s, 0, text.size());
  std::size_t length = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - s) : text.size();
  if (length == 0) return Integer::Zero();

  int radix = 10;
  switch (s[length - 1]) {
    case 'h':
    case 'H':
      radix = 16;
      break;
    case 'o':
    case 'O':
      radix = 8;
      break;
    case 'b':
    case 'B':
      radix = 2;
      break;
    default:
      break;
  }
  const bool negative = s[0] == '-';
  if (negative) ++s, --length;
  if (length > 2 && s[0] == '0') {
    const char mark = s[1];
    if (mark == 'x' || mark == 'X' || mark == 'n' || mark == 'N' || mark == 'o' || mark == 'O') {
      radix = (mark == 'x' || mark == 'X') ? 16 : (mark == 'n' || mark == 'N') ? 10 : 8;
      s += 2, length -= 2;
    }
  }

  // Crypto++ reads any order but BIG_ENDIAN_ORDER as LITTLE_ENDIAN_ORDER; so does this.
  bool over = false;
  Integer value = byteOrder == RSA_BIG_ENDIAN ? ReadDigitsBigEndian(s, length, radix, over)
                  : radix == 16               ? ReadBytesLittleEndian(s, length, over)
                                              : ReadDigitsLittleEndian(s, length, radix, over);
  if (over || value.BitCount() > kMaxComponentBits) value = Integer::Power2(kMaxComponentBits);
  if (negative) value.Negate();  // zero stays zero
  return value;
}

Integer FromInt(int value) {
  const long long wide = value;
  return Integer(wide < 0 ? Integer::NEGATIVE : Integer::POSITIVE,
                 static_cast<CryptoPP::lword>(wide < 0 ? -wide : wide));
}

// The chunks and the digits are key material (the private exponent, for one): they live in
// wiped memory, and the text is made once, at its final length, so that no reallocation
// leaves a copy of it behind.
std::string DecimalText(const Integer& value) {
  if (value.IsZero()) return "0";
  using CryptoPP::word;
  constexpr int kDigits = std::numeric_limits<word>::digits10;  // 19 digits in a 64-bit word
  word chunkBase = 1;
  for (int i = 0; i < kDigits; ++i) chunkBase *= 10;

  // Least significant first; a chunk of k digits takes more than 3k of the value's bits.
  CryptoPP::SecBlock<word> chunks(value.BitCount() / (3 * kDigits) + 1);
  std::size_t count = 0;
  Integer rest = value.AbsoluteValue(), quotient;
  while (!rest.IsZero()) {
    word remainder = 0;
    Integer::Divide(remainder, quotient, rest, chunkBase);
    chunks[count++] = remainder;
    rest.swap(quotient);
  }
  CryptoPP::SecBlock<char> digits(count * kDigits + 1);
  std::size_t length = 0;
  if (value.IsNegative()) digits[length++] = '-';
  for (std::size_t i = count; i-- > 0;) {
    word chunk = chunks[i];
    char* at = digits.data() + length;
    for (int j = kDigits; j-- > 0; chunk /= 10) at[j] = static_cast<char>('0' + chunk % 10);
    length += kDigits;
  }
  // The most significant chunk without its leading zeros.
  const std::size_t first = value.IsNegative() ? 1 : 0;
  std::size_t skip = 0;
  while (digits[first + skip] == '0') ++skip;
  std::string text(length - skip, '\0');
  if (first != 0) text[0] = '-';
  std::memcpy(&text[first], digits.data() + first + skip, length - first - skip);
  return text;
}

Derivation DeriveFactors(const Integer& n, const Integer& e, const Integer& d, CryptoPP::RandomNumberGenerator& rng) {
  Derivation out;
  const Integer& one = Integer::One();
  if (n <= one || n.IsEven() || n.BitCount() > kMaxComponentBits) return out;
  if (e <= one || e >= n || e.IsEven()) return out;
  if (d <= one || d >= n || d.IsEven()) return out;

  // e·d − 1: positive and even, as e, d >= 3 are odd. For a real key a multiple of
  // lcm(p − 1, q − 1), which shares no factor with n unless p | q − 1 or the reverse. A
  // factor it does share with n is a factor of n: for n = p^k and a consistent d, p^(k−1)
  // at least. When n itself divides it, w / n (below n) serves the search instead, as it
  // is still a multiple of lcm(p − 1, q − 1) when that shares nothing with n.
  Integer w = e * d - one;
  Integer shared = Integer::Gcd(w, n);
  if (shared == n) {
    w /= n;
    shared = Integer::Gcd(w, n);
  }
  if (shared != one) {
    out.verdict = CheckFactors(n, e, d, shared, out);
    return out;
  }

  const MontgomeryModulus mod(n);
  // For a prime n, the liars are the a with a^w = 1, a subgroup of gcd(w, n − 1) of the
  // n − 1 residues. When that leaves fewer than 2^64 others, most bases would be liars:
  // test n for primality first. Otherwise a random base ends the search for a prime n
  // with probability at least 1 − 2^-64.
  const Integer nMinusOne = n - one;
  if ((nMinusOne / Integer::Gcd(w, nMinusOne)).BitCount() <= 64) {
    ++out.exponentiations;
    if (StrongProbablePrimeToBase2(mod, n)) {
      out.verdict = Verdict::kPrime;
      return out;
    }
  }

  Integer r;
  const unsigned int s = SplitPowerOfTwo(w, r);
  for (unsigned int i = 0; i < kDerivationBases; ++i) {
    // Base 2 costs the least; random ones after it, so that no choice of n makes every
    // base a liar: for a real key, or any n of two or more primes, at most half are.
    const Integer a = i == 0 ? Integer::Two() : Integer(rng, Integer::Two(), n - Integer::Two());
    ++out.exponentiations;
    Integer factor;
    switch (TryBase(mod, n, a, r, s, factor)) {
      case BaseResult::kLiar:
        continue;
      case BaseResult::kFactor:
        out.verdict = CheckFactors(n, e, d, factor, out);
        return out;
      case BaseResult::kInconsistent:
        // Unless a itself shares a factor with n (for a real key, about never), a^w ≢ 1.
        factor = Integer::Gcd(a, n);
        out.verdict = factor == one ? Verdict::kInconsistent : CheckFactors(n, e, d, factor, out);
        return out;
    }
  }
  out.verdict = Verdict::kUnresolved;
  return out;
}

void RsaKey::Generate(unsigned int bits) {
  key_.GenerateRandomWithKeySize(random_, bits);
  factors_ = Factors::kCurrent;
  ++version_;
}

// A component set to its own value keeps the factors: exporting and re-importing the key
// of an instance costs nothing.
template <typename Get, typename Set>
void RsaKey::Replace(const Integer& value, Get get, Set set) {
  if (value == (key_.*get)()) return;
  (key_.*set)(value);
  factors_ = Factors::kStale;
  ++version_;
}

void RsaKey::SetModulus(const Integer& n) {
  Replace(n, &CryptoPP::RSAFunction::GetModulus, &CryptoPP::RSAFunction::SetModulus);
}

void RsaKey::SetPublicExponent(const Integer& e) {
  Replace(e, &CryptoPP::RSAFunction::GetPublicExponent, &CryptoPP::RSAFunction::SetPublicExponent);
}

void RsaKey::SetPrivateExponent(const Integer& d) {
  Replace(d, &CryptoPP::InvertibleRSAFunction::GetPrivateExponent,
          &CryptoPP::InvertibleRSAFunction::SetPrivateExponent);
}

const CryptoPP::InvertibleRSAFunction& RsaKey::PrivateKey() {
  if (factors_ == Factors::kStale) {
    factors_ = Factors::kRefused;  // until the factors are in place
    const Integer n = key_.GetModulus(), e = key_.GetPublicExponent(), d = key_.GetPrivateExponent();
    const Derivation derived = DeriveFactors(n, e, d, random_);
    if (derived.verdict == Verdict::kFactored) {
      // The factor found goes to Crypto++ as it is: no second search.
      const Integer& p = derived.p;
      const Integer& q = derived.q;
      key_.Initialize(n, e, d, p, q, d % (p - Integer::One()), d % (q - Integer::One()), q.InverseMod(p));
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
