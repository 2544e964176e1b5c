// Crafted RSA triples at the size bound of 16,384 bits, built from the primes of
// tests/data/rsa/crafted_primes.txt: a real key, and triples that are no RSA key. Shared
// by tests/rsa/rsa_hostile_key_test.cpp and bench/rsa_bench.cpp; no test framework here.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <cryptopp/integer.h>
#include <cryptopp/misc.h>
#include <cryptopp/nbtheory.h>

#include "Runner.h"

namespace zeltest {

struct CraftedTriple {
  const char* name;
  CryptoPP::Integer n, e, d;
};

// The primes of the data file (compiled in, support/vectors), by name. Throws
// std::runtime_error when the file is missing or malformed, or names a prime twice.
inline std::map<std::string, CryptoPP::Integer> LoadCraftedPrimes() {
  std::map<std::string, CryptoPP::Integer> primes;
  const zel::vectors::Report report = zel::vectors::RunEmbedded("rsa/crafted_primes.txt", [&](zel::vectors::Case& c) {
    const std::vector<unsigned char> p = c.GetBytes("P");
    return primes.emplace(c.Get("NAME"), CryptoPP::Integer(p.data(), p.size())).second;
  });
  if (!report.Passed()) throw std::runtime_error(report.failures.front());
  return primes;
}

inline std::string DecimalOf(const CryptoPP::Integer& value) { return CryptoPP::IntToString(value, 10); }

// n = p8192a · p8192b with e = 65537 and d = e^-1 mod lcm(p - 1, q - 1): a real key of
// 16,384 bits.
inline CraftedTriple RealKey16384(const std::map<std::string, CryptoPP::Integer>& primes) {
  const CryptoPP::Integer& p = primes.at("p8192a");
  const CryptoPP::Integer& q = primes.at("p8192b");
  const CryptoPP::Integer e(65537);
  return {"RealKey", p * q, e, e.InverseMod(CryptoPP::LCM(p - 1, q - 1))};
}

// Triples of 16,384 bits that are no RSA key, each refused by the decrypting operations.
inline std::vector<CraftedTriple> HostileTriples16384(const std::map<std::string, CryptoPP::Integer>& primes) {
  using CryptoPP::Integer;
  const CraftedTriple real = RealKey16384(primes);
  const Integer& p = primes.at("p2048");
  const Integer& prime = primes.at("p16384");
  const Integer e(65537);
  Integer p7 = p;
  for (int i = 1; i < 7; ++i) p7 *= p;
  return {
      // e·d ≡ 1 modulo the group order p^7 (p - 1): every base is a liar.
      {"PrimePower8", p7 * p, e, e.InverseMod(p7 * (p - 1))},
      // e·d ≡ 1 (mod n - 1): every base is a liar.
      {"PrimeModulus", prime, e, e.InverseMod(prime - 1)},
      {"InconsistentPrivateExponent", real.n, e, real.d + 2},
      {"PublicExponentOne", real.n, Integer::One(), real.d},
      {"EvenModulus", real.n + 1, e, real.d},
      {"PrivateExponentAboveModulus", real.n, e, real.d + real.n * 2},
  };
}

}  // namespace zeltest
