// The CZelRSA setters with any text, byte order or int, followed by every getter and count.
// Reading never fails; the getters must give the value Crypto++'s text conversion gives (or
// 2^16384, signed, above the 16,384-bit bound), in plain decimal, and the other two
// components must stay as they were.
#include <cstdint>
#include <string>
#include <vector>

#include <cryptopp/integer.h>
#include <cryptopp/misc.h>

#include <zelencrypt/CZelRSA.h>

#include "FuzzSupport.h"

namespace {

struct Component {
  void (CZelRSA::*setText)(const std::string&, RSAByteOrder);
  void (CZelRSA::*setInt)(int);
  std::string (CZelRSA::*get)() const;
  unsigned int (CZelRSA::*bits)() const;
  unsigned int (CZelRSA::*bytes)() const;
};

const Component kComponents[] = {
    {&CZelRSA::SetModulus, &CZelRSA::SetModulus, &CZelRSA::GetModulus, &CZelRSA::GetModulusBitCount,
     &CZelRSA::GetModulusByteCount},
    {&CZelRSA::SetPublicExponent, &CZelRSA::SetPublicExponent, &CZelRSA::GetPublicExponent,
     &CZelRSA::GetPublicExponentBitCount, &CZelRSA::GetPublicExponentByteCount},
    {&CZelRSA::SetPrivateExponent, &CZelRSA::SetPrivateExponent, &CZelRSA::GetPrivateExponent,
     &CZelRSA::GetPrivateExponentBitCount, &CZelRSA::GetPrivateExponentByteCount},
};

bool PlainDecimal(const std::string& s) {
  std::size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  if (s[i] == '0') return s.size() == i + 1 && i == 0;  // "0", never "-0" or a leading zero
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

CZelRSA* Instance() {
  static CZelRSA* rsa = CZelRSA::CreateInstance(3233, 17, 2753);
  return rsa;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zelfuzz::Input in(bytes, size);
  const std::uint8_t selector = in.Byte();
  const Component& c = kComponents[selector % 3];
  const bool fromInt = (selector / 3) % 5 == 0;
  const auto order = static_cast<RSAByteOrder>(in.Byte() % 2 == 0 ? RSA_BIG_ENDIAN : RSA_LITTLE_ENDIAN);
  const auto value = static_cast<int>(in.U32());
  const std::vector<char> rest = in.Rest();
  const std::string text(rest.begin(), rest.end());

  CZelRSA* rsa = Instance();
  std::vector<std::string> before;
  for (const Component& other : kComponents) before.push_back((rsa->*other.get)());

  CryptoPP::Integer expected;
  if (fromInt) {
    (rsa->*c.setInt)(value);
    expected = CryptoPP::Integer(static_cast<long>(value));
  } else {
    (rsa->*c.setText)(text, order);
    // The conversion reads up to the first zero character; a value above 16,384 bits is
    // stored as 2^16384 with its sign.
    expected = CryptoPP::Integer(text.c_str(),
                                 order == RSA_BIG_ENDIAN ? CryptoPP::BIG_ENDIAN_ORDER : CryptoPP::LITTLE_ENDIAN_ORDER);
    if (expected.BitCount() > 16384) {
      const bool negative = expected.IsNegative();
      expected = CryptoPP::Integer::Power2(16384);
      if (negative) expected.Negate();
    }
  }
  const std::string got = (rsa->*c.get)();
  ZEL_FUZZ_CHECK(PlainDecimal(got));
  ZEL_FUZZ_CHECK(got == CryptoPP::IntToString(expected, 10));
  if (fromInt) ZEL_FUZZ_CHECK(got == std::to_string(value));
  ZEL_FUZZ_CHECK((rsa->*c.bits)() == expected.BitCount());
  ZEL_FUZZ_CHECK((rsa->*c.bytes)() == (expected.BitCount() + 7) / 8);
  for (std::size_t i = 0; i < before.size(); ++i) {
    const Component& other = kComponents[i];
    if (&other == &c) continue;
    ZEL_FUZZ_CHECK((rsa->*other.get)() == before[i]);
  }
  // The text a getter returns, read back, is the same value.
  (rsa->*c.setText)(got, RSA_BIG_ENDIAN);
  ZEL_FUZZ_CHECK((rsa->*c.get)() == got);
  return 0;
}
