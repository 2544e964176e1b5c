// des encrypt|decrypt: CZelDES, single DES and two- and three-key triple DES (ECB, zero filler).
#include <string>

#include <ZelFamilies.h>
#include <zelencrypt/CZelDES.h>

#include "Family.h"
#include "Keygen.h"
#include "Text.h"

namespace zeltool {
namespace {

using zel::families::DesVariant;
using zel::families::kDesVariants;

CipherPlan Plan(const CipherRequest& request) {
  const DesVariant& v = *zel::families::Find(kDesVariants, request.Choice("variant"));
  const std::shared_ptr<Secret> key = request.Key(v.keyLength, v.description);
  const std::string command = request.command();
  CipherPlan plan =
      ZeroFilledBlocks(8, "DES fills its last block with zeros and does not record how many", command, "DES");
  plan.encrypt = [key, &v, command](char* data, unsigned int length, bool) {
    char* out = nullptr;
    unsigned int n = 0, filler = 0;
    const int rc =
        key ? v.cipher(data, length, key->data(), &out, n, filler) : v.shortCipher(data, length, &out, n, filler);
    CipherResult r = CallResult(command, rc, out, false);
    r.length = n;
    r.filler = filler;
    return r;
  };
  plan.decrypt = [key, &v, command](char* data, unsigned int length, bool, unsigned int filler) {
    char* out = nullptr;
    unsigned int n = 0;
    const int rc =
        key ? v.invCipher(data, length, filler, key->data(), &out, n) : v.shortInvCipher(data, length, filler, &out, n);
    CipherResult r = CallResult(command, rc, out, true);
    r.length = n;
    return r;
  };
  return plan;
}

// A case of des-tdes-examples.rsp, named by its variant: KEYs is one DES key, KEY1 KEY2
// the two-key option, KEY1 KEY2 KEY3 the three-key one.
BlockVector DesVectorOf(Case& c) {
  BlockVector v;
  if (c.Has("KEYs")) {
    v.name = "des";
    v.key = BytesOf(c, "KEYs");
  } else {
    v.name = c.Has("KEY3") ? "des3" : "des2";
    v.key = BytesOf(c, "KEY1") + BytesOf(c, "KEY2") + (c.Has("KEY3") ? BytesOf(c, "KEY3") : std::string());
  }
  v.plain = BytesOf(c, "PLAINTEXT");
  v.cipher = BytesOf(c, "CIPHERTEXT");
  return v;
}

std::string Check(const BlockVector& v) {
  const DesVariant& variant = *zel::families::Find(kDesVariants, v.name);
  const std::string which = v.name + " key " + ToHex(v.key);
  if (v.key.size() != variant.keyLength)
    return which + ": not a key of " + std::to_string(variant.keyLength) + " bytes";
  const auto size = static_cast<unsigned int>(v.plain.size());
  char* out = nullptr;
  unsigned int length = 0, filler = 0;
  int rc = variant.cipher(v.plain.data(), size, v.key.data(), &out, length, filler);
  std::unique_ptr<char[]> owned(out);
  if (rc != RESULT_OK || std::string(out, length) != v.cipher) return which + ": encryption mismatch";
  char* back = nullptr;
  rc = variant.invCipher(v.cipher.data(), size, 0, v.key.data(), &back, length);
  std::unique_ptr<char[]> ownedBack(back);
  if (rc != RESULT_OK || std::string(back, length) != v.plain) return which + ": decryption mismatch";
  return std::string();
}

// Single DES: the textbook example (COUNT 0) and FIPS 81's "Now is t" (COUNT 1); triple DES
// over the same block with K1, K2 (and K3) from SP 800-67's key pattern (COUNT 2 and 3).
KnownAnswers SelfTest() {
  std::vector<BlockVector> vectors;
  for (Case& c : VectorCases("des/des-tdes-examples.rsp", {0, 1, 2, 3})) vectors.push_back(DesVectorOf(c));
  // The report names the textbook key and FIPS 81's block as the file holds them.
  return KnownAnswers("DES " + ToHex(vectors[0].key, true) + ", FIPS 81 \"" + vectors[1].plain +
                      "\", TDEA two- and three-key")
      .Each(vectors, Check);
}

Family Entry() {
  Family f("des", 30, "DES and triple DES, 8-byte blocks completed with zeros (CZelDES)");
  // keygen sizes its key by the same --variant as encrypt and decrypt.
  static const Choice variant{"variant", "des (8-byte key), des2 (16) or des3 (24)", NamesOf(kDesVariants), "des3"};
  f.attach = [](CLI::App& family) {
    AttachKeygen(
        family, "des", "write a random key of the variant's size as hex into a key file (mode 0600)",
        [](const std::string& name) { return std::size_t{zel::families::Find(kDesVariants, name)->keyLength}; },
        &variant);
  };
  f.cipher.emplace(Plan, Plan, "decrypt FILE, given the filler count (--filler N or --json-in)",
                   std::vector<Choice>{variant});
  f.knownAnswers = SelfTest;
  return f;
}

const FamilyRegistrar kRegistrar(Entry);

}  // namespace
}  // namespace zeltool
