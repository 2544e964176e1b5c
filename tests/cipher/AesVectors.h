// The NIST SP 800-38A vector file of each AES mode (tests/data/aes/), shared by the
// public-API and the internal tests.
#pragma once

#include <ostream>

#include "support/Families.h"

namespace zeltest {

struct SpFile {
  const AesMode* mode;
  const char* file;
};

inline void PrintTo(const SpFile& f, std::ostream* os) { *os << f.file; }

inline const SpFile kSpFiles[] = {
    {&kAesEcb, "aes/sp800-38a-ecb.rsp"},
    {&kAesCbc, "aes/sp800-38a-cbc.rsp"},
    {&kAesCfb, "aes/sp800-38a-cfb128.rsp"},
    {&kAesOfb, "aes/sp800-38a-ofb.rsp"},
};

}  // namespace zeltest
