// White-box tests of the RSA layer under CZelRSA: the size arithmetic at the 32-bit limit,
// and the check that keeps deriving p and q from n, e and d from running without end.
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

// One row of the limit test. Here m is the modulus length in bytes, k the message bytes one block
// carries (m - 42 for OAEP with SHA-1, m - 11 for PKCS #1 v1.5) and c the number of blocks, length
// / k rounded up.
struct LimitCase {
  Scheme scheme;
  std::uint64_t m;
  std::uint32_t lastFitting;  // longest input whose c·m + 1 fits in 32 bits
};

// c·m + 1 must fit: c·m <= 2^32 - 2, that is c <= floor((2^32 - 2) / m).
TEST(RsaChunking, CipherLengthAtTheOutputLimit) {
  // Each limit is the largest c times k. In the first row c = 33554431 and k = 86, so 2885681066
  // bytes give 4294967168 bytes of output; one byte more needs block 33554432 and makes exactly
  // 2^32.
  const LimitCase cases[] = {
      {Scheme::kOaepSha1, 128, 33554431u * 86},    // 2^32 / 128 - 1 blocks
      {Scheme::kPkcs1v15, 128, 33554431u * 117},
      {Scheme::kOaepSha1, 256, 16777215u * 214},
      {Scheme::kPkcs1v15, 12, 357913941u * 1},     // k = 1: c = length
      {Scheme::kOaepSha1, 43, 99882960u * 1},
      {Scheme::kPkcs1v15, 384, 11184810u * 373},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.m);
    const Chunking sizes(c.scheme, c.m);
    ASSERT_FALSE(sizes.TooShort());
    EXPECT_FALSE(zel::frame::ExceedsOutputLimit(sizes.CipherLength(c.lastFitting)));
    EXPECT_TRUE(zel::frame::ExceedsOutputLimit(sizes.CipherLength(c.lastFitting + 1)));
    // The longest input catches a product cut to 32 bits: for m = 128 and k = 86 it takes 49941481
    // blocks or 6392509568 bytes, which would wrap to 2097542272 and seem to fit.
    EXPECT_TRUE(zel::frame::ExceedsOutputLimit(sizes.CipherLength(0xFFFFFFFFu)));
    EXPECT_EQ(c.m, sizes.CipherLength(1));
    // Exactly k bytes still fill one block; k + 1 bytes open a second.
    EXPECT_EQ(c.m, sizes.CipherLength(static_cast<std::uint32_t>(sizes.k)));
    EXPECT_EQ(2 * c.m, sizes.CipherLength(static_cast<std::uint32_t>(sizes.k + 1)));
  }
}

// The decrypting side's capacity c·k, c counting a partial block, never nears the limit.
TEST(RsaChunking, CapacityCountsPartialBlocksAndFits) {
  // Capacity rounds the ciphertext length up to whole blocks of m: 129 bytes count as two blocks,
  // so 2 * 86 = 172.
  const Chunking oaep(Scheme::kOaepSha1, 128);
  EXPECT_EQ(86u, oaep.Capacity(1));
  EXPECT_EQ(86u, oaep.Capacity(128));
  EXPECT_EQ(172u, oaep.Capacity(129));
  // 12 and 43 are the smallest moduli the two paddings admit. For 2^20 the longest input makes
  // 4096 blocks, and the OAEP overhead of 4096 * 42 bytes keeps the capacity 172032 below 2^32.
  for (std::uint64_t m : {12u, 43u, 128u, 512u, 1u << 20}) {
    for (Scheme s : {Scheme::kOaepSha1, Scheme::kPkcs1v15}) {
      const Chunking sizes(s, m);
      // Leaves out OAEP with m = 12, where no message byte fits in a block.
      if (sizes.TooShort()) continue;
      EXPECT_FALSE(zel::frame::ExceedsOutputLimit(sizes.Capacity(0xFFFFFFFFu))) << m;
    }
  }
}

// A modulus as long as the overhead leaves k = 0, so 42 and 11 are refused and one byte more
// passes. Length 0 would expose an unsigned m - 11 that wraps to a huge k.
TEST(RsaChunking, ModulusMustExceedTheOverhead) {
  EXPECT_TRUE(Chunking(Scheme::kOaepSha1, 42).TooShort());
  EXPECT_FALSE(Chunking(Scheme::kOaepSha1, 43).TooShort());
  EXPECT_TRUE(Chunking(Scheme::kPkcs1v15, 11).TooShort());
  EXPECT_FALSE(Chunking(Scheme::kPkcs1v15, 12).TooShort());
  EXPECT_TRUE(Chunking(Scheme::kPkcs1v15, 0).TooShort());
}

// Derivation check ----------------------------------------------------------------------

