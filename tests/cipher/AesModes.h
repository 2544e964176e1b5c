// The CZelAES family as data, so that one test body can run over every mode.
#pragma once

#include <ostream>
#include <string>

#include <zelencrypt/CZelAES.h>

namespace zeltest {

using AesCipherFn = int (*)(const char*, unsigned int, AESBlockPadding, const char*, char**, unsigned int&,
                            unsigned int&);
using AesInvCipherFn = int (*)(const char*, unsigned int, unsigned int, AESBlockPadding, const char*, char**,
                               unsigned int&);
using AesShortCipherFn = int (*)(const char*, unsigned int, char**, unsigned int&, unsigned int&);
using AesShortInvCipherFn = int (*)(const char*, unsigned int, unsigned int, char**, unsigned int&);

// One mode's four entry points as plain function pointers, so that a test can call
// `mode.cipher(...)` without knowing which mode it has. Each cipher has a long form, which takes
// padding and key, and a short form without them.
struct AesMode {
  std::string name;
  bool blockMode;  // ECB and CBC need whole blocks; CFB and OFB are stream modes
  AesCipherFn cipher;
  AesInvCipherFn invCipher;
  AesShortCipherFn shortCipher;
  AesShortInvCipherFn shortInvCipher;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of AesMode;
// a failure message then shows the mode's name.
inline void PrintTo(const AesMode& mode, std::ostream* os) { *os << mode.name; }

// The same function name stands twice because the type of the member it initialises selects the
// overload: first the form with padding and key, then the short one.
inline const AesMode kEcb{"ECB", true, &CZelAES::AesECBCipher, &CZelAES::AesECBInvCipher,
                          &CZelAES::AesECBCipher, &CZelAES::AesECBInvCipher};
inline const AesMode kCbc{"CBC", true, &CZelAES::AesCBCCipher, &CZelAES::AesCBCInvCipher,
                          &CZelAES::AesCBCCipher, &CZelAES::AesCBCInvCipher};
inline const AesMode kCfb{"CFB", false, &CZelAES::AesCFBCipher, &CZelAES::AesCFBInvCipher,
                          &CZelAES::AesCFBCipher, &CZelAES::AesCFBInvCipher};
inline const AesMode kOfb{"OFB", false, &CZelAES::AesOFBCipher, &CZelAES::AesOFBInvCipher,
                          &CZelAES::AesOFBCipher, &CZelAES::AesOFBInvCipher};

// The elements are copies, so the array must stay below the four constants, whose strings have to
// be constructed first.
inline const AesMode kAllAesModes[] = {kEcb, kCbc, kCfb, kOfb};

// Casts without a range check, so a table of plain ints can also hold values that no enumerator
// names.
inline AESBlockPadding Padding(int value) { return static_cast<AESBlockPadding>(value); }

}  // namespace zeltest
