// The library's operation families as data: every AES mode and padding, DES variant, RSA
// scheme and digest kind, described once for the tests, fuzz targets, benchmarks, the
// command-line tool and the examples. Adding a mode or a variant here reaches all of them.
// (const, not constexpr: the address of a function imported from a DLL is no constant.)
#pragma once

#include <cstddef>
#include <string>

#include <zelencrypt/CZelAES.h>
#include <zelencrypt/CZelAESStream.h>
#include <zelencrypt/CZelDES.h>
#include <zelencrypt/CZelDESStream.h>
#include <zelencrypt/CZelHashEncrypt.h>
#include <zelencrypt/CZelHashStream.h>
#include <zelencrypt/CZelMD5.h>
#include <zelencrypt/CZelRSA.h>
#include <zelencrypt/CZelSHA1.h>
#include <zelencrypt/ZelCInterface.h>

namespace zel::families {

// ---- AES (CZelAES) ----

using AesCipherFn = int (*)(const char*, unsigned int, AESBlockPadding, const char*, char**, unsigned int&,
                            unsigned int&);
using AesInvCipherFn = int (*)(const char*, unsigned int, unsigned int, AESBlockPadding, const char*, char**,
                               unsigned int&);
using AesShortCipherFn = int (*)(const char*, unsigned int, char**, unsigned int&, unsigned int&);
using AesShortInvCipherFn = int (*)(const char*, unsigned int, unsigned int, char**, unsigned int&);
using AesExactFn = int (*)(const char*, unsigned int, AESBlockPadding, const char*, char**, unsigned int&);
using AesShortExactFn = int (*)(const char*, unsigned int, char**, unsigned int&);
using AesKeylessCipherFn = int (*)(const char*, unsigned int, AESBlockPadding, char**, unsigned int&, unsigned int&);
using AesKeylessInvCipherFn = int (*)(const char*, unsigned int, unsigned int, AESBlockPadding, char**, unsigned int&);
using AesKeylessExactFn = int (*)(const char*, unsigned int, AESBlockPadding, char**, unsigned int&);

struct AesMode {
  const char* name;   // "ecb": the tool's spelling
  const char* label;  // "ECB": for test names and reports
  bool blockMode;     // ECB and CBC need whole blocks; CFB and OFB are stream modes
  bool chained;       // everything but ECB uses the deployment's IV
  AesCipherFn cipher;
  AesInvCipherFn invCipher;
  AesShortCipherFn shortCipher;        // default padding and key
  AesShortInvCipherFn shortInvCipher;  // default padding and key
  AesExactFn invCipherExact;           // null for the stream modes, which have no exact form
  AesShortExactFn shortInvCipherExact;
  AesKeylessCipherFn keylessCipher;         // any padding, default key
  AesKeylessInvCipherFn keylessInvCipher;   // any padding, default key
  AesKeylessExactFn keylessInvCipherExact;  // any padding, default key; null for the stream modes
  int cMode;                                // ZEL_AES_ECB ...: the mode's value in the C interface
  AESMode streamMode;                       // AES_MODE_ECB ...: the mode of a CZelAESStream
};

inline const AesMode kAesEcb{"ecb",
                             "ECB",
                             true,
                             false,
                             &CZelAES::AesECBCipher,
                             &CZelAES::AesECBInvCipher,
                             &CZelAES::AesECBCipher,
                             &CZelAES::AesECBInvCipher,
                             &CZelAES::AesECBInvCipherExact,
                             &CZelAES::AesECBInvCipherExact,
                             &CZelAES::AesECBCipher,
                             &CZelAES::AesECBInvCipher,
                             &CZelAES::AesECBInvCipherExact,
                             ZEL_AES_ECB,
                             AES_MODE_ECB};
inline const AesMode kAesCbc{"cbc",
                             "CBC",
                             true,
                             true,
                             &CZelAES::AesCBCCipher,
                             &CZelAES::AesCBCInvCipher,
                             &CZelAES::AesCBCCipher,
                             &CZelAES::AesCBCInvCipher,
                             &CZelAES::AesCBCInvCipherExact,
                             &CZelAES::AesCBCInvCipherExact,
                             &CZelAES::AesCBCCipher,
                             &CZelAES::AesCBCInvCipher,
                             &CZelAES::AesCBCInvCipherExact,
                             ZEL_AES_CBC,
                             AES_MODE_CBC};
inline const AesMode kAesCfb{"cfb",
                             "CFB",
                             false,
                             true,
                             &CZelAES::AesCFBCipher,
                             &CZelAES::AesCFBInvCipher,
                             &CZelAES::AesCFBCipher,
                             &CZelAES::AesCFBInvCipher,
                             nullptr,
                             nullptr,
                             &CZelAES::AesCFBCipher,
                             &CZelAES::AesCFBInvCipher,
                             nullptr,
                             ZEL_AES_CFB,
                             AES_MODE_CFB};
inline const AesMode kAesOfb{"ofb",
                             "OFB",
                             false,
                             true,
                             &CZelAES::AesOFBCipher,
                             &CZelAES::AesOFBInvCipher,
                             &CZelAES::AesOFBCipher,
                             &CZelAES::AesOFBInvCipher,
                             nullptr,
                             nullptr,
                             &CZelAES::AesOFBCipher,
                             &CZelAES::AesOFBInvCipher,
                             nullptr,
                             ZEL_AES_OFB,
                             AES_MODE_OFB};

inline const AesMode kAesModes[] = {kAesEcb, kAesCbc, kAesCfb, kAesOfb};

inline constexpr unsigned int kAesBlockSize = 16;

// The padding block of an empty message, where the whole block is padding: PKCS #7 writes 16
// bytes of 16 (and so does the default padding, PKCS #7 in ECB and CBC), one-and-zeros 0x80
// and 15 zero bytes.
inline constexpr char kPkcsEmptyBlock[kAesBlockSize] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
inline constexpr char kOneAndZerosEmptyBlock[kAesBlockSize] = {static_cast<char>(0x80)};

struct AesPadding {
  const char* name;        // the tool's spelling
  AESBlockPadding value;   // also its value in the C interface (ZEL_AES_NO_PADDING ...)
  bool recordsLength;      // the padding can be checked and removed without a filler count
  const char* emptyBlock;  // where it records the length: the block an empty message pads to; else null
};

inline const AesPadding kAesPaddings[] = {
    {"none", AES_NO_PADDING, false, nullptr},
    {"zeros", AES_ZEROS_PADDING, false, nullptr},
    {"pkcs", AES_PKCS_PADDING, true, kPkcsEmptyBlock},
    {"one-and-zeros", AES_ONE_AND_ZEROS_PADDING, true, kOneAndZerosEmptyBlock},
    {"default", AES_DEFAULT_PADDING, true, kPkcsEmptyBlock},
};

// Whether `padding` records the plaintext's length in `mode`: ECB and CBC under PKCS,
// one-and-zeros or default. The exact decryptions take exactly these, no filler count is
// needed, and an empty message has a ciphertext: its padding block alone.
[[nodiscard]] inline bool RecordsLength(const AesMode& mode, const AesPadding& padding) noexcept {
  return mode.blockMode && padding.recordsLength;
}

// The padding block of an empty message in `mode` under `padding` (kAesBlockSize bytes), null
// where the padding records no length and an empty message has no ciphertext. The message's
// ciphertext is this block ciphered alone under AES_NO_PADDING, all of it filler.
[[nodiscard]] inline const char* EmptyMessageBlock(const AesMode& mode, const AesPadding& padding) noexcept {
  return RecordsLength(mode, padding) ? padding.emptyBlock : nullptr;
}

// ---- DES and triple DES (CZelDES) ----

using DesCipherFn = int (*)(const char*, unsigned int, const char*, char**, unsigned int&, unsigned int&);
using DesInvCipherFn = int (*)(const char*, unsigned int, unsigned int, const char*, char**, unsigned int&);
using DesShortCipherFn = int (*)(const char*, unsigned int, char**, unsigned int&, unsigned int&);
using DesShortInvCipherFn = int (*)(const char*, unsigned int, unsigned int, char**, unsigned int&);

struct DesVariant {
  const char* name;         // "des", "des2", "des3": the tool's spelling
  const char* label;        // "Des", "Des2", "Des3": for test names
  const char* description;  // for help texts
  unsigned int keyLength;   // key bytes the variant reads: 8, 16 or 24
  DesCipherFn cipher;
  DesInvCipherFn invCipher;
  DesShortCipherFn shortCipher;        // default key
  DesShortInvCipherFn shortInvCipher;  // default key
  int cVariant;                        // ZEL_DES, ZEL_DES2, ZEL_DES3: its value in the C interface
  DESVariant streamVariant;            // DES_SINGLE ...: the variant of a CZelDESStream
};

inline const DesVariant kDes{"des",
                             "Des",
                             "DES",
                             8,
                             &CZelDES::DesCipher,
                             &CZelDES::DesInvCipher,
                             &CZelDES::DesCipher,
                             &CZelDES::DesInvCipher,
                             ZEL_DES,
                             DES_SINGLE};
inline const DesVariant kDes2{"des2",
                              "Des2",
                              "two-key triple DES",
                              16,
                              &CZelDES::Des2Cipher,
                              &CZelDES::Des2InvCipher,
                              &CZelDES::Des2Cipher,
                              &CZelDES::Des2InvCipher,
                              ZEL_DES2,
                              DES_TWO_KEY};
inline const DesVariant kDes3{"des3",
                              "Des3",
                              "three-key triple DES",
                              24,
                              &CZelDES::Des3Cipher,
                              &CZelDES::Des3InvCipher,
                              &CZelDES::Des3Cipher,
                              &CZelDES::Des3InvCipher,
                              ZEL_DES3,
                              DES_THREE_KEY};

inline const DesVariant kDesVariants[] = {kDes, kDes2, kDes3};

// ---- RSA (CZelRSA) ----

using RsaCipherFn = int (CZelRSA::*)(const char*, unsigned int, char**, unsigned int&, unsigned int&);
using RsaInvCipherFn = int (CZelRSA::*)(const char*, unsigned int, unsigned int, char**, unsigned int&);
using RsaExactFn = int (CZelRSA::*)(const char*, unsigned int, char**, unsigned int&);

struct RsaScheme {
  const char* name;       // "oaep", "pkcs1": the tool's spelling
  const char* label;      // "OAEP", "PKCS1v15": for test names and reports
  unsigned int overhead;  // bytes of each modulus-sized chunk taken by the padding
  RsaCipherFn cipher;
  RsaInvCipherFn invCipher;
  RsaExactFn invCipherExact;
  int cScheme;  // ZEL_RSA_OAEP, ZEL_RSA_PKCS1V15: its value in the C interface
};

inline const RsaScheme kRsaOaep{
    "oaep", "OAEP", 42, &CZelRSA::CipherOAEP, &CZelRSA::InvCipherOAEP, &CZelRSA::InvCipherOAEPExact, ZEL_RSA_OAEP};
inline const RsaScheme kRsaPkcs1v15{
    "pkcs1",         "PKCS1v15", 11, &CZelRSA::CipherPK1v15, &CZelRSA::InvCipherPK1v15, &CZelRSA::InvCipherPK1v15Exact,
    ZEL_RSA_PKCS1V15};

inline const RsaScheme kRsaSchemes[] = {kRsaOaep, kRsaPkcs1v15};

// ---- Digests (CZelHashEncrypt, CZelMD5, CZelSHA1, CZelHashStream) ----

using DigestBytesFn = unsigned int (*)(const unsigned char*, unsigned int, unsigned char**);
using DigestHexFn = std::string (*)(const char*, unsigned int);
using DigestHexOutFn = int (*)(const char*, unsigned int, char**);

struct DigestKind {
  const char* name;   // "md5", "sha1": the tool's spelling
  const char* label;  // "MD5", "SHA1": for test names and BSD-style lines
  unsigned int size;  // digest bytes: 16 or 20
  HashAlgorithm algorithm;
  DigestBytesFn bytes;    // CZelHashEncrypt::CalcMD5 / CalcSHA1, the digest as bytes
  DigestHexFn hex;        // CZelHashEncrypt::CalcMD5 / CalcSHA1, as uppercase hex
  DigestHexOutFn hexOut;  // CZelMD5::Cipher16 / CZelSHA1::Cipher20
  DigestHexFn hexString;  // CZelMD5::Cipher16 / CZelSHA1::Cipher20, as a string
};

inline const DigestKind kMd5{"md5",
                             "MD5",
                             16,
                             HASH_MD5,
                             &CZelHashEncrypt::CalcMD5,
                             &CZelHashEncrypt::CalcMD5,
                             &CZelMD5::Cipher16,
                             &CZelMD5::Cipher16};
inline const DigestKind kSha1{"sha1",
                              "SHA1",
                              20,
                              HASH_SHA1,
                              &CZelHashEncrypt::CalcSHA1,
                              &CZelHashEncrypt::CalcSHA1,
                              &CZelSHA1::Cipher20,
                              &CZelSHA1::Cipher20};

inline const DigestKind kDigestKinds[] = {kMd5, kSha1};

// ---- Lookup by the tool's spelling; null when nothing has that name ----

template <typename Entry, std::size_t N>
[[nodiscard]] const Entry* Find(const Entry (&table)[N], const std::string& name) {
  for (const Entry& e : table)
    if (name == e.name) return &e;
  return nullptr;
}

// ---- Lookup by the value in the C interface; null for a value it does not name ----
// Each table is in the order of those values, so the lookups index it (the C interface's
// tests check the order).

[[nodiscard]] inline const AesMode* AesModeOf(int cMode) noexcept {
  return cMode >= ZEL_AES_ECB && cMode <= ZEL_AES_OFB ? &kAesModes[cMode - ZEL_AES_ECB] : nullptr;
}

[[nodiscard]] inline const AesPadding* AesPaddingOf(int cPadding) noexcept {
  return cPadding >= ZEL_AES_NO_PADDING && cPadding <= ZEL_AES_DEFAULT_PADDING
             ? &kAesPaddings[cPadding - ZEL_AES_NO_PADDING]
             : nullptr;
}

[[nodiscard]] inline const DesVariant* DesVariantOf(int cVariant) noexcept {
  return cVariant >= ZEL_DES && cVariant <= ZEL_DES3 ? &kDesVariants[cVariant - ZEL_DES] : nullptr;
}

[[nodiscard]] inline const RsaScheme* RsaSchemeOf(int cScheme) noexcept {
  return cScheme >= ZEL_RSA_OAEP && cScheme <= ZEL_RSA_PKCS1V15 ? &kRsaSchemes[cScheme - ZEL_RSA_OAEP] : nullptr;
}

}  // namespace zel::families
