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
                                    "give --key-file, --key-env or --key-fd for --padding " + o.padding);
  return key;
}

bool IsBlockMode(const std::string& mode) { return mode == "ecb" || mode == "cbc"; }

// Whether the padding records how many bytes it added (it is checked on decryption).
bool RecordsLength(const Options& o) {
  AESBlockPadding p = FindPadding(o.padding);
  return IsBlockMode(o.mode) && (p == AES_PKCS_PADDING || p == AES_ONE_AND_ZEROS_PADDING || p == AES_DEFAULT_PADDING);
}

// Whether the scheme adds nothing at all: no padding (CFB and OFB refuse the block
// paddings, so the library refuses those before any filler matters).
bool AddsNothing(const Options& o) {
  AESBlockPadding p = FindPadding(o.padding);
  return p == AES_NO_PADDING || (!IsBlockMode(o.mode) && (p == AES_PKCS_PADDING || p == AES_ONE_AND_ZEROS_PADDING));
}

CipherResult Checked(const std::string& command, int rc, char* out, bool decrypting) {
  CipherResult r;
  r.bytes.reset(out);
  if (rc != RESULT_OK) ThrowCipherResult(command, rc, decrypting);
  return r;
}

// What both directions start from: the key, the mode's operations, and how the input is
// cut. ECB ciphers every block on its own, so it is cut into pieces; the other modes
// restart from the deployment's IV at every call and take the whole input in one.
struct Setup {
  std::shared_ptr<Secret> key;
  const Mode& mode;
  AESBlockPadding padding;
  CipherPlan plan;

  Setup(const Options& o, const std::string& command)
      : key(KeyFor(o, command)), mode(FindMode(o.mode)), padding(FindPadding(o.padding)) {
    if (o.mode == "ecb") plan.piece = kPieceSize;
    plan.whole = "CBC, CFB and OFB restart from the deployment's IV at every library call, so they cannot be "
                 "cut into pieces (--mode ecb streams inputs of any size)";
  }
};

// The padding block of an empty message, made by the library: one block of padding
// ciphered alone (the first block of the default key's output for a padding block).
CipherResult EmptyCiphertext(const Options& o, const Mode& mode, const Secret* key, const std::string& command) {
  AESBlockPadding p = FindPadding(o.padding);
  if (!RecordsLength(o)) ThrowNoEmptyCiphertext(command, o.mode + " with --padding " + o.padding);
  char block[16];
  std::memset(block, p == AES_ONE_AND_ZEROS_PADDING ? 0 : 16, sizeof block);
  if (p == AES_ONE_AND_ZEROS_PADDING) block[0] = static_cast<char>(0x80);
  CipherResult r;
  char* out = nullptr;
  int rc = key ? mode.cipher(block, 16, AES_NO_PADDING, key->data(), &out, r.length, r.filler)
               : mode.cipherWithDefaults(block, 16, &out, r.length, r.filler);
  r = Checked(command, rc, out, false);
  r.length = 16;
  r.filler = 16;
  return r;
}

CipherPlan EncryptPlan(const Options& o, const std::string& command) {
  Setup setup(o, command);
  auto key = setup.key;
  const Mode& mode = setup.mode;
  const AESBlockPadding padding = setup.padding;
  CipherPlan& plan = setup.plan;
  plan.encrypt = [key, &mode, padding, command](char* data, unsigned int length, bool last) {
    CipherResult r;
    char* out = nullptr;
    unsigned int n = 0, filler = 0;
    // Only the last piece is padded; the others are whole blocks.
    int rc = key ? mode.cipher(data, length, last ? padding : AES_NO_PADDING, key->data(), &out, n, filler)
                 : mode.cipherWithDefaults(data, length, &out, n, filler);
    r = Checked(command, rc, out, false);
    r.length = n;
    r.filler = filler;
    // The default key pads every call: an earlier piece's block of padding is dropped.
    if (!key && !last) r.length = length, r.filler = 0;
    return r;
  };
  plan.empty = [key, &mode, o, command] { return EmptyCiphertext(o, mode, key.get(), command); };
  return plan;
}

