// The CZelDES family as data, so that one test body can run over every variant.
#pragma once

#include <ostream>
#include <string>

#include <zelencrypt/CZelDES.h>

namespace zeltest {

using DesCipherFn = int (*)(const char*, unsigned int, const char*, char**, unsigned int&, unsigned int&);
using DesInvCipherFn = int (*)(const char*, unsigned int, unsigned int, const char*, char**, unsigned int&);
using DesShortCipherFn = int (*)(const char*, unsigned int, char**, unsigned int&, unsigned int&);
using DesShortInvCipherFn = int (*)(const char*, unsigned int, unsigned int, char**, unsigned int&);

// One variant's four entry points as plain function pointers. Unlike AES, the long forms take no
// padding argument, only the key, whose length is not passed: the caller's buffer must hold at
// least `keyLength` bytes.
struct DesVariant {
  std::string name;
  unsigned int keyLength;  // key bytes the variant reads: 8, 16 or 24
  DesCipherFn cipher;
  DesInvCipherFn invCipher;
  DesShortCipherFn shortCipher;
  DesShortInvCipherFn shortInvCipher;
};

// Found by GoogleTest through argument-dependent lookup, so it belongs in the same namespace as
// DesVariant.
inline void PrintTo(const DesVariant& variant, std::ostream* os) { *os << variant.name; }

// Each name appears twice; the member's pointer type picks the overload with a key first and the
// keyless one second.
inline const DesVariant kDes{"Des", 8, &CZelDES::DesCipher, &CZelDES::DesInvCipher, &CZelDES::DesCipher,
                             &CZelDES::DesInvCipher};
inline const DesVariant kDes2{"Des2", 16, &CZelDES::Des2Cipher, &CZelDES::Des2InvCipher, &CZelDES::Des2Cipher,
                              &CZelDES::Des2InvCipher};
inline const DesVariant kDes3{"Des3", 24, &CZelDES::Des3Cipher, &CZelDES::Des3InvCipher, &CZelDES::Des3Cipher,
                              &CZelDES::Des3InvCipher};

// Holds copies, so it has to follow the three constants it is built from.
inline const DesVariant kAllDesVariants[] = {kDes, kDes2, kDes3};

// The names are letters and digits only and differ from each other, as GoogleTest requires of
// parameterised test names.
inline std::string VariantName(const DesVariant& variant) { return variant.name; }

}  // namespace zeltest