Integer PrimeFor17(CryptoPP::RandomNumberGenerator& rng, unsigned int bits) {
  for (;;) {
    Integer p;
    p.Randomize(rng, Integer::Power2(bits - 1), Integer::Power2(bits) - 1, Integer::PRIME);
    // 17 has an inverse modulo p - 1 only when the two are coprime; the textbook pairs below need
    // that inverse as d.
    if (CryptoPP::GCD(Integer(17), p - 1) == Integer::One()) return p;
  }
}

TEST(RsaDerivation, RealKeysPassAndInitializeAgrees) {
  CryptoPP::AutoSeededRandomPool rng;
  for (unsigned int bits : {96u, 512u, 1024u}) {
    SCOPED_TRACE(bits);
    CryptoPP::InvertibleRSAFunction key;
    key.GenerateRandomWithKeySize(rng, bits);
    const Integer& n = key.GetModulus();
    // ASSERT keeps a refused triple away from Initialize, whose search for the factors might not
    // end.
    ASSERT_TRUE(zel::rsa::DerivationEnds(n, key.GetPublicExponent(), key.GetPrivateExponent()));
    CryptoPP::InvertibleRSAFunction derived;
    // This overload gets only n, e and d and has to find p and q itself, so the product below
    // checks the search.
    derived.Initialize(n, key.GetPublicExponent(), key.GetPrivateExponent());
    EXPECT_EQ(n, derived.GetPrime1() * derived.GetPrime2());
    EXPECT_TRUE(derived.Validate(rng, 2));
  }
}

TEST(RsaDerivation, DegenerateTriplesAreRefused) {
  CryptoPP::AutoSeededRandomPool rng;
  CryptoPP::InvertibleRSAFunction key;
  key.GenerateRandomWithKeySize(rng, 512);
  const Integer n = key.GetModulus(), e = key.GetPublicExponent(), d = key.GetPrivateExponent();
  // The square of the 256-bit q comes out about as long as the 512-bit p, so both textbook moduli
  // are near the size of the real one.
  const Integer p = PrimeFor17(rng, 512), q = PrimeFor17(rng, 256);
  const Integer one = Integer::One();

  struct Case {
    const char* name;
    Integer n, e, d;
  };
  // The search finds a factor from a square root of 1 other than 1 and -1. Modulo an odd prime or
  // its square no such root exists, so the last two rows would loop for ever though e and d fit
  // each other. Negating both e and d leaves their product positive, so the signs need a check of
  // their own.
  const Case cases[] = {
      {"e = d = 1", n, one, one},
      {"e = 1", n, one, d},
      {"d = 1", n, e, one},
      {"n = 1", one, Integer(3), Integer(3)},
      {"n = 0", Integer::Zero(), e, d},
      {"n even", n + 1, e, d},
      {"n negative", -n, e, d},
      {"e even", n, e + 1, d},
      {"d even", n, e, d + 1},
      {"e negative", n, -e, -d},
      {"e not below n", n, n + 2, d},
      {"d not below n", n, e, d + n},
      // Textbook pairs for a prime and a prime square: every base is a liar.
      {"n prime", p, Integer(17), Integer(17).InverseMod(p - 1)},
      {"n prime square", q * q, Integer(17), Integer(17).InverseMod(q * (q - 1))},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(zel::rsa::DerivationEnds(c.n, c.e, c.d)) << c.name;
  }
}

// An inconsistent but well-formed triple passes: Initialize stops at once by throwing.
TEST(RsaDerivation, InconsistentTripleEndsByThrowing) {
  CryptoPP::AutoSeededRandomPool rng;
  CryptoPP::InvertibleRSAFunction key;
  key.GenerateRandomWithKeySize(rng, 512);
  // Adding 2 keeps d odd and in range, so only the relation between e and d is broken.
  const Integer n = key.GetModulus(), e = key.GetPublicExponent(), d = key.GetPrivateExponent() + 2;
  ASSERT_TRUE(zel::rsa::DerivationEnds(n, e, d));
  CryptoPP::InvertibleRSAFunction derived;
  EXPECT_THROW(derived.Initialize(n, e, d), CryptoPP::InvalidArgument);
}

TEST(RsaDerivation, KeyRefusesAndRecovers) {
  zel::rsa::RsaKey key;
  key.Generate(512);
  // Kept as a copy, since the setter below replaces the key's own exponent.
  const Integer d = key.PrivateExponent();
  EXPECT_NO_THROW(key.PrivateKey());
  // The setter takes the bad value without complaint; the refusal comes when PrivateKey is called.
  key.SetPrivateExponent(Integer::One());
  EXPECT_THROW(key.PrivateKey(), CryptoPP::InvalidArgument);
  // Putting d back must be enough: the earlier refusal may not stick to the key.
  key.SetPrivateExponent(d);
  CryptoPP::AutoSeededRandomPool rng;
  EXPECT_TRUE(key.PrivateKey().Validate(rng, 2));
}

}  // namespace
}  // namespace zeltest
