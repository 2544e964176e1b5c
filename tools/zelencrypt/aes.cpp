// aes encrypt|decrypt: CZelAES in ECB, CBC, CFB and OFB mode.
#include <cstring>

#include <CLI/CLI.hpp>
#include <zelencrypt/CZelAES.h>

#include "Cipher.h"
#include "Keys.h"
#include "Tool.h"

namespace zeltool {
namespace {

using Cipher = int (*)(const char*, unsigned int, AESBlockPadding, const char*, char**, unsigned int&,
                       unsigned int&);
using CipherWithDefaults = int (*)(const char*, unsigned int, char**, unsigned int&, unsigned int&);
using InvCipher = int (*)(const char*, unsigned int, unsigned int, AESBlockPadding, const char*, char**,
                          unsigned int&);
using InvCipherWithDefaults = int (*)(const char*, unsigned int, unsigned int, char**, unsigned int&);

struct Mode {
  const char* name;
  Cipher cipher;
  CipherWithDefaults cipherWithDefaults;
  InvCipher invCipher;
  InvCipherWithDefaults invCipherWithDefaults;
};

const Mode kModes[] = {
    {"ecb", &CZelAES::AesECBCipher, &CZelAES::AesECBCipher, &CZelAES::AesECBInvCipher, &CZelAES::AesECBInvCipher},
    {"cbc", &CZelAES::AesCBCCipher, &CZelAES::AesCBCCipher, &CZelAES::AesCBCInvCipher, &CZelAES::AesCBCInvCipher},
    {"cfb", &CZelAES::AesCFBCipher, &CZelAES::AesCFBCipher, &CZelAES::AesCFBInvCipher, &CZelAES::AesCFBInvCipher},
    {"ofb", &CZelAES::AesOFBCipher, &CZelAES::AesOFBCipher, &CZelAES::AesOFBInvCipher, &CZelAES::AesOFBInvCipher},
};

struct Padding {
  const char* name;
  AESBlockPadding value;
};

const Padding kPaddings[] = {
    {"none", AES_NO_PADDING},
    {"zeros", AES_ZEROS_PADDING},
    {"pkcs", AES_PKCS_PADDING},
    {"one-and-zeros", AES_ONE_AND_ZEROS_PADDING},
    {"default", AES_DEFAULT_PADDING},
};

const Mode& FindMode(const std::string& name) {
  for (const Mode& m : kModes)
    if (name == m.name) return m;
  return kModes[1];
}

AESBlockPadding FindPadding(const std::string& name) {
  for (const Padding& p : kPaddings)
    if (name == p.name) return p.value;
  return AES_DEFAULT_PADDING;
}

std::vector<std::string> Names(bool modes) {
  std::vector<std::string> names;
  if (modes)
    for (const Mode& m : kModes) names.push_back(m.name);
  else
    for (const Padding& p : kPaddings) names.push_back(p.name);
  return names;
}

struct Options {
  CipherIo io;
  KeyOptions key;
  std::string mode = "cbc";
  std::string padding = "default";
};

std::vector<Param> AddOptions(CLI::App* command, Options& o, bool encrypting) {
  AddCipherIo(command, o.io, encrypting);
  AddKeyOptions(command, o.key);
  auto* mode = command->add_option("--mode", o.mode, "ecb, cbc, cfb or ofb")
                   ->check(CLI::IsMember(Names(true)))
                   ->capture_default_str();
  auto* padding = command->add_option("--padding", o.padding, "none, zeros, pkcs, one-and-zeros or default")
                      ->check(CLI::IsMember(Names(false)))
                      ->capture_default_str();
  return {{"mode", &o.mode, mode, Names(true)}, {"padding", &o.padding, padding, Names(false)}};
}

// The library's short overloads take the default key together with the default padding.
std::unique_ptr<Secret> KeyFor(const Options& o, const std::string& command) {
  std::unique_ptr<Secret> key = LoadKey(o.key, 16, "AES");
  if (!key && FindPadding(o.padding) != AES_DEFAULT_PADDING)
    throw Failure(kUsage, command + ": the deployment's default key comes with --padding default only; "
                                    "give --key-file or --key-env for --padding " + o.padding);
  return key;
}

void Attach(CLI::App& app) {
  static Options enc, dec;
  auto* family = app.add_subcommand("aes", "AES-128 in ECB, CBC, CFB or OFB mode (CZelAES)");
  family->require_subcommand(1);

  auto* encrypt = family->add_subcommand("encrypt", "encrypt FILE; prints \"filler: N\" on standard error");
  auto encParams = AddOptions(encrypt, enc, true);
  encrypt->callback([encParams] {
    RunEncrypt("aes encrypt", "aes", enc.io, encParams, [](const char* data, unsigned int length) {
      std::unique_ptr<Secret> key = KeyFor(enc, "aes encrypt");
      const Mode& mode = FindMode(enc.mode);
      CipherResult r;
      char* out = nullptr;
      int rc = key ? mode.cipher(data, length, FindPadding(enc.padding), key->data(), &out, r.length, r.filler)
                   : mode.cipherWithDefaults(data, length, &out, r.length, r.filler);
      r.bytes.reset(out);
      if (rc != RESULT_OK) ThrowCipherResult("aes encrypt", rc, false);
      return r;
    });
  });

  auto* decrypt = family->add_subcommand("decrypt", "decrypt FILE, given the filler count (--filler N)");
  auto decParams = AddOptions(decrypt, dec, false);
  decrypt->callback([decParams] {
    RunDecrypt("aes decrypt", "aes", dec.io, decParams,
               [](const char* data, unsigned int length, unsigned int filler) {
                 std::unique_ptr<Secret> key = KeyFor(dec, "aes decrypt");
                 const Mode& mode = FindMode(dec.mode);
                 CipherResult r;
                 char* out = nullptr;
                 int rc = key ? mode.invCipher(data, length, filler, FindPadding(dec.padding), key->data(), &out,
                                               r.length)
                              : mode.invCipherWithDefaults(data, length, filler, &out, r.length);
                 r.bytes.reset(out);
                 if (rc != RESULT_OK) ThrowCipherResult("aes decrypt", rc, true);
                 return r;
               });
  });
}

// Known answers ---------------------------------------------------------------------------

std::string Ecb(const std::string& key, const std::string& block, bool encrypting) {
  char* out = nullptr;
  unsigned int length = 0, filler = 0;
  int rc = encrypting ? CZelAES::AesECBCipher(block.data(), static_cast<unsigned int>(block.size()), AES_NO_PADDING,
                                              key.data(), &out, length, filler)
                      : CZelAES::AesECBInvCipher(block.data(), static_cast<unsigned int>(block.size()), 0,
                                                 AES_NO_PADDING, key.data(), &out, length);
  std::unique_ptr<char[]> owned(out);
  return rc == RESULT_OK ? std::string(out, length) : std::string();
}

std::string Xor(const std::string& a, const std::string& b) {
  std::string out(a);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ b[i]);
  return out;
}

bool SelfTest(std::string& detail) {
  // FIPS-197 C.1 and SP 800-38A F.1.1 (ECB-AES128).
  const std::string fipsKey = Unhex("000102030405060708090a0b0c0d0e0f");
  const std::string fipsPlain = Unhex("00112233445566778899aabbccddeeff");
  const std::string fipsCipher = Unhex("69c4e0d86a7b0430d8cdb78070b4c55a");
  if (Ecb(fipsKey, fipsPlain, true) != fipsCipher || Ecb(fipsKey, fipsCipher, false) != fipsPlain) {
    detail = "FIPS-197 C.1 mismatch";
    return false;
  }
  const std::string key = Unhex("2b7e151628aed2a6abf7158809cf4f3c");
  const std::string plain = Unhex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  const std::string ecb = Unhex(
      "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
      "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4");
  if (Ecb(key, plain, true) != ecb || Ecb(key, ecb, false) != plain) {
    detail = "SP 800-38A F.1.1 mismatch";
    return false;
  }
  // CBC, CFB and OFB run under the deployment's IV, which the tool does not know: check
  // each block after the first against the chaining rule of SP 800-38A, through the ECB
  // cipher verified above, and each decryption against the plaintext.
  for (const Mode& mode : {kModes[1], kModes[2], kModes[3]}) {
    char* out = nullptr;
    unsigned int length = 0, filler = 0;
    int rc = mode.cipher(plain.data(), 64, AES_NO_PADDING, key.data(), &out, length, filler);
    std::unique_ptr<char[]> owned(out);
    if (rc != RESULT_OK || length != 64) {
      detail = std::string(mode.name) + ": " + ResultName(rc);
      return false;
    }
    std::string c(out, length);
    auto block = [](const std::string& s, int i) { return s.substr(16 * static_cast<std::size_t>(i), 16); };
    std::string feedback = std::string(mode.name) == "ofb" ? Xor(block(c, 0), block(plain, 0)) : block(c, 0);
    for (int i = 1; i < 4; ++i) {
      std::string expected;
      if (std::string(mode.name) == "cbc") {
        expected = Ecb(key, Xor(block(plain, i), block(c, i - 1)), true);
      } else {
        feedback = Ecb(key, feedback, true);
        expected = Xor(block(plain, i), feedback);
        if (std::string(mode.name) == "cfb") feedback = block(c, i);
      }
      if (block(c, i) != expected) {
        detail = std::string(mode.name) + " block " + std::to_string(i + 1) + " breaks the chaining rule";
        return false;
      }
    }
    char* back = nullptr;
    unsigned int backLength = 0;
    rc = mode.invCipher(out, length, 0, AES_NO_PADDING, key.data(), &back, backLength);
    std::unique_ptr<char[]> ownedBack(back);
    if (rc != RESULT_OK || std::string(back, backLength) != plain) {
      detail = std::string(mode.name) + " decryption mismatch";
      return false;
    }
  }
  detail = "FIPS-197 C.1, SP 800-38A F.1.1; CBC, CFB, OFB chaining over F.2-F.4";
  return true;
}

const FamilyRegistrar kRegistrar({"aes", 10, Attach, SelfTest});

}  // namespace
}  // namespace zeltool
