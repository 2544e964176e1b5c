// des encrypt|decrypt: CZelDES, single DES and two- and three-key triple DES (ECB, zero filler).
#include <string>

#include <ZelFamilies.h>
#include <zelencrypt/CZelDES.h>

#include "Family.h"
#include "Text.h"

namespace zeltool {
namespace {

using zel::families::DesVariant;
using zel::families::kDesVariants;

CipherPlan Plan(const CipherRequest& request) {
  const DesVariant& v = *zel::families::Find(kDesVariants, request.Choice("variant"));
  const std::shared_ptr<Secret> key = request.Key(v.keyLength, v.description);
  const std::string command = request.command();
  CipherPlan plan = ZeroFilledBlocks(8, "DES fills its last block with zeros and does not record how many", command,
                                     "DES");
  plan.encrypt = [key, &v, command](char* data, unsigned int length, bool) {
    char* out = nullptr;
    unsigned int n = 0, filler = 0;
    const int rc = key ? v.cipher(data, length, key->data(), &out, n, filler)
                       : v.shortCipher(data, length, &out, n, filler);
    CipherResult r = CallResult(command, rc, out, false);
    r.length = n;
    r.filler = filler;
    return r;
  };
  plan.decrypt = [key, &v, command](char* data, unsigned int length, bool, unsigned int filler) {
    char* out = nullptr;
    unsigned int n = 0;
    const int rc = key ? v.invCipher(data, length, filler, key->data(), &out, n)
                       : v.shortInvCipher(data, length, filler, &out, n);
    CipherResult r = CallResult(command, rc, out, true);
    r.length = n;
    return r;
  };
  return plan;
}

// Known answers. Single DES: the textbook example (key 133457799BBCDFF1) and FIPS 81's
// "Now is t"; triple DES over the same block with K1, K2 (and K3) from SP 800-67's key
// pattern.
const BlockVector kVectors[] = {
    {"des", "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
    {"des", "0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
    {"des2", "0123456789abcdef23456789abcdef01", "4e6f772069732074", "b7835779ee26acb7"},
    {"des3", "0123456789abcdef23456789abcdef01456789abcdef0123", "4e6f772069732074", "314f8327fa7a09a8"},
};

std::string Check(const BlockVector& v) {
  const DesVariant& variant = *zel::families::Find(kDesVariants, v.name);
  const std::string key = Unhex(v.key), plain = Unhex(v.plain), cipher = Unhex(v.cipher);
  const std::string which = std::string(v.name) + " key " + v.key;
  char* out = nullptr;
  unsigned int length = 0, filler = 0;
  int rc = variant.cipher(plain.data(), 8, key.data(), &out, length, filler);
  std::unique_ptr<char[]> owned(out);
  if (rc != RESULT_OK || std::string(out, length) != cipher) return which + ": encryption mismatch";
  char* back = nullptr;
  rc = variant.invCipher(cipher.data(), 8, 0, key.data(), &back, length);
  std::unique_ptr<char[]> ownedBack(back);
  if (rc != RESULT_OK || std::string(back, length) != plain) return which + ": decryption mismatch";
  return std::string();
}

Family Entry() {
  Family f("des", 30, "DES and triple DES, 8-byte blocks completed with zeros (CZelDES)");
  f.cipher.emplace(Plan, Plan, "decrypt FILE, given the filler count (--filler N or --json-in)",
                   std::vector<Choice>{{"variant", "des (8-byte key), des2 (16) or des3 (24)", NamesOf(kDesVariants),
                                        "des3"}});
  f.knownAnswers = [] {
    return KnownAnswers("DES 133457799BBCDFF1, FIPS 81 \"Now is t\", TDEA two- and three-key").Each(kVectors, Check);
  };
  return f;
}

const FamilyRegistrar kRegistrar(Entry);

}  // namespace
}  // namespace zeltool
