// White-box tests of the RSA layer under CZelRSA: the size arithmetic at the 32-bit limit,
// and the derivation of p and q from n, e and d, which ends for every triple.
#include <gtest/gtest.h>

#include <cstdint>

#include <cryptopp/integer.h>
#include <cryptopp/nbtheory.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include "frame/CallFrame.h"
#include "rsa/RsaChunking.h"
#include "rsa/RsaKey.h"

namespace zeltest {
namespace {

using CryptoPP::Integer;
using zel::rsa::Chunking;
using zel::rsa::Scheme;

struct LimitCase {
  Scheme scheme;
  std::uint64_t m;
  std::uint32_t lastFitting;  // longest input whose c·m + 1 fits in 32 bits
};

// c·m + 1 must fit: c·m <= 2^32 - 2, that is c <= floor((2^32 - 2) / m).
TEST(RsaChunking, CipherLengthAtTheOutputLimit) {
  const LimitCase cases[] = {
      {Scheme::kOaepSha1, 128, 33554431u * 86},  // 2^32 / 128 - 1 blocks
      {Scheme::kPkcs1v15, 128, 33554431u * 117}, {Scheme::kOaepSha1, 256, 16777215u * 214},
      {Scheme::kPkcs1v15, 12, 357913941u * 1},  // k = 1: c = length
      {Scheme::kOaepSha1, 43, 99882960u * 1},    {Scheme::kPkcs1v15, 384, 11184810u * 373},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.m);
    const Chunking sizes(c.scheme, c.m);
    ASSERT_FALSE(sizes.TooShort());
    EXPECT_FALSE(zel::frame::ExceedsOutputLimit(sizes.CipherLength(c.lastFitting)));
    EXPECT_TRUE(zel::frame::ExceedsOutputLimit(sizes.CipherLength(c.lastFitting + 1)));
    EXPECT_TRUE(zel::frame::ExceedsOutputLimit(sizes.CipherLength(0xFFFFFFFFu)));
    EXPECT_EQ(c.m, sizes.CipherLength(1));
    EXPECT_EQ(c.m, sizes.CipherLength(static_cast<std::uint32_t>(sizes.k)));
    EXPECT_EQ(2 * c.m, sizes.CipherLength(static_cast<std::uint32_t>(sizes.k + 1)));
  }
}

// The decrypting side's capacity c·k, c counting a partial block, never nears the limit.
TEST(RsaChunking, CapacityCountsPartialBlocksAndFits) {
  const Chunking oaep(Scheme::kOaepSha1, 128);
  EXPECT_EQ(86u, oaep.Capacity(1));
  EXPECT_EQ(86u, oaep.Capacity(128));
  EXPECT_EQ(172u, oaep.Capacity(129));
  for (std::uint64_t m : {12u, 43u, 128u, 512u, 1u << 20}) {
    for (Scheme s : {Scheme::kOaepSha1, Scheme::kPkcs1v15}) {
      const Chunking sizes(s, m);
      if (sizes.TooShort()) continue;
      EXPECT_FALSE(zel::frame::ExceedsOutputLimit(sizes.Capacity(0xFFFFFFFFu))) << m;
    }
  }
}

TEST(RsaChunking, ModulusMustExceedTheOverhead) {
  EXPECT_TRUE(Chunking(Scheme::kOaepSha1, 42).TooShort());
  EXPECT_FALSE(Chunking(Scheme::kOaepSha1, 43).TooShort());
  EXPECT_TRUE(Chunking(Scheme::kPkcs1v15, 11).TooShort());
  EXPECT_FALSE(Chunking(Scheme::kPkcs1v15, 12).TooShort());
  EXPECT_TRUE(Chunking(Scheme::kPkcs1v15, 0).TooShort());
}

// Deriving p and q ----------------------------------------------------------------------

using zel::rsa::Derivation;
using zel::rsa::DeriveFactors;
using zel::rsa::Verdict;

Integer PrimeFor17(CryptoPP::RandomNumberGenerator& rng, unsigned int bits) {
  for (;;) {
    Integer p;
    p.Randomize(rng, Integer::Power2(bits - 1), Integer::Power2(bits) - 1, Integer::PRIME);
    if (CryptoPP::GCD(Integer(17), p - 1) == Integer::One()) return p;
  }
}

// The factors found go to Crypto++ as they are, and make a key it validates in full.
void ExpectFactored(const Derivation& derived, const CryptoPP::InvertibleRSAFunction& key,
                    CryptoPP::RandomNumberGenerator& rng) {
  ASSERT_EQ(Verdict::kFactored, derived.verdict);
  EXPECT_EQ(key.GetModulus(), derived.p * derived.q);
  EXPECT_TRUE(derived.p == key.GetPrime1() || derived.p == key.GetPrime2());
  EXPECT_LE(derived.exponentiations, zel::rsa::kDerivationBases);
  const Integer& p = derived.p;
  const Integer& q = derived.q;
  const Integer& d = key.GetPrivateExponent();
  CryptoPP::InvertibleRSAFunction built;
  built.Initialize(key.GetModulus(), key.GetPublicExponent(), d, p, q, d % (p - 1), d % (q - 1), q.InverseMod(p));
  EXPECT_TRUE(built.Validate(rng, 2));
}

TEST(RsaDerivation, RealKeysAreFactored) {
  CryptoPP::AutoSeededRandomPool rng;
  for (unsigned int bits : {96u, 96u, 96u, 96u, 512u, 512u, 1024u}) {
    SCOPED_TRACE(bits);
    CryptoPP::InvertibleRSAFunction key;
    key.GenerateRandomWithKeySize(rng, bits);
    ExpectFactored(DeriveFactors(key.GetModulus(), key.GetPublicExponent(), key.GetPrivateExponent(), rng), key, rng);
  }
}

// Any d that fits, not only the least one, and any e: the search needs only a multiple of
// lcm(p - 1, q - 1).
TEST(RsaDerivation, UnusualRealKeysAreFactored) {
  CryptoPP::AutoSeededRandomPool rng;
  for (int i = 0; i < 4; ++i) {
    CryptoPP::InvertibleRSAFunction key;
    key.GenerateRandomWithKeySize(rng, 512);
    const Integer& n = key.GetModulus();
    const Integer lambda = CryptoPP::LCM(key.GetPrime1() - 1, key.GetPrime2() - 1);
    Integer e;
    do {
      e.Randomize(rng, Integer(3), lambda - 1);
    } while (e.IsEven() || CryptoPP::GCD(e, lambda) != Integer::One());
    Integer d = e.InverseMod(lambda);
    if (d + lambda < n) d += lambda;  // still odd: lambda is even
    CryptoPP::InvertibleRSAFunction unusual;
    unusual.Initialize(n, e, d, key.GetPrime1(), key.GetPrime2(), d % (key.GetPrime1() - 1), d % (key.GetPrime2() - 1),
                       key.GetMultiplicativeInverseOfPrime2ModPrime1());
    ExpectFactored(DeriveFactors(n, e, d, rng), unusual, rng);
  }
}

// Each kind of triple that is no RSA key, with its verdict and the most modular
// exponentiations it may cost: the work, not the time, is what the test holds to.
TEST(RsaDerivation, RefusalsCostAtMostTheirShare) {
  CryptoPP::AutoSeededRandomPool rng;
  CryptoPP::InvertibleRSAFunction key;
  key.GenerateRandomWithKeySize(rng, 512);
  const Integer n = key.GetModulus(), e = key.GetPublicExponent(), d = key.GetPrivateExponent();
  const Integer p = PrimeFor17(rng, 512), q = PrimeFor17(rng, 256), r = PrimeFor17(rng, 256);
  const Integer one = Integer::One(), e17(17);
  Integer p5 = p;
  for (int i = 1; i < 5; ++i) p5 *= p;
  // A prime p1 ≡ 1 (mod 4) and a d with e·d - 1 = k (p1 - 1) / 2 for an odd k: the d fits
  // half the residues (the squares), so a random base is a liar half the time.
  Integer p1 = PrimeFor17(rng, 512);
  while (p1 % 4 != one) p1 = PrimeFor17(rng, 512);
  const Integer half = (p1 - 1) / 2;
  Integer k = one;
  while ((one + k * half) % e17 != Integer::Zero()) k += 2;
  const Integer halfD = (one + k * half) / e17;
  const Integer lambda3 = CryptoPP::LCM(CryptoPP::LCM(p - 1, q - 1), r - 1);
  Integer e3(65537);
  while (CryptoPP::GCD(e3, lambda3) != one) e3 += 2;

  struct Case {
    const char* name;
    Integer n, e, d;
    Verdict verdict;
    unsigned int exponentiations;  // at most
  };
  const Case cases[] = {
      {"e = d = 1", n, one, one, Verdict::kMalformed, 0},
      {"e = 1", n, one, d, Verdict::kMalformed, 0},
      {"d = 1", n, e, one, Verdict::kMalformed, 0},
      {"n = 1", one, Integer(3), Integer(3), Verdict::kMalformed, 0},
      {"n = 0", Integer::Zero(), e, d, Verdict::kMalformed, 0},
      {"n even", n + 1, e, d, Verdict::kMalformed, 0},
      {"n negative", -n, e, d, Verdict::kMalformed, 0},
      {"e even", n, e + 1, d, Verdict::kMalformed, 0},
      {"d even", n, e, d + 1, Verdict::kMalformed, 0},
      {"e negative", n, -e, -d, Verdict::kMalformed, 0},
      {"e not below n", n, n + 2, d, Verdict::kMalformed, 0},
      {"d not below n", n, e, d + n * 2, Verdict::kMalformed, 0},
      {"n above the bound", Integer::Power2(16384) + 1, e, d, Verdict::kMalformed, 0},
      // Every base a liar: e·d - 1 shares p with n, or n is prime.
      {"n prime", p, e17, e17.InverseMod(p - 1), Verdict::kPrime, 1},
      {"n prime square", q * q, e17, e17.InverseMod(q * (q - 1)), Verdict::kRepeatedFactor, 0},
      {"n = p^5", p5, e17, e17.InverseMod(p5 / p * (p - 1)), Verdict::kRepeatedFactor, 0},
      {"n = p^2 q", p * p * q, e17, e17.InverseMod(CryptoPP::LCM(p * (p - 1), q - 1)), Verdict::kRepeatedFactor, 0},
      {"n prime, half the bases liars", p1, e17, halfD, Verdict::kPrime, 1},
      // Base 2 shows a^(e·d - 1) != 1.
      {"d inconsistent", n, e, d + 2, Verdict::kInconsistent, 1},
      {"d arbitrary", n, e, Integer(12345677), Verdict::kInconsistent, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Derivation derived = DeriveFactors(c.n, c.e, c.d, rng);
    EXPECT_EQ(c.verdict, derived.verdict);
    EXPECT_LE(derived.exponentiations, c.exponentiations);
  }

  // Three primes with a d that fits them all: some base finds a factor, whose cofactor is
  // no prime, so that e·d - 1 is no multiple of lcm(p - 1, q·r - 1). Each base ends the
  // search with probability at least 1/2: the count is no fixed number.
  const Derivation three = DeriveFactors(p * q * r, e3, e3.InverseMod(lambda3), rng);
  EXPECT_EQ(Verdict::kInconsistent, three.verdict);
  EXPECT_GE(three.exponentiations, 1u);
}

// The test of step 3 is Miller–Rabin to base 2, and so refuses the composite numbers that
// pass it too, when e·d - 1 would make most bases liars: 2047 = 23 · 89 with e = 5 and d
// = 1637 is such a toy key (e·d ≡ 1 modulo n - 1 and modulo lcm(22, 88)). No modulus of a
// generated key is such a number but by a chance far below 2^-64.
TEST(RsaDerivation, ProbablePrimeTestIsMillerRabinToBase2) {
  CryptoPP::AutoSeededRandomPool rng;
  EXPECT_EQ(Verdict::kPrime, DeriveFactors(Integer(2047), Integer(5), Integer(1637), rng).verdict);
  // Random odd n with e·d ≡ 1 (mod n - 1): the verdict follows Crypto++'s own test.
  for (int i = 0; i < 40; ++i) {
    Integer n;
    n.Randomize(rng, Integer::Power2(255), Integer::Power2(256) - 1, i % 4 == 0 ? Integer::PRIME : Integer::ANY);
    if (n.IsEven()) ++n;
    Integer e(3);
    while (CryptoPP::GCD(e, n - 1) != Integer::One()) e += 2;
    const Derivation derived = DeriveFactors(n, e, e.InverseMod(n - 1), rng);
    EXPECT_EQ(CryptoPP::IsStrongProbablePrime(n, 2), derived.verdict == Verdict::kPrime) << n;
  }
}

TEST(RsaDerivation, KeyRefusesAndRecovers) {
  zel::rsa::RsaKey key;
  key.Generate(512);
  const Integer d = key.PrivateExponent();
  EXPECT_NO_THROW(key.PrivateKey());
  key.SetPrivateExponent(Integer::One());
  EXPECT_THROW(key.PrivateKey(), CryptoPP::InvalidArgument);
  key.SetPrivateExponent(d);
  CryptoPP::AutoSeededRandomPool rng;
  EXPECT_TRUE(key.PrivateKey().Validate(rng, 2));
}

}  // namespace
}  // namespace zeltest
