// rsa keygen|pubkey|encrypt|decrypt|import|export: CZelRSA, RSAES-OAEP (SHA-1) and
// RSAES-PKCS1-v1_5 over data of any length, cut into chunks.
//
// Key files hold n, e and (for a private key) d in decimal, one "name = value" per line;
// "#" starts a comment. PEM keys (PKCS #8 or PKCS #1 private, SubjectPublicKeyInfo or
// PKCS #1 public) are read wherever a key file is, and written by export; their DER goes
// through Crypto++'s ASN.1 code here, in the tool only.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <CLI/CLI.hpp>
#include <cryptopp/nbtheory.h>
#include <cryptopp/queue.h>
#include <cryptopp/rsa.h>
#include <ZelFamilies.h>
#include <zelencrypt/CZelRSA.h>

#include "Embedded.h"
#include "Family.h"
#include "Stream.h"
#include "Tool.h"
#include "Wycheproof.h"

namespace zeltool {
namespace {

using CryptoPP::Integer;

constexpr unsigned kMinBits = 512, kMaxBits = 8192;

// The largest component the library's operations take (m <= 2048 bytes). Checked on every
// key read before any arithmetic: primality and root tests, and even the decimal
// conversion, grow much faster than the text, so a 65,000-digit n would take minutes.
constexpr unsigned kMaxComponentBits = 16384;
// Decimal digits of 2^16384: fewer are always below it, more always above.
constexpr std::size_t kMaxComponentDigits = 4933;

// The key as the library's getters write it: decimal text; d empty for a public key.
struct KeyText {
  std::string n, e, d;
  ~KeyText() { Wipe(d.data(), d.size()); }
};

bool IsDecimal(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string Decimal(const Integer& value) { return CryptoPP::IntToString(value, 10); }
Integer FromDecimal(const std::string& s) { return Integer(s.c_str()); }

Failure TooLargeComponent(const std::string& source, const std::string& name, const std::string& size) {
  return Failure(kBadKey, source + ": " + name + " (" + size + ") is above the 16,384 bits the library supports");
}

void CheckComponentBits(const Integer& value, const std::string& name, const std::string& source) {
  if (value.BitCount() > kMaxComponentBits)
    throw TooLargeComponent(source, name, std::to_string(value.BitCount()) + " bits");
}

// On the text alone where the digit count decides; a number of exactly as many digits as
// 2^16384 is converted to tell (a cheap conversion at that size).
void CheckComponentDigits(const std::string& decimal, const std::string& name, const std::string& source) {
  const std::size_t digits = decimal.size() - std::min(decimal.find_first_not_of('0'), decimal.size());
  if (digits > kMaxComponentDigits) throw TooLargeComponent(source, name, std::to_string(digits) + " decimal digits");
  if (digits == kMaxComponentDigits) CheckComponentBits(FromDecimal(decimal), name, source);
}

// PEM ------------------------------------------------------------------------------------

std::string Pem(const std::string& label, const std::string& der) {
  std::string body = ToBase64(der.data(), der.size()), out = "-----BEGIN " + label + "-----\n";
  for (std::size_t i = 0; i < body.size(); i += 64) out += body.substr(i, 64) + "\n";
  return out + "-----END " + label + "-----\n";
}

KeyText FromPem(const std::string& text, const std::string& source) {
  auto bad = [&](const std::string& why) { return Failure(kBadKey, source + ": " + why); };
  std::size_t begin = text.find("-----BEGIN ");
  std::size_t labelEnd = text.find("-----", begin + 11);
  if (begin == std::string::npos || labelEnd == std::string::npos) throw bad("no PEM header");
  std::string label = text.substr(begin + 11, labelEnd - begin - 11);
  std::string footer = "-----END " + label + "-----";
  std::size_t end = text.find(footer, labelEnd);
  if (end == std::string::npos) throw bad("no PEM footer for " + label);
  std::string body = text.substr(labelEnd + 5, end - labelEnd - 5);
  if (label == "ENCRYPTED PRIVATE KEY" || body.find("Proc-Type:") != std::string::npos)
    throw bad("encrypted PEM keys are not read; decrypt it first (openssl pkey -in KEY -out PLAIN)");
  std::string der;
  if (!FromBase64(body.data(), body.size(), der)) throw bad("PEM body is not Base64");
  CryptoPP::ByteQueue queue;
  queue.Put(reinterpret_cast<const CryptoPP::byte*>(der.data()), der.size());
  KeyText key;
  try {
    if (label == "PRIVATE KEY" || label == "RSA PRIVATE KEY") {
      CryptoPP::InvertibleRSAFunction k;
      if (label == "PRIVATE KEY") k.BERDecode(queue);
      else k.BERDecodePrivateKey(queue, false, queue.MaxRetrievable());
      CheckComponentBits(k.GetModulus(), "n", source);
      CheckComponentBits(k.GetPublicExponent(), "e", source);
      CheckComponentBits(k.GetPrivateExponent(), "d", source);
      key.n = Decimal(k.GetModulus());
      key.e = Decimal(k.GetPublicExponent());
      key.d = Decimal(k.GetPrivateExponent());
    } else if (label == "PUBLIC KEY" || label == "RSA PUBLIC KEY") {
      CryptoPP::RSAFunction k;
      if (label == "PUBLIC KEY") k.BERDecode(queue);
      else k.BERDecodePublicKey(queue, false, queue.MaxRetrievable());
      CheckComponentBits(k.GetModulus(), "n", source);
      CheckComponentBits(k.GetPublicExponent(), "e", source);
      key.n = Decimal(k.GetModulus());
      key.e = Decimal(k.GetPublicExponent());
    } else {
      throw bad("PEM holds \"" + label + "\", not an RSA key");
    }
  } catch (const CryptoPP::Exception&) {
    throw bad("not a valid RSA key (PEM " + label + ")");
  }
  return key;
}

// Key files ------------------------------------------------------------------------------

std::string KeyFileText(const KeyText& k) {
  if (k.d.empty())
    return "# zelencrypt RSA public key: n (modulus) and e (public exponent) in decimal\nn = " + k.n +
           "\ne = " + k.e + "\n";
  return "# zelencrypt RSA private key: n (modulus), e (public exponent), d (private exponent) in decimal\n"
         "n = " + k.n + "\ne = " + k.e + "\nd = " + k.d + "\n";
}

KeyText ParseKeyText(const std::string& text, const std::string& source) {
  KeyText key;
  std::size_t pos = 0, lineNo = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::string compact;
    for (char c : line)
      if (c != ' ' && c != '\t' && c != '\r') compact += c;
    if (compact.empty()) continue;
    auto bad = [&](const std::string& why) {
      return Failure(kBadKey, source + " line " + std::to_string(lineNo) + ": " + why);
    };
    std::size_t eq = compact.find('=');
    if (eq == std::string::npos) throw bad("expected \"n = ...\", \"e = ...\" or \"d = ...\"");
    std::string name = compact.substr(0, eq), value = compact.substr(eq + 1);
    std::string* slot = name == "n" ? &key.n : name == "e" ? &key.e : name == "d" ? &key.d : nullptr;
    if (!slot) throw bad("unknown component \"" + name + "\"");
    if (!slot->empty()) throw bad(name + " given twice");
    if (!IsDecimal(value)) throw bad(name + " is not a decimal number");
    CheckComponentDigits(value, name, source);
    *slot = value;
  }
  if (key.n.empty() || key.e.empty()) throw Failure(kBadKey, source + ": the key needs n and e");
  return key;
}

// Reads a key file or PEM key; a private one that others may read is used with a warning.
KeyText ReadKey(const std::string& path) {
  const std::string source = "key file " + path;
  if (path.empty()) throw Failure(kUsage, "an RSA key is needed: --key FILE");
  unsigned exposed = 0;
  Secret contents(ReadKeyFile(path, &exposed));
  std::string text(contents.data(), contents.size());
  KeyText key = text.find("-----BEGIN ") != std::string::npos ? FromPem(text, source) : ParseKeyText(text, source);
  Secret wipe(std::move(text));
  if (exposed && !key.d.empty()) WarnExposed(path, exposed);
  return key;
}

Integer Power(const Integer& x, unsigned k) {
  Integer result = Integer::One(), base = x;
  for (; k; k >>= 1) {
    if (k & 1) result *= base;
    if (k > 1) base = base.Squared();
  }
  return result;
}

// Whether n = r^k for some k >= 2 (only prime k need trying).
bool IsPerfectPower(const Integer& n) {
  unsigned bits = n.BitCount();
  for (unsigned k = 2; k <= bits; ++k) {
    bool prime = true;
    for (unsigned f = 2; f * f <= k && prime; ++f) prime = k % f != 0;
    if (!prime) continue;
    Integer x = Integer::Power2((bits + k - 1) / k);  // above the root; Newton descends to it
    for (;;) {
      Integer y = (Integer(static_cast<long>(k - 1)) * x + n / Power(x, k - 1)) / Integer(static_cast<long>(k));
      if (y >= x) break;
      x = y;
    }
    if (Power(x, k) == n) return true;
    if (x < 3) break;
  }
  return false;
}

void RequirePrivate(const KeyText& k, const std::string& source) {
  if (k.d.empty()) throw Failure(kBadKey, source + ": a public key (no d); decryption needs the private key");
}

// 2^w mod p for a word-sized prime p that does not divide 2: the exponent taken mod p - 1.
CryptoPP::word PowerOfTwoModPrime(const Integer& w, CryptoPP::word p) {
  using Wide = unsigned long long;
  Wide result = 1, base = 2 % p;
  for (CryptoPP::word k = w.Modulo(p - 1); k; k >>= 1) {
    if (k & 1) result = result * base % p;
    base = base * base % p;
  }
  return static_cast<CryptoPP::word>(result);
}

// What Crypto++'s Initialize(n, e, d) finds at its first base, 2, with w = e * d - 1 =
// 2^s * r: 2^r, then up to s squarings; a square root of 1 other than +-1 on the way
// splits n, reaching 1 or -1 otherwise makes 2 a liar (it goes on to 3, 4, ...), and
// 2^w != 1 makes it refuse the triple.
enum class BaseTwo { kSplits, kLiar, kRefused };

BaseTwo FirstBase(const Integer& n, const Integer& e, const Integer& d) {
  const Integer w = e * d - Integer::One();
  // 2^w != 1 modulo a prime factor of n means 2^w != 1 modulo n. Most odd n have a small
  // one, and its remainders cost far less than an exponentiation modulo a large n.
  unsigned int count = 0;
  const CryptoPP::word16* primes = CryptoPP::GetPrimeTable(count);
  for (unsigned int i = 1; i < count; ++i) {  // primes[0] is 2, and n is odd
    const CryptoPP::word p = primes[i];
    if (n.Modulo(p) == 0 && PowerOfTwoModPrime(w, p) != 1) return BaseTwo::kRefused;
  }
  unsigned int s = 0;
  while (!w.GetBit(s)) ++s;
  const Integer minusOne = n - Integer::One();
  Integer x = CryptoPP::ModularExponentiation(Integer::Two(), w >> s, n);
  if (x == Integer::One()) return BaseTwo::kLiar;
  for (unsigned int j = 0; j < s; ++j) {
    if (x == minusOne) return BaseTwo::kLiar;
    x = x.Squared() % n;
    if (x == Integer::One()) return BaseTwo::kSplits;
  }
  return BaseTwo::kRefused;
}

// Crypto++'s derivation of p and q from n, e and d (which export needs for PKCS #8) never
// ends for a prime or prime-power modulus, or for e * d = 1: refuse those first. Its first
// base decides most triples, at the cost of one exponentiation (none for most random n):
// refused there, or split, which no prime or prime power is; only when 2 is a liar do the
// primality and root tests, seconds at 16,384 bits, have to say whether the search ends.
void CheckFactorable(const KeyText& k, const std::string& source) {
  RequirePrivate(k, source);
  Integer n = FromDecimal(k.n), e = FromDecimal(k.e), d = FromDecimal(k.d);
  auto refuse = [&] { return Failure(kBadKey, source + ": not a valid RSA private key"); };
  if (n.IsEven() || n < 15 || e < 3 || d < 3 || e >= n || d >= n) throw refuse();
  const BaseTwo first = FirstBase(n, e, d);
  if (first == BaseTwo::kRefused || (first == BaseTwo::kLiar && (CryptoPP::IsPrime(n) || IsPerfectPower(n))))
    throw refuse();
}

// The library's instance, released through FreeInstance.
struct InstanceDeleter {
  void operator()(CZelRSA* rsa) const { CZelRSA::FreeInstance(&rsa); }
};
using Instance = std::unique_ptr<CZelRSA, InstanceDeleter>;

Instance Load(const KeyText& k) {
  return Instance(CZelRSA::CreateInstance(k.n, k.e, k.d.empty() ? "0" : k.d, RSA_BIG_ENDIAN));
}

KeyText Components(const CZelRSA& rsa, bool withPrivate) {
  KeyText k;
  k.n = rsa.GetModulus();
  k.e = rsa.GetPublicExponent();
  if (withPrivate) k.d = rsa.GetPrivateExponent();
  return k;
}

// Dots on standard error while a long key generation runs, when a person is watching.
class Progress {
 public:
  Progress(bool show, const std::string& what) : show_(show) {
    if (!show_) return;
    std::fprintf(stderr, "zelencrypt: %s", what.c_str());
    thread_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return done_; })) std::fputc('.', stderr);
    });
  }
  ~Progress() {
    if (!show_) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
    std::fputs(" done\n", stderr);
  }

 private:
  bool show_;
  bool done_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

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

