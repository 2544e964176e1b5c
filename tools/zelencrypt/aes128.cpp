// aes128 encrypt|decrypt: CZelAES128, the library's own AES-128 engine (16-byte blocks
// under one key, a partial last block completed with zeros). The engine keeps no filler
// count; the tool reports it and drops that many bytes after decryption, as for the other
// ciphers.
#include <climits>
#include <cstring>

#include <zelencrypt/CZelAES128.h>

#include "Family.h"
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

// One block both ways; `v` by value, as the engine takes non-const input pointers.
std::string Check(BlockVector v) {
  if (v.key.size() != 16 || v.plain.size() != 16 || v.cipher.size() != 16)
    return v.name + ": not one block under a 16-byte key";
  Instance engine(CZelAES128::CreateInstance());
  auto* k = reinterpret_cast<const unsigned char*>(v.key.data());
  unsigned char* out = nullptr;
  unsigned int n = engine->Cipher(reinterpret_cast<unsigned char*>(v.plain.data()), 16, k, 16, &out);
  std::unique_ptr<unsigned char[]> owned(out);
  if (n != 16 || std::memcmp(out, v.cipher.data(), 16) != 0) return v.name + ": encryption mismatch";
  unsigned char* back = nullptr;
  n = engine->InvCipher(reinterpret_cast<unsigned char*>(v.cipher.data()), 16, k, 16, &back);
  std::unique_ptr<unsigned char[]> ownedBack(back);
  if (n != 16 || std::memcmp(back, v.plain.data(), 16) != 0) return v.name + ": decryption mismatch";
  return std::string();
}

// FIPS-197 Appendix B and C.1, both directions.
KnownAnswers SelfTest() {
  std::vector<Case> cases = VectorCases("aes/fips197.rsp", {0, 1});
  const BlockVector vectors[] = {BlockVectorOf(cases[0], "FIPS-197 B"), BlockVectorOf(cases[1], "FIPS-197 C.1")};
  return KnownAnswers("FIPS-197 Appendix B and C.1, both directions").Each(vectors, Check);
}

Family Entry() {
  Family f("aes128", 20, "AES-128 by the library's own engine, ECB with zero filler (CZelAES128)");
  f.cipher.emplace(Plan, Plan, "decrypt FILE, given the filler count (--filler N or --json-in)");
  f.knownAnswers = SelfTest;
  return f;
}

const FamilyRegistrar kRegistrar(Entry);

}  // namespace
}  // namespace zeltool
