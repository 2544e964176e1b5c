// The key and random generator of one CZelRSA instance.
#pragma once

#include <cstdint>
#include <string>

#include <cryptopp/integer.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include <zelencrypt/CZelRSA.h>

namespace zel::rsa {

// Largest modulus the operations take, and largest magnitude a component is stored with:
// 16,384 bits. The private-key work grows with the cube of the modulus size.
inline constexpr std::uint64_t kMaxModulusBytes = 2048;
inline constexpr unsigned int kMaxComponentBits = 8 * kMaxModulusBytes;

// Reads a key component text the way CZelRSA documents it (Crypto++'s Integer text
// constructor with BIG_ENDIAN_ORDER or LITTLE_ENDIAN_ORDER gives the same value), but never
// works on more than kMaxComponentBits: a value whose magnitude has more bits comes back
// as 2^kMaxComponentBits with its sign. The work is one pass over the characters up to the
// first zero character, arithmetic on at most kMaxComponentBits whatever the text.
[[nodiscard]] CryptoPP::Integer ParseComponent(const std::string& text, RSAByteOrder byteOrder);

// The value of an int component. Not through Integer(long): where long has 32 bits
// (Windows) that constructor negates INT_MIN in a long and overflows.
[[nodiscard]] CryptoPP::Integer FromInt(int value);

// Decimal digits, "-" in front of a negative value, "0" for zero: the text of Crypto++'s
// IntToString(value, 10), worked out a machine word of digits at a time.
[[nodiscard]] std::string DecimalText(const CryptoPP::Integer& value);

// What deriving p and q from (n, e, d) came to.
enum class Verdict {
  kFactored,        // p·q = n and e·d ≡ 1 modulo lcm(p − 1, q − 1)
  kMalformed,       // n, e or d even, out of 1 < e, d < n, or n above kMaxComponentBits
  kRepeatedFactor,  // e·d − 1 shares a factor with n that shows n to have a square factor
  kPrime,           // most bases would be liars, and n is a strong probable prime to base 2
  kInconsistent,    // a base a with a^(e·d − 1) ≢ 1 (mod n), or factors with e·d ≢ 1
  kUnresolved,      // kDerivationBases bases, none of which ended the search
};

// Bases tried before a triple is refused as kUnresolved. A random base ends the search
// for a real key with probability at least 1/2, so a real key is refused so with
// probability at most 2^-63.
inline constexpr unsigned int kDerivationBases = 64;

struct Derivation {
  Verdict verdict = Verdict::kMalformed;
  CryptoPP::Integer p, q;  // kFactored only: n = p·q
  // Modular exponentiations modulo n spent (bases tried, and the probable-prime test).
  unsigned int exponentiations = 0;
};

// Works out p and q from n, e and d in at most kDerivationBases + 1 exponentiations, and
// for a triple that is no RSA key usually in one or none:
//   1. n, e, d odd, 1 < e, d < n, n of at most kMaxComponentBits, else kMalformed;
//   2. w = e·d − 1 (divided by n once when n divides it); a proper factor g of n in w
//      gives p = g, q = n / g, unless gcd(p, q) > 1 (kRepeatedFactor): a prime power
//      n = p^k with a consistent d ends here, but for one that divides e·d − 1, which
//      goes on with w / n, no multiple of p^(k−1), to be refused by its first base;
//   3. when gcd(w, n − 1) leaves fewer than 2^64 residues (a prime n with such a w makes
//      almost every base a liar), a strong probable-prime test of n to base 2: kPrime;
//   4. bases 2, then random ones, each one exponentiation by the odd part of w and the
//      squarings after it, as Crypto++'s InvertibleRSAFunction::Initialize(n, e, d)
//      searches: the first base a with a^w ≢ 1 ends with kInconsistent, the first square
//      root of 1 other than ±1 gives the factor; a liar goes on to the next base;
//   5. found factors must satisfy e·d ≡ 1 (mod lcm(p − 1, q − 1)), else kInconsistent.
// Primality of p and q is not tested, as Initialize does not test it.
[[nodiscard]] Derivation DeriveFactors(const CryptoPP::Integer& n, const CryptoPP::Integer& e,
                                       const CryptoPP::Integer& d, CryptoPP::RandomNumberGenerator& rng);

class RsaKey {
 public:
  // Starts with an empty key (every component 0).
  RsaKey() = default;
  RsaKey(const RsaKey&) = delete;
  RsaKey& operator=(const RsaKey&) = delete;

  // Replaces the whole key by a new one of `bits` bits with e = 17.
  void Generate(unsigned int bits);

  void SetModulus(const CryptoPP::Integer& n);
  void SetPublicExponent(const CryptoPP::Integer& e);
  void SetPrivateExponent(const CryptoPP::Integer& d);

  const CryptoPP::Integer& Modulus() const { return key_.GetModulus(); }
  const CryptoPP::Integer& PublicExponent() const { return key_.GetPublicExponent(); }
  const CryptoPP::Integer& PrivateExponent() const { return key_.GetPrivateExponent(); }

  // n and e: all that encryption uses, so it follows every replacement at once.
  const CryptoPP::RSAFunction& PublicKey() const { return key_; }

  // The whole private key, with p, q, dP, dQ and qInv worked out again from n, e and d
  // (DeriveFactors) if any of those changed since. Throws CryptoPP::InvalidArgument when
  // the triple is refused; the refusal is remembered until the next change.
  const CryptoPP::InvertibleRSAFunction& PrivateKey();

  CryptoPP::RandomNumberGenerator& Random() { return random_; }

  // Changes whenever a component changes, so that objects built from the key can tell.
  [[nodiscard]] std::uint64_t Version() const { return version_; }

 private:
  enum class Factors { kCurrent, kStale, kRefused };

  // Stores one component through `set` unless `get` gives it already.
  template <typename Get, typename Set>
  void Replace(const CryptoPP::Integer& value, Get get, Set set);

  // No lock: one generator per instance, never shared between instances.
  CryptoPP::AutoSeededRandomPool random_;
  CryptoPP::InvertibleRSAFunction key_;
  Factors factors_ = Factors::kCurrent;
  std::uint64_t version_ = 0;
};

}  // namespace zel::rsa
