// aes encrypt|decrypt: CZelAESStream in ECB, CBC, CFB and OFB mode, CZelAES for the known
// answers and an empty message's ciphertext (the family table's padding block).
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <ZelFamilies.h>
#include <zelencrypt/CZelAES.h>
#include <zelencrypt/CZelAESStream.h>

#include "Family.h"
#include "Keygen.h"
#include "Text.h"
#include "Tool.h"

namespace zeltool {
namespace {

using zel::families::AesMode;
using zel::families::AesPadding;
using zel::families::kAesModes;
using zel::families::kAesPaddings;

struct Settings;
std::shared_ptr<Secret> KeyFor(const CipherRequest& request, const Settings& s);

// The settled --mode and --padding, and the key.
struct Settings {
  const AesMode& mode;
  const AesPadding& padding;
  std::string modeName, paddingName, command;
  std::shared_ptr<Secret> key;

  explicit Settings(const CipherRequest& request)
      : mode(*zel::families::Find(kAesModes, request.Choice("mode"))),
        padding(*zel::families::Find(kAesPaddings, request.Choice("padding"))),
        modeName(mode.name),
        paddingName(padding.name),
        command(request.command()) {
    key = KeyFor(request, *this);
  }
};

// The library's short overloads take the default key together with the default padding.
std::shared_ptr<Secret> KeyFor(const CipherRequest& request, const Settings& s) {
  std::shared_ptr<Secret> key = request.Key(16, "AES");
  if (!key && s.padding.value != AES_DEFAULT_PADDING)
    throw Failure(kUsage, s.command +
                              ": the deployment's default key comes with --padding default only; "
                              "give --key-file, --key-env or --key-fd for --padding " +
                              s.paddingName);
  return key;
}

// Whether the padding records how many bytes it added (it is checked on decryption).
bool RecordsLength(const Settings& s) { return zel::families::RecordsLength(s.mode, s.padding); }

// Whether the scheme adds nothing at all: no padding (CFB and OFB refuse the block
// paddings, so the library refuses those before any filler matters).
bool AddsNothing(const Settings& s) {
  const AESBlockPadding p = s.padding.value;
  return p == AES_NO_PADDING || (!s.mode.blockMode && (p == AES_PKCS_PADDING || p == AES_ONE_AND_ZEROS_PADDING));
}

// What decryption needs of the filler count, and so whether encryption prints it: only
// zeros that nothing records (--padding zeros; CFB and OFB under the default padding).
FillerRule RuleOf(const Settings& s) {
  return RecordsLength(s) ? FillerRule::kRecorded : AddsNothing(s) ? FillerRule::kNone : FillerRule::kRequired;
}

// The library's stream over one message, in the action's direction, mode and padding.
class AesStream final : public CipherStream {
 public:
  AesStream(const Settings& s, CipherDirection direction, std::size_t filler)
      : command_(s.command), decrypting_(direction == CIPHER_DECRYPT) {
    const AESMode mode = s.mode.streamMode;
    const int rc =
        s.key ? CZelAESStream::CreateInstance(direction, mode, s.padding.value, s.key->data(), filler, &stream_)
              : CZelAESStream::CreateInstance(direction, mode, s.padding.value, filler, &stream_);
    Check(rc);
  }
  ~AesStream() override { CZelAESStream::FreeInstance(&stream_); }
  AesStream(const AesStream&) = delete;
  AesStream& operator=(const AesStream&) = delete;

  std::size_t Update(const char* data, std::size_t length, char* out, std::size_t capacity) override {
    std::size_t n = 0;
    Check(stream_->Update(data, length, out, capacity, n));
    return n;
  }
  std::size_t Final(char* out, std::size_t capacity, std::size_t& filler) override {
    std::size_t n = 0;
    Check(stream_->Final(out, capacity, n, filler));
    return n;
  }

