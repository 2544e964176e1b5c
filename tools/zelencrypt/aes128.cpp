// aes128 encrypt|decrypt: CZelAES128, the library's own AES-128 engine (16-byte blocks
// under one key, a partial last block completed with zeros). The engine keeps no filler
// count; the tool reports it and drops that many bytes after decryption, as for the other
// ciphers.
#include <climits>
#include <cstring>

#include <zelencrypt/CZelAES128.h>

#include "Family.h"
#include "Text.h"
#include "Tool.h"

namespace zeltool {
namespace {

struct InstanceDeleter {
  void operator()(CZelAES128* engine) const { CZelAES128::FreeInstance(&engine); }
};
using Instance = std::unique_ptr<CZelAES128, InstanceDeleter>;

// The engine takes a signed length and only reads the input.
int EngineLength(unsigned int length) {
  if (length > INT_MAX)
    throw Failure(kRefused, "aes128: " + std::to_string(length) + " bytes, more than the engine takes in one call");
  return static_cast<int>(length);
}

CipherPlan Plan(const CipherRequest& request) {
  const std::shared_ptr<Secret> key = request.Key(16, "AES");
  auto engine = std::make_shared<Instance>(CZelAES128::CreateInstance());
  if (!*engine) throw std::bad_alloc();
  auto run = [key, engine](char* data, unsigned int length, bool encrypting) {
    auto* in = reinterpret_cast<unsigned char*>(data);
    auto* k = key ? reinterpret_cast<const unsigned char*>(key->data()) : nullptr;
    unsigned char* out = nullptr;
    CZelAES128& e = **engine;
    const int n = EngineLength(length);
    unsigned int produced = encrypting ? (k ? e.Cipher(in, n, k, 16, &out) : e.Cipher(in, n, &out))
                                       : (k ? e.InvCipher(in, n, k, 16, &out) : e.InvCipher(in, n, &out));
    CipherResult r;
    r.bytes.reset(reinterpret_cast<char*>(out));
    r.length = produced;
    return r;
  };
  CipherPlan plan = ZeroFilledBlocks(16, "the engine fills its last block with zeros and does not record how many",
                                     request.command(), "the AES-128 engine");
  plan.encrypt = [run](char* data, unsigned int length, bool) {
    CipherResult r = run(data, length, true);
    r.filler = r.length - length;
    return r;
  };
  plan.decrypt = [run](char* data, unsigned int length, bool, unsigned int filler) {
    CipherResult r = run(data, length, false);
    r.length -= filler;
    r.filler = 0;
    return r;
  };
  return plan;
}

// Known answers: FIPS-197 Appendix B and C.1, both directions.
const BlockVector kVectors[] = {
    {"FIPS-197 B", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"FIPS-197 C.1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
};

std::string Check(const BlockVector& v) {
  Instance engine(CZelAES128::CreateInstance());
  std::string key = Unhex(v.key), plain = Unhex(v.plain), cipher = Unhex(v.cipher);
  auto* k = reinterpret_cast<const unsigned char*>(key.data());
  unsigned char* out = nullptr;
  unsigned int n = engine->Cipher(reinterpret_cast<unsigned char*>(plain.data()), 16, k, 16, &out);
  std::unique_ptr<unsigned char[]> owned(out);
  if (n != 16 || std::memcmp(out, cipher.data(), 16) != 0) return std::string(v.name) + ": encryption mismatch";
  unsigned char* back = nullptr;
  n = engine->InvCipher(reinterpret_cast<unsigned char*>(cipher.data()), 16, k, 16, &back);
  std::unique_ptr<unsigned char[]> ownedBack(back);
  if (n != 16 || std::memcmp(back, plain.data(), 16) != 0) return std::string(v.name) + ": decryption mismatch";
  return std::string();
}

Family Entry() {
  Family f("aes128", 20, "AES-128 by the library's own engine, ECB with zero filler (CZelAES128)");
  f.cipher.emplace(Plan, Plan, "decrypt FILE, given the filler count (--filler N or --json-in)");
  f.knownAnswers = [] { return KnownAnswers("FIPS-197 Appendix B and C.1, both directions").Each(kVectors, Check); };
  return f;
}

const FamilyRegistrar kRegistrar(Entry);

}  // namespace
}  // namespace zeltool
