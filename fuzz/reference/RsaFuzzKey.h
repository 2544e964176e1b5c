// The fixed key of the RSA fuzz targets: the 2048-bit key of Project Wycheproof's
// rsa_oaep_2048_sha1_mgf1sha1_test.json (tests/data/wycheproof/), as hexadecimal texts.
#pragma once

namespace zelfuzz {

inline constexpr const char* kRsaModulusHex =
    "00bd31c7a02691d2d9587ef6a946ff788544ccadd4b2988ad62086792a6bf96c8616b4ad13317d2270b901d0fcd1d880"
    "cb8f52fb87304a5258c11b38dfeae8df670aeee7ea1d0d9df8e00e80847e41e5989ed402d44e78b30fef17b5671d3adb"
    "f8685e4dc204499ecd1863e1d5aff28a7cf66eadf31fec9236c120add13451522c647c9832a672cd64d328c1c322183f"
    "4661d09bda60b8dd5f0328da5420821424afdabb1a80c5d12763a1b0238cd89d0742bfc50b6a2fcb701d824218f9826f"
    "4f78a23a2b5aa42ace7f175376fb6cbdb2bad293ba583d4d31c6b8f9029e46b13689249855f505756e00e225a6a45a18"
    "769bd8d2b3a4acb9f1c23d3e51882561e5"
    "h";
inline constexpr const char* kRsaPublicExponentHex = "010001h";
inline constexpr const char* kRsaPrivateExponentHex =
    "0747d520ca9b2dfc0335cf94301140b8102fb838c92ea99917e354e25709602dc0cdef231ff26ad2dfabbc391e723072"
    "a4ef52929f3f1cf0216e44c0093030f8ac29096faef28933bc9b924287014e2e935e2145be4752ccb82cb76462719369"
    "79cab73f521eeb27855ac2a410834ae5082eb62ef6f9899ee5cbb624a8d8c04ab7edcf78fe135d0f808f63b5de6e0717"
    "79bf1d9eaaf8d3ef965486f2c52625e6e57a651c7bbd0197c99c057b3860a3260c864a11b3cf22ba44de3a3b3f3117e6"
    "4ebf9a91f626ebb3f3c26d1b0bb80753468d4bf6a997b28335f20ed8c384d7558360a9ae9755661fa3749846b174e6bf"
    "330e52d09941f6ccd7de5004779f9bb9"
    "h";

}  // namespace zelfuzz
