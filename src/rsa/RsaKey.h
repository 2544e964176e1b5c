// The key and random generator of one CZelRSA instance.
#pragma once

#include <cstdint>
#include <string>

#include <cryptopp/integer.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include <zelencrypt/CZelRSA.h>

namespace zel::rsa {

// Reads a key component text the way CZelRSA documents it.
[[nodiscard]] CryptoPP::Integer ParseComponent(const std::string& text, RSAByteOrder byteOrder);

// The value of an int component. Not through Integer(long): where long has 32 bits
// (Windows) that constructor negates INT_MIN in a long and overflows.
[[nodiscard]] CryptoPP::Integer FromInt(int value);

// Decimal digits, "-" in front of a negative value, "0" for zero.
[[nodiscard]] std::string DecimalText(const CryptoPP::Integer& value);

// True when Crypto++'s InvertibleRSAFunction::Initialize(n, e, d) is certain to return or
// throw within a few modular exponentiations. Initialize factors n by trying the bases
// 2, 3, 4, ... until one reveals a factor or shows the triple inconsistent, and bases that
// do neither are skipped without end: for e·d = 1, for a prime (or prime power) n with
// e·d ≡ 1 modulo its group order, for n = 1, it never stops. This replays the same search
// over the first bases and demands that one of them ends it; it also demands
// 1 < e, d < n, all three odd, which any RSA key meets.
[[nodiscard]] bool DerivationEnds(const CryptoPP::Integer& n, const CryptoPP::Integer& e,
                                  const CryptoPP::Integer& d);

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

  // The whole private key, with p, q, dP, dQ and qInv worked out again from n, e and d if
  // any of those changed since. Throws CryptoPP::InvalidArgument when the triple is no
  // RSA key; the refusal is remembered until the next change.
  const CryptoPP::InvertibleRSAFunction& PrivateKey();

  CryptoPP::RandomNumberGenerator& Random() { return random_; }

  // Changes whenever a component changes, so that objects built from the key can tell.
  [[nodiscard]] std::uint64_t Version() const { return version_; }

 private:
  enum class Factors { kCurrent, kStale, kRefused };

  // No lock: one generator per instance, never shared between instances.
  CryptoPP::AutoSeededRandomPool random_;
  CryptoPP::InvertibleRSAFunction key_;
  Factors factors_ = Factors::kCurrent;
  std::uint64_t version_ = 0;
};

}  // namespace zel::rsa
