// rsa encrypt|decrypt: CZelRSA, RSAES-OAEP (SHA-1) and RSAES-PKCS1-v1_5 over data of any
// length, cut into chunks. The key commands (keygen, pubkey, import, export) are in
// RsaKeyCommands.cpp.
//
// Key files hold n, e and (for a private key) d in decimal, one "name = value" per line;
// "#" starts a comment. PEM keys (PKCS #8 or PKCS #1 private, SubjectPublicKeyInfo or
// PKCS #1 public) are read wherever a key file is, and written by export; their DER goes
// through Crypto++'s ASN.1 code (RsaKey.cpp), in the tool only.
#include <memory>
#include <string>
#include <vector>

#include <ZelFamilies.h>
#include <zelencrypt/CZelRSA.h>

#include "Embedded.h"
#include "Family.h"
#include "RsaKey.h"
#include "RsaKeyCommands.h"
#include "Stream.h"
#include "Tool.h"
#include "Wycheproof.h"

namespace zeltool {
namespace {

// Commands -------------------------------------------------------------------------------

// The schemes as the tool spells them, over the family table's entries.
struct Scheme {
  const char* name;
  const char* title;  // in the self-test's report
  const zel::families::RsaScheme& calls;
};

const Scheme kSchemes[] = {
    {"oaep", "OAEP", zel::families::kRsaOaep},
    {"pkcs1v15", "PKCS #1 v1.5", zel::families::kRsaPkcs1v15},
};

// The message bytes per block (k) and the block size (m) of the instance's key.
std::size_t ChunkOf(const CZelRSA& rsa, const Scheme& scheme) {
  const std::size_t m = rsa.GetModulusByteCount(), overhead = scheme.calls.overhead;
  return m > overhead ? m - overhead : 0;
}

// The key-size causes of RESULT_INVALID_SIZE, in words, or "" when the key's size is fine.
std::string ModulusProblem(const CZelRSA& rsa, const Scheme& scheme) {
  const std::size_t m = rsa.GetModulusByteCount(), overhead = scheme.calls.overhead;
  const std::string bits = "the key's modulus (" + std::to_string(rsa.GetModulusBitCount()) + " bits)";
  if (m <= overhead)
    return bits + " is too short for " + scheme.name + ": it needs at least " + std::to_string(overhead * 8 + 1) +
           " bits";
  if (m > kMaxComponentBits / 8) return bits + " is above the 16,384 bits the library supports";
  return std::string();
}

// Refuses a key of a size the scheme cannot use, before any input is read.
void CheckModulus(const CZelRSA& rsa, const Scheme& scheme, const std::string& command) {
  const std::string problem = ModulusProblem(rsa, scheme);
  if (!problem.empty()) throw Failure(kBadKey, command + ": " + problem);
}

// Whole chunks per library call: each block is ciphered on its own, so any cut at a
// multiple of k (plaintext) or m (ciphertext) gives the output of one call. A block costs
// tens of microseconds, so a few hundred per call make the call's own cost vanish.
constexpr std::size_t kChunksPerCall = 256;
std::size_t PieceOf(std::size_t unit) { return unit ? kChunksPerCall * unit : kPieceSize; }

const Scheme& SchemeOf(const CipherRequest& request) {
  return *zel::families::Find(kSchemes, request.Choice("scheme"));
}

CipherPlan EncryptPlan(const CipherRequest& request) {
  KeyText k = ReadRsaKey(request.KeyFile());
  auto rsa = std::make_shared<RsaInstance>(LoadRsa(k));
  const Scheme& scheme = SchemeOf(request);
  CheckModulus(**rsa, scheme, "rsa encrypt");
  CipherPlan plan;
  plan.piece = PieceOf(ChunkOf(**rsa, scheme));
  plan.rule = FillerRule::kRecorded;  // every block's padding records its length
  plan.encrypt = [rsa, &scheme](char* data, unsigned int length, bool) {
    CipherResult r;
    char* out = nullptr;
    int rc = ((**rsa).*scheme.calls.cipher)(data, length, &out, r.length, r.filler);
    r.bytes.reset(out);
    // The key's sizes were checked before: what is left is an input too large for one
    // call (c·m + 1 above 32 bits), which calls of 256 chunks never reach.
    if (rc == RESULT_INVALID_SIZE) {
      const std::string problem = ModulusProblem(**rsa, scheme);
      if (!problem.empty()) throw Failure(kBadKey, "rsa encrypt: " + problem + " (" + ResultName(rc) + ")");
      throw Failure(kRefused, "rsa encrypt: the input is too large for one library call (" + ResultName(rc) + ")");
    }
    if (rc == RESULT_CRYPTO_EXCEPTION)
      throw Failure(kRefused, "rsa encrypt: the library refused the public key (" + ResultName(rc) + ")");
    if (rc != RESULT_OK) ThrowCipherResult("rsa encrypt", rc, false);
    return r;
  };
  plan.empty = []() -> CipherResult { ThrowNoEmptyCiphertext("rsa encrypt", "chunked RSA"); };
  return plan;
}

CipherPlan DecryptPlan(const CipherRequest& request) {
  KeyText k = ReadRsaKey(request.KeyFile());
  RequirePrivate(k, "key file " + request.KeyFile());
  auto rsa = std::make_shared<RsaInstance>(LoadRsa(k));
  const Scheme& scheme = SchemeOf(request);
  // The key's size is no secret: saying so tells nothing about any ciphertext.
  CheckModulus(**rsa, scheme, "rsa decrypt");
  const std::size_t m = (*rsa)->GetModulusByteCount(), chunk = ChunkOf(**rsa, scheme);
  CipherPlan plan;
  plan.piece = PieceOf(m);
  plan.rule = FillerRule::kRecorded;
  plan.decrypt = [rsa, &scheme, m, chunk](char* data, unsigned int length, bool, unsigned int) {
    CipherResult r;
    char* out = nullptr;
    int rc = ((**rsa).*scheme.calls.invCipherExact)(data, length, &out, r.length);
    r.bytes.reset(out);
    // One message for every cause, so that nothing is told about the padding.
    if (rc != RESULT_OK) throw Failure(kRefused, "rsa decrypt: decryption failed");
    // What the room left in the chunks came to: the filler count encrypt reported.
    r.filler = static_cast<unsigned int>(length / m * chunk - r.length);
    return r;
  };
  return plan;
}

// Known answers: Wycheproof rsa_oaep_2048_sha1_mgf1sha1 tcId 2 (its group's key and a
// ciphertext of 20 zero bytes), decrypted after an import through the text form.
struct OaepVector {
  std::string n, e, d;  // hexadecimal, as the file holds them
  std::string ct, msg;  // bytes
};

OaepVector ReadVector() {
  const std::string file = "wycheproof/rsa_oaep_2048_sha1_mgf1sha1_test.json";
  const nlohmann::json doc = zel::vectors::wycheproof::Parse(zel::vectors::RequireEmbedded(file));
  for (const nlohmann::json& group : doc.at("testGroups")) {
    for (const nlohmann::json& test : group.at("tests")) {
      if (test.at("tcId") != 2) continue;
      // A valid case, and without a label: the library's OAEP takes the empty label only.
      if (test.at("result") != "valid" || test.at("label") != "")
        throw zel::vectors::VectorError(file + " tcId 2: not a valid case without a label");
      const nlohmann::json& key = group.at("privateKey");
      return {key.at("modulus").get<std::string>(), key.at("publicExponent").get<std::string>(),
              key.at("privateExponent").get<std::string>(), zel::vectors::DecodeHex(test.at("ct").get<std::string>()),
              zel::vectors::DecodeHex(test.at("msg").get<std::string>())};
    }
  }
  throw zel::vectors::VectorError(file + ": no tcId 2");
}

RsaInstance VectorKey(const OaepVector& v) {
  // A trailing "h" makes the library read the text as hexadecimal.
  return RsaInstance(CZelRSA::CreateInstance(v.n + "h", v.e + "h", v.d + "h", RSA_BIG_ENDIAN));
}

std::string CheckWycheproof(const OaepVector& v) {
  RsaInstance rsa = VectorKey(v);
  char* out = nullptr;
  unsigned int length = 0;
  const std::size_t chunk = ChunkOf(*rsa, *zel::families::Find(kSchemes, "oaep"));
  const auto filler = static_cast<unsigned int>(chunk > v.msg.size() ? chunk - v.msg.size() : 0);
  int rc = rsa->InvCipherOAEP(v.ct.data(), static_cast<unsigned int>(v.ct.size()), filler, &out, length);
  std::unique_ptr<char[]> owned(out);
  if (rc != RESULT_OK || std::string(out, length) != v.msg) return "Wycheproof OAEP tcId 2: " + ResultName(rc);
  return std::string();
}

// And back: an encryption under the imported key decrypts again.
std::string CheckRoundTrip(const Scheme& scheme, const OaepVector& v) {
  RsaInstance rsa = VectorKey(v);
  const std::string message = "zelencrypt self-test: more than one chunk of message " + std::string(300, '*');
  char* c = nullptr;
  unsigned int length = 0, filler = 0;
  int rc = ((*rsa).*scheme.calls.cipher)(message.data(), static_cast<unsigned int>(message.size()), &c, length, filler);
  std::unique_ptr<char[]> ownedC(c);
  char* p = nullptr;
  unsigned int plainLength = 0;
  int back = rc != RESULT_OK ? rc : ((*rsa).*scheme.calls.invCipher)(c, length, filler, &p, plainLength);
  std::unique_ptr<char[]> ownedP(p);
  if (back != RESULT_OK || std::string(p, plainLength) != message)
    return std::string(scheme.title) + " round trip: " + ResultName(back);
  return std::string();
}

Family Entry() {
  Family f("rsa", 40, "RSA: keys, and OAEP or PKCS #1 v1.5 encryption in chunks (CZelRSA)");
  f.attach = AttachRsaKeyActions;
  CipherActions& c = f.cipher.emplace(
      EncryptPlan, DecryptPlan, "decrypt FILE (the padding of every block records its length)",
      std::vector<Choice>{{"scheme", "oaep (RSAES-OAEP, SHA-1) or pkcs1v15", NamesOf(kSchemes), "oaep"}});
  c.encryptHelp = "encrypt FILE in chunks (decrypt needs no filler count)";
  c.key = KeyKind::kKeyFile;
  c.keyFileHelp[0] = "key file (public or private; text or PEM)";
  c.keyFileHelp[1] = "private key file (text or PEM)";
  f.knownAnswers = [] {
    const OaepVector v = ReadVector();
    KnownAnswers answers("Wycheproof RSA-OAEP-2048-SHA1 tcId 2; OAEP and PKCS #1 v1.5 round trips");
    answers.Add([v] { return CheckWycheproof(v); });
    for (const Scheme& scheme : kSchemes) answers.Add([&scheme, v] { return CheckRoundTrip(scheme, v); });
    return answers;
  };
  return f;
}

const FamilyRegistrar kRegistrar(Entry);

}  // namespace
}  // namespace zeltool