struct KeyOptionsRsa {
  unsigned bits = 2048;
  std::string key, pem, output = "-";
  bool pemOut = true, publicOnly = false, force = false;
};

// -o and --force, the last options of every key action.
CLI::Option* AddOutput(CLI::App* command, KeyOptionsRsa& o, const std::string& help) {
  CLI::Option* output = command->add_option("-o,--output", o.output, help);
  command->add_flag("--force", o.force, "replace an existing file at -o");
  return output;
}

// A key file is never replaced by accident: refused before any work unless --force says so.
// A usage error, as other refused outputs are (binary to a terminal).
void RefuseExisting(const KeyOptionsRsa& o, const std::string& command) {
  if (!o.force && !o.output.empty() && o.output != "-" && IsExistingFile(o.output))
    throw Failure(kUsage, command + ": " + o.output + " exists; give --force to replace it");
}

void WriteKey(const std::string& output, const std::string& text, bool secret, const std::string& command) {
  if (secret && (output.empty() || output == "-"))
    throw Failure(kUsage, command + ": a private key is never printed; give -o FILE");
  Sink sink(output, secret);
  sink.Write(text);
  sink.Commit();
}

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
  KeyText k = ReadKey(request.KeyFile());
  auto rsa = std::make_shared<Instance>(Load(k));
  const Scheme& scheme = SchemeOf(request);
  CheckModulus(**rsa, scheme, "rsa encrypt");
  CipherPlan plan;
  plan.piece = PieceOf(ChunkOf(**rsa, scheme));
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
  KeyText k = ReadKey(request.KeyFile());
  RequirePrivate(k, "key file " + request.KeyFile());
  auto rsa = std::make_shared<Instance>(Load(k));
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

