// des encrypt|decrypt: CZelDES, single DES and two- and three-key triple DES (ECB, zero filler).
#include <cstring>

#include <CLI/CLI.hpp>
#include <zelencrypt/CZelDES.h>

#include "Cipher.h"
#include "Keys.h"
#include "Tool.h"

namespace zeltool {
namespace {

using Cipher = int (*)(const char*, unsigned int, const char*, char**, unsigned int&, unsigned int&);
using CipherWithDefault = int (*)(const char*, unsigned int, char**, unsigned int&, unsigned int&);
using InvCipher = int (*)(const char*, unsigned int, unsigned int, const char*, char**, unsigned int&);
using InvCipherWithDefault = int (*)(const char*, unsigned int, unsigned int, char**, unsigned int&);

struct Variant {
  const char* name;
  const char* title;
  std::size_t keySize;
  Cipher cipher;
  CipherWithDefault cipherWithDefault;
  InvCipher invCipher;
  InvCipherWithDefault invCipherWithDefault;
};

const Variant kVariants[] = {
    {"des", "DES", 8, &CZelDES::DesCipher, &CZelDES::DesCipher, &CZelDES::DesInvCipher, &CZelDES::DesInvCipher},
    {"des2", "two-key triple DES", 16, &CZelDES::Des2Cipher, &CZelDES::Des2Cipher, &CZelDES::Des2InvCipher,
     &CZelDES::Des2InvCipher},
    {"des3", "three-key triple DES", 24, &CZelDES::Des3Cipher, &CZelDES::Des3Cipher, &CZelDES::Des3InvCipher,
     &CZelDES::Des3InvCipher},
};

const Variant& FindVariant(const std::string& name) {
  for (const Variant& v : kVariants)
    if (name == v.name) return v;
  return kVariants[2];
}

const std::vector<std::string> kVariantNames = {"des", "des2", "des3"};

struct Options {
  CipherIo io;
  KeyOptions key;
  std::string variant = "des3";
};

std::vector<Param> AddOptions(CLI::App* command, Options& o, bool encrypting) {
  AddCipherIo(command, o.io, encrypting);
  AddKeyOptions(command, o.key);
  auto* variant = command->add_option("--variant", o.variant, "des (8-byte key), des2 (16) or des3 (24)")
                      ->check(CLI::IsMember(kVariantNames))
                      ->capture_default_str();
  return {{"variant", &o.variant, variant, kVariantNames}};
}

CipherPlan Plan(const Options& o, const std::string& command) {
  const Variant& v = FindVariant(o.variant);
  auto key = std::shared_ptr<Secret>(LoadKey(o.key, v.keySize, v.title));
  CipherPlan plan;
  // Blocks are ciphered on their own: any cut at a multiple of 8 gives the same output.
  plan.piece = kPieceSize;
  plan.block = 8;
  plan.maxFiller = 7;
  plan.rule = FillerRule::kRequired;
  plan.why = "DES fills its last block with zeros and does not record how many";
  plan.encrypt = [key, &v, command](char* data, unsigned int length, bool) {
    CipherResult r;
    char* out = nullptr;
    int rc = key ? v.cipher(data, length, key->data(), &out, r.length, r.filler)
                 : v.cipherWithDefault(data, length, &out, r.length, r.filler);
    r.bytes.reset(out);
    if (rc != RESULT_OK) ThrowCipherResult(command, rc, false);
    return r;
  };
  plan.empty = [command]() -> CipherResult { ThrowNoEmptyCiphertext(command, "DES"); };
  plan.decrypt = [key, &v, command](char* data, unsigned int length, bool, unsigned int filler) {
    CipherResult r;
    char* out = nullptr;
    int rc = key ? v.invCipher(data, length, filler, key->data(), &out, r.length)
                 : v.invCipherWithDefault(data, length, filler, &out, r.length);
    r.bytes.reset(out);
    if (rc != RESULT_OK) ThrowCipherResult(command, rc, true);
    r.filler = 0;
    return r;
  };
  return plan;
}

void Attach(CLI::App& app) {
  static Options enc, dec;
  auto* family = app.add_subcommand("des", "DES and triple DES, 8-byte blocks completed with zeros (CZelDES)");
  family->require_subcommand(1);

  auto* encrypt = family->add_subcommand("encrypt", "encrypt FILE; prints \"filler: N\" on standard error");
  auto encParams = AddOptions(encrypt, enc, true);
  encrypt->callback([encParams] {
    CheckKeySources(enc.key, enc.io.input, "des encrypt");
    RunEncrypt("des encrypt", "des", enc.io, encParams, Plan(enc, "des encrypt"));
  });

  auto* decrypt = family->add_subcommand("decrypt", "decrypt FILE, given the filler count (--filler N or --json-in)");
  auto decParams = AddOptions(decrypt, dec, false);
  decrypt->callback([decParams] {
    CheckKeySources(dec.key, dec.io.input, "des decrypt");
    RunDecrypt("des decrypt", "des", dec.io, decParams, [] { return Plan(dec, "des decrypt"); });
  });
}

bool SelfTest(std::string& detail) {
  struct Vector {
    const Variant& variant;
    const char* key;
    const char* plain;
    const char* cipher;
  };
  // Single DES: the textbook example (key 133457799BBCDFF1) and FIPS 81's "Now is t";
  // triple DES over the same block with K1, K2 (and K3) from SP 800-67's key pattern.
  const Vector vectors[] = {
      {kVariants[0], "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
      {kVariants[0], "0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
      {kVariants[1], "0123456789abcdef23456789abcdef01", "4e6f772069732074", "b7835779ee26acb7"},
      {kVariants[2], "0123456789abcdef23456789abcdef01456789abcdef0123", "4e6f772069732074", "314f8327fa7a09a8"},
  };
  for (const Vector& v : vectors) {
    std::string key = Unhex(v.key), plain = Unhex(v.plain), cipher = Unhex(v.cipher);
    char* out = nullptr;
    unsigned int length = 0, filler = 0;
    int rc = v.variant.cipher(plain.data(), 8, key.data(), &out, length, filler);
    std::unique_ptr<char[]> owned(out);
    if (rc != RESULT_OK || std::string(out, length) != cipher) {
      detail = std::string(v.variant.name) + " key " + v.key + ": encryption mismatch";
      return false;
    }
    char* back = nullptr;
    rc = v.variant.invCipher(cipher.data(), 8, 0, key.data(), &back, length);
    std::unique_ptr<char[]> ownedBack(back);
    if (rc != RESULT_OK || std::string(back, length) != plain) {
      detail = std::string(v.variant.name) + " key " + v.key + ": decryption mismatch";
      return false;
    }
  }
  detail = "DES 133457799BBCDFF1, FIPS 81 \"Now is t\", TDEA two- and three-key";
  return true;
}

const FamilyRegistrar kRegistrar({"des", 30, Attach, SelfTest});

}  // namespace
}  // namespace zeltool