 private:
  void Check(int rc) const {
    if (rc != RESULT_OK) ThrowCipherResult(command_, rc, decrypting_);
  }
  std::string command_;
  bool decrypting_;
  CZelAESStream* stream_ = nullptr;
};

// Every mode streams: the library's stream carries the chaining value from piece to piece.
CipherPlan StreamPlan(const Settings& s, CipherDirection direction) {
  CipherPlan plan;
  plan.stream = [s, direction](std::size_t filler) -> std::unique_ptr<CipherStream> {
    return std::make_unique<AesStream>(s, direction, filler);
  };
  return plan;
}

// An empty message's ciphertext: the padding block the family table gives for it, ciphered
// alone without padding, all of it filler.
CipherResult EmptyCiphertext(const Settings& s) {
  const char* block = zel::families::EmptyMessageBlock(s.mode, s.padding);
  if (block == nullptr) ThrowNoEmptyCiphertext(s.command, s.modeName + " with --padding " + s.paddingName);
  const unsigned int size = zel::families::kAesBlockSize;
  char* out = nullptr;
  unsigned int length = 0, filler = 0;
  const int rc = s.key ? s.mode.cipher(block, size, AES_NO_PADDING, s.key->data(), &out, length, filler)
                       : s.mode.keylessCipher(block, size, AES_NO_PADDING, &out, length, filler);
  CipherResult r = CallResult(s.command, rc, out, false);
  r.length = length;
  r.filler = length;
  return r;
}

CipherPlan EncryptPlan(const CipherRequest& request) {
  const Settings s(request);
  CipherPlan plan = StreamPlan(s, CIPHER_ENCRYPT);
  plan.rule = RuleOf(s);
  plan.empty = [s] { return EmptyCiphertext(s); };
  return plan;
}

CipherPlan DecryptPlan(const CipherRequest& request) {
  const Settings s(request);
  CipherPlan plan = StreamPlan(s, CIPHER_DECRYPT);
  plan.block = s.mode.blockMode ? 16 : 0;
  // ECB was always cut into calls, the last of which took at most a block of zeros; the
  // chained modes took any count up to the ciphertext's length, and still do.
  plan.maxFiller = s.mode.chained ? std::numeric_limits<unsigned int>::max() : 16;
  plan.rule = RuleOf(s);
  plan.why = "--padding " + s.paddingName + " does not record how many bytes it added";
  return plan;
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

std::string CheckEcb(const BlockVector& v) {
  if (v.key.size() != 16) return v.name + ": not a 16-byte key";
  if (Ecb(v.key, v.plain, true) != v.cipher || Ecb(v.key, v.cipher, false) != v.plain) return v.name + " mismatch";
  return std::string();
}

// CBC, CFB and OFB run under the deployment's IV, which the tool does not know: each block
// after the first is checked against the chaining rule of SP 800-38A, through the ECB
// cipher verified before, and the decryption against the plaintext.
std::string CheckChaining(const AesMode& mode, const BlockVector& vector) {
  const std::string &key = vector.key, &plain = vector.plain;
  const std::string name = mode.name;
  const auto size = static_cast<unsigned int>(plain.size());
  char* out = nullptr;
  unsigned int length = 0, filler = 0;
  int rc = mode.cipher(plain.data(), size, AES_NO_PADDING, key.data(), &out, length, filler);
  std::unique_ptr<char[]> owned(out);
  if (rc != RESULT_OK || length != size) return name + ": " + ResultName(rc);
  std::string c(out, length);
  auto block = [](const std::string& s, int i) { return s.substr(16 * static_cast<std::size_t>(i), 16); };
  std::string feedback = name == "ofb" ? Xor(block(c, 0), block(plain, 0)) : block(c, 0);
  for (int i = 1; i < static_cast<int>(size / 16); ++i) {
    std::string expected;
    if (name == "cbc") {
      expected = Ecb(key, Xor(block(plain, i), block(c, i - 1)), true);
    } else {
      feedback = Ecb(key, feedback, true);
      expected = Xor(block(plain, i), feedback);
      if (name == "cfb") feedback = block(c, i);
    }
    if (block(c, i) != expected) return name + " block " + std::to_string(i + 1) + " breaks the chaining rule";
  }
  char* back = nullptr;
  unsigned int backLength = 0;
  rc = mode.invCipher(out, length, 0, AES_NO_PADDING, key.data(), &back, backLength);
  std::unique_ptr<char[]> ownedBack(back);
  if (rc != RESULT_OK || std::string(back, backLength) != plain) return name + " decryption mismatch";
  return std::string();
}

// FIPS-197 C.1 and SP 800-38A F.1.1 (ECB-AES128); the second one's key and plaintext
// also drive the chained modes' checks.
KnownAnswers SelfTest() {
  const std::vector<BlockVector> ecb = {
      BlockVectorOf(VectorCases("aes/fips197.rsp", {1}).at(0), "FIPS-197 C.1"),
      BlockVectorOf(VectorCases("aes/sp800-38a-ecb.rsp", {0}).at(0), "SP 800-38A F.1.1")};
  KnownAnswers answers("FIPS-197 C.1, SP 800-38A F.1.1; CBC, CFB, OFB chaining over F.2-F.4");
  answers.Each(ecb, CheckEcb);
  for (const AesMode& mode : kAesModes)
    if (mode.chained) answers.Add([&mode, v = ecb[1]] { return CheckChaining(mode, v); });
  return answers;
}

Family Entry() {
  Family f("aes", 10, "AES-128 in ECB, CBC, CFB or OFB mode (CZelAESStream)");
  f.attach = [](CLI::App& family) {
    AttachKeygen(family, "aes", "write a random 16-byte key (aes, aes128) as hex into a key file (mode 0600)",
                 [](const std::string&) { return std::size_t{16}; });
  };
  CipherActions& c = f.cipher.emplace(
      EncryptPlan, DecryptPlan,
      "decrypt FILE (--filler N only where encrypt printed it: --padding zeros, or default in cfb/ofb)",
      std::vector<Choice>{
          {"mode", "ecb, cbc, cfb or ofb", NamesOf(kAesModes), "cbc"},
          {"padding", "none, zeros, pkcs, one-and-zeros or default", NamesOf(kAesPaddings), "default"}});
  c.encryptHelp =
      "encrypt FILE; prints \"filler: N\" on standard error when decrypt needs it: --padding zeros, or "
      "default in cfb/ofb (zeros appended)";
  f.knownAnswers = SelfTest;
  return f;
}

const FamilyRegistrar kRegistrar(Entry);

}  // namespace
}  // namespace zeltool