// The key actions; encrypt and decrypt follow them, from the family's entry.
void AttachKeyActions(CLI::App& family) {
  static KeyOptionsRsa keygen, pubkey, import, exportKey;
  auto* gen = family.add_subcommand("keygen", "generate a key pair into a key file (mode 0600)");
  gen->add_option("--bits", keygen.bits, "modulus size")
      ->check(CLI::Range(kMinBits, kMaxBits))
      ->capture_default_str();
  AddOutput(gen, keygen, "key file to write")->required();
  gen->callback([] {
    if (keygen.output == "-") throw Failure(kUsage, "rsa keygen: a private key is never printed; give -o FILE");
    RefuseExisting(keygen, "rsa keygen");
    Sink probe(keygen.output, true);  // fail on an unwritable target before the long work
    Instance rsa;
    {
      Progress progress(keygen.bits >= 2048 && StderrIsTerminal(),
                        "generating a " + std::to_string(keygen.bits) + "-bit RSA key");
      rsa.reset(CZelRSA::CreateInstance(keygen.bits));
    }
    probe.Write(KeyFileText(Components(*rsa, true)));
    probe.Commit();
  });

  auto* pub = family.add_subcommand("pubkey", "write the public half (n, e) of a key file");
  pub->add_option("--key", pubkey.key, "key file (text or PEM)")->required();
  AddOutput(pub, pubkey, "public key file to write (default standard output)");
  pub->callback([] {
    RefuseExisting(pubkey, "rsa pubkey");
    KeyText k = ReadKey(pubkey.key);
    k.d.clear();
    WriteKey(pubkey.output, KeyFileText(k), false, "rsa pubkey");
  });

  auto* imp = family.add_subcommand("import", "read a PEM key (PKCS #8, SubjectPublicKeyInfo) into a key file");
  imp->add_option("--pem", import.pem, "PEM file, as openssl writes it")->required();
  AddOutput(imp, import, "key file to write (mode 0600 for a private key)");
  imp->callback([] {
    RefuseExisting(import, "rsa import");
    unsigned exposed = 0;
    Secret contents(ReadKeyFile(import.pem, &exposed));
    KeyText k = FromPem(std::string(contents.data(), contents.size()), "PEM file " + import.pem);
    if (exposed && !k.d.empty()) WarnExposed(import.pem, exposed);
    WriteKey(import.output, KeyFileText(k), !k.d.empty(), "rsa import");
  });

  auto* exp = family.add_subcommand("export", "write a key file as PEM: PKCS #8 private or SubjectPublicKeyInfo");
  exp->add_flag("--pem", exportKey.pemOut, "PEM output (the only form)");
  exp->add_option("--key", exportKey.key, "key file (text or PEM)")->required();
  exp->add_flag("--public", exportKey.publicOnly, "export only the public key");
  AddOutput(exp, exportKey, "PEM file to write (mode 0600 for a private key)");
  exp->callback([] {
    RefuseExisting(exportKey, "rsa export");
    KeyText k = ReadKey(exportKey.key);
    std::string source = "key file " + exportKey.key;
    CryptoPP::ByteQueue queue;
    std::string label;
    try {
      if (exportKey.publicOnly || k.d.empty()) {
        CryptoPP::RSAFunction key;
        key.Initialize(FromDecimal(k.n), FromDecimal(k.e));
        key.DEREncode(queue);
        label = "PUBLIC KEY";
      } else {
        CheckFactorable(k, source);
        CryptoPP::InvertibleRSAFunction key;
        key.Initialize(FromDecimal(k.n), FromDecimal(k.e), FromDecimal(k.d));  // derives p, q, dP, dQ, qInv
        key.DEREncode(queue);
        label = "PRIVATE KEY";
      }
    } catch (const CryptoPP::Exception&) {
      throw Failure(kBadKey, source + ": not a valid RSA key");
    }
    std::string der(queue.MaxRetrievable(), '\0');
    queue.Get(reinterpret_cast<CryptoPP::byte*>(der.data()), der.size());
    WriteKey(exportKey.output, Pem(label, der), label == "PRIVATE KEY", "rsa export");
    Wipe(der.data(), der.size());
  });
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
              key.at("privateExponent").get<std::string>(),
              zel::vectors::DecodeHex(test.at("ct").get<std::string>()),
              zel::vectors::DecodeHex(test.at("msg").get<std::string>())};
    }
  }
  throw zel::vectors::VectorError(file + ": no tcId 2");
}

Instance VectorKey(const OaepVector& v) {
  // A trailing "h" makes the library read the text as hexadecimal.
  return Instance(CZelRSA::CreateInstance(v.n + "h", v.e + "h", v.d + "h", RSA_BIG_ENDIAN));
}

std::string CheckWycheproof(const OaepVector& v) {
  Instance rsa = VectorKey(v);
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
  Instance rsa = VectorKey(v);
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
  f.attach = AttachKeyActions;
  CipherActions& c = f.cipher.emplace(
      EncryptPlan, DecryptPlan, "decrypt FILE (the padding of every block records its length)",
      std::vector<Choice>{{"scheme", "oaep (RSAES-OAEP, SHA-1) or pkcs1v15", NamesOf(kSchemes), "oaep"}});
  c.encryptHelp = "encrypt FILE in chunks; prints \"filler: N\" on standard error";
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
