// The fixed key of the RSA fuzz targets: the 2048-bit key of Project Wycheproof's
// rsa_oaep_2048_sha1_mgf1sha1_test.json (tests/data/wycheproof/, compiled in), as
// hexadecimal texts with the "h" suffix that CZelRSA and Crypto++'s Integer both read.
#pragma once

#include <string>

#include "Embedded.h"
#include "Wycheproof.h"

namespace zelfuzz {

struct RsaKeyTexts {
  std::string modulus, publicExponent, privateExponent;
};

inline const RsaKeyTexts& RsaFuzzKeyTexts() {
  static const RsaKeyTexts texts = [] {
    const nlohmann::json doc = zel::vectors::wycheproof::Parse(
        zel::vectors::RequireEmbedded("wycheproof/rsa_oaep_2048_sha1_mgf1sha1_test.json"));
    const nlohmann::json& key = doc.at("testGroups").at(0).at("privateKey");
    return RsaKeyTexts{key.at("modulus").get<std::string>() + "h", key.at("publicExponent").get<std::string>() + "h",
                       key.at("privateExponent").get<std::string>() + "h"};
  }();
  return texts;
}

inline const char* const kRsaModulusHex = RsaFuzzKeyTexts().modulus.c_str();
inline const char* const kRsaPublicExponentHex = RsaFuzzKeyTexts().publicExponent.c_str();
inline const char* const kRsaPrivateExponentHex = RsaFuzzKeyTexts().privateExponent.c_str();

}  // namespace zelfuzz
