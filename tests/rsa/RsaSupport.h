// Shared keys and the sealing and opening calls of the CZelRSA tests.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <zelencrypt/CZelRSA.h>

#include "support/Families.h"
#include "support/TestSupport.h"

namespace zeltest {

struct RsaFree {
  void operator()(CZelRSA* rsa) const { CZelRSA::FreeInstance(&rsa); }
};
using RsaPtr = std::unique_ptr<CZelRSA, RsaFree>;

// A generated key of `bits` bits, made once per test binary: generation is what is slow.
// Tests use it for encrypting and decrypting only; a test that changes a key imports its
// own copy (ImportCopy).
inline CZelRSA& SharedKey(unsigned int bits) {
  static std::map<unsigned int, RsaPtr> keys;
  RsaPtr& key = keys[bits];
  if (!key) key.reset(CZelRSA::CreateInstance(bits));
  return *key;
}

// A new instance made from the decimal texts that `rsa`'s getters export.
inline RsaPtr ImportCopy(const CZelRSA& rsa) {
  return RsaPtr(
      CZelRSA::CreateInstance(rsa.GetModulus(), rsa.GetPublicExponent(), rsa.GetPrivateExponent(), RSA_BIG_ENDIAN));
}

// The result of one encrypting call.
struct Sealed {
  int result = 0;
  Bytes cipherText;
  unsigned int length = 0;
  unsigned int filler = 0;
};

inline Sealed Seal(CZelRSA& rsa, const RsaScheme& scheme, const Bytes& plain) {
  Sealed s;
  Output out;
  s.result =
      (rsa.*scheme.cipher)(plain.data(), static_cast<unsigned int>(plain.size()), out.slot(), s.length, s.filler);
  if (s.result == 0) {
    EXPECT_EQ(0, out.get()[s.length]) << "terminating byte";
    s.cipherText = out.Take(s.length);
  }
  return s;
}

// The result of one decrypting call. `cipherText` is handed over exactly to size.
struct Opened {
  int result = 0;
  Bytes plain;
  bool outputNull = false;
};

template <typename Call>
Opened OpenWith(Call&& call) {
  Opened o;
  Output out;
  char sentinel = 's';
  *out.slot() = &sentinel;
  unsigned int length = 0xA5A5A5A5u;
  o.result = call(out.slot(), length);
  if (o.result == 0) {
    EXPECT_EQ(0, out.get()[length]) << "terminating byte";
    o.plain = out.Take(length);
  } else {
    o.outputNull = out.get() == nullptr;
    EXPECT_EQ(0xA5A5A5A5u, length) << "outputLength written by a refused call";
    if (out.get() == &sentinel) *out.slot() = nullptr;  // not ours to delete
  }
  return o;
}

inline Opened Open(CZelRSA& rsa, const RsaScheme& scheme, const Bytes& cipherText, unsigned int filler) {
  return OpenWith([&](char** slot, unsigned int& length) {
    return (rsa.*scheme.invCipher)(cipherText.data(), static_cast<unsigned int>(cipherText.size()), filler, slot,
                                   length);
  });
}

// The exact operation: no filler count.
inline Opened OpenExact(CZelRSA& rsa, const RsaScheme& scheme, const Bytes& cipherText) {
  return OpenWith([&](char** slot, unsigned int& length) {
    return (rsa.*scheme.invCipherExact)(cipherText.data(), static_cast<unsigned int>(cipherText.size()), slot, length);
  });
}

}  // namespace zeltest
