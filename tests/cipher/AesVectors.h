// Published AES-128 vectors shared by the public-API and the internal tests.
#pragma once

#include "support/Families.h"

namespace zeltest {

// The modes under the short names that the rows below give them.
inline const AesMode& kEcb = kAesEcb;
inline const AesMode& kCbc = kAesCbc;
inline const AesMode& kCfb = kAesCfb;
inline const AesMode& kOfb = kAesOfb;

// NIST SP 800-38A, Appendix F, AES-128: one key, one IV, four plaintext blocks.
inline constexpr const char* kSpKey = "2b7e151628aed2a6abf7158809cf4f3c";
inline constexpr const char* kSpIv = "000102030405060708090a0b0c0d0e0f";
inline constexpr const char* kSpPlain =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";

struct SpVector {
  const AesMode* mode;
  const char* section;
  const char* cipherText;
};

inline const SpVector kSpVectors[] = {
    {&kEcb, "F.1.1/F.1.2 ECB-AES128",
     "3ad77bb40d7a3660a89ecaf32466ef97 f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed030688 7b0c785e27e8ad3f8223207104725dd4"},
    {&kCbc, "F.2.1/F.2.2 CBC-AES128",
     "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7"},
    {&kCfb, "F.3.13/F.3.14 CFB128-AES128",
     "3b3fd92eb72dad20333449f8e83cfb4a c8a64537a0b3a93fcde3cdad9f1ce58b"
     "26751f67a3cbb140b1808cf187a4f4df c04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {&kOfb, "F.4.1/F.4.2 OFB-AES128",
     "3b3fd92eb72dad20333449f8e83cfb4a 7789508d16918f03f53c52dac54ed825"
     "9740051e9c5fecf64344f7a82260edcc 304c6528f659c77866a510d9c1d6ae5e"},
};

}  // namespace zeltest