CipherPlan DecryptPlan(const Options& o, const std::string& command) {
  Setup setup(o, command);
  auto key = setup.key;
  const Mode& mode = setup.mode;
  const AESBlockPadding padding = setup.padding;
  CipherPlan& plan = setup.plan;
  plan.block = IsBlockMode(o.mode) ? 16 : 0;
  plan.maxFiller = 16;  // zeros: a whole block of them behind an aligned input
  plan.rule = RecordsLength(o) ? FillerRule::kRecorded : AddsNothing(o) ? FillerRule::kNone : FillerRule::kRequired;
  plan.why = "--padding " + o.padding + " does not record how many bytes it added";
  // The default key's ciphertext of a block of padding, for the pieces before the last:
  // appended to a piece, it lets the keyless exact operation take the piece whole.
  auto padBlock = std::make_shared<std::string>();
  if (!key && plan.rule == FillerRule::kRecorded && plan.piece) {
    char zeros[16] = {};
    char* out = nullptr;
    unsigned int n = 0, filler = 0;
    const int rc = mode.cipherWithDefaults(zeros, 16, &out, n, filler);
    CipherResult r = Checked(command, rc, out, false);
    padBlock->assign(r.bytes.get() + 16, 16);
  }
  const FillerRule rule = plan.rule;
  const bool ecb = o.mode == "ecb";
  plan.decrypt = [key, &mode, padding, rule, padBlock, ecb, command](char* data, unsigned int length, bool last,
                                                                     unsigned int filler) {
    char* out = nullptr;
    unsigned int n = 0;
    int rc;
    if (rule == FillerRule::kRecorded && (last || !key)) {
      unsigned int in = length;
      if (!last) {
        std::memcpy(data + length, padBlock->data(), 16);  // the piece's spare bytes
        in += 16;
      }
      if (ecb)
        rc = key ? CZelAES::AesECBInvCipherExact(data, in, padding, key->data(), &out, n)
                 : CZelAES::AesECBInvCipherExact(data, in, &out, n);
      else
        rc = key ? CZelAES::AesCBCInvCipherExact(data, in, padding, key->data(), &out, n)
                 : CZelAES::AesCBCInvCipherExact(data, in, &out, n);
      CipherResult r = Checked(command, rc, out, true);
      r.length = n;
      r.filler = last ? length - n : 0;
      return r;
    }
    const AESBlockPadding p = rule == FillerRule::kRecorded ? AES_NO_PADDING : padding;
    rc = key ? mode.invCipher(data, length, filler, p, key->data(), &out, n)
             : mode.invCipherWithDefaults(data, length, filler, &out, n);
    CipherResult r = Checked(command, rc, out, true);
    r.length = n;
    return r;
  };
  return plan;
}

void Attach(CLI::App& app) {
  static Options enc, dec;
  auto* family = app.add_subcommand("aes", "AES-128 in ECB, CBC, CFB or OFB mode (CZelAES)");
  family->require_subcommand(1);

  auto* encrypt = family->add_subcommand("encrypt", "encrypt FILE; prints \"filler: N\" on standard error");
  auto encParams = AddOptions(encrypt, enc, true);
  encrypt->callback([encParams] {
    CheckKeySources(enc.key, enc.io.input, "aes encrypt");
    RunEncrypt("aes encrypt", "aes", enc.io, encParams, EncryptPlan(enc, "aes encrypt"));
  });

  auto* decrypt = family->add_subcommand(
      "decrypt", "decrypt FILE (--filler N only where the padding does not record it: zeros)");
  auto decParams = AddOptions(decrypt, dec, false);
  decrypt->callback([decParams] {
    CheckKeySources(dec.key, dec.io.input, "aes decrypt");
    RunDecrypt("aes decrypt", "aes", dec.io, decParams, [] { return DecryptPlan(dec, "aes decrypt"); });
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
