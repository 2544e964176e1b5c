// A family as the tool declares it: its name and line in --help, its encrypt and decrypt
// (options, key, the library calls) or its own commands, and its known answers. The shared
// runner (Family.cpp) turns the entries into commands; SelfTest.cpp runs the answers.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cipher.h"
#include "Keys.h"
#include "SelfTest.h"

namespace CLI {
class App;
}

namespace zeltool {

// A family option with a fixed set of values that the JSON object records: --mode,
// --padding, --variant, --scheme.
struct Choice {
  std::string name;  // the option without "--", and its member in --json objects
  std::string help;
  std::vector<std::string> values;  // in the order --help lists them
  std::string initial;
};

// The spellings of a ZelFamilies table, for a Choice.
template <typename Entry, std::size_t N>
std::vector<std::string> NamesOf(const Entry (&table)[N]) {
  std::vector<std::string> names;
  for (const Entry& e : table) names.push_back(e.name);
  return names;
}

// Where an encrypt or decrypt action takes its key from.
enum class KeyKind {
  kSecret,   // symmetric key bytes: --key-file, --key-fd, --key-env or --default-key
  kKeyFile,  // --key FILE, a key file the family reads itself (RSA)
};

struct CipherActionState;

// What an encrypt or decrypt action hands its family once the command line (and, on
// decryption, --json-in) is read.
class CipherRequest {
 public:
  CipherRequest(std::string command, const CipherActionState& state) : command_(std::move(command)), state_(state) {}
  // "aes encrypt": the start of every message.
  const std::string& command() const { return command_; }
  // The value of the family's choice `name`.
  const std::string& Choice(const std::string& name) const;
  // KeyKind::kSecret: the key of exactly `size` bytes for `title` ("AES"), or null for
  // --default-key (the library's keyless overloads).
  std::shared_ptr<Secret> Key(std::size_t size, const std::string& title) const;
  // KeyKind::kKeyFile: the file --key names.
  const std::string& KeyFile() const;

 private:
  std::string command_;
  const CipherActionState& state_;
};

// A family's encrypt and decrypt: the runner adds the input and output options, the key's
// options, the choices, checks the key sources, reads and writes, and asks the family for
// the plan of library calls only.
struct CipherActions {
  using Plan = std::function<CipherPlan(const CipherRequest&)>;
  CipherActions(Plan encryptPlan, Plan decryptPlan, std::string decryptText, std::vector<Choice> choiceList = {})
      : decryptHelp(std::move(decryptText)),
        choices(std::move(choiceList)),
        encrypt(std::move(encryptPlan)),
        decrypt(std::move(decryptPlan)) {}

  std::string encryptHelp = "encrypt FILE; prints \"filler: N\" on standard error";
  std::string decryptHelp;
  KeyKind key = KeyKind::kSecret;
  std::string keyFileHelp[2];  // KeyKind::kKeyFile: --key's help for encrypt, for decrypt
  std::vector<Choice> choices;
  Plan encrypt;
  Plan decrypt;
};

struct Family {
  Family(std::string familyName, int position, std::string helpText)
      : name(std::move(familyName)), order(position), help(std::move(helpText)) {}

  std::string name;
  int order;  // position in --help and in the self-test report
  std::string help;
  // A cipher family's encrypt and decrypt, which the runner attaches after `attach`'s.
  std::optional<CipherActions> cipher;
  // The family's own commands, given its subcommand: actions besides encrypt and decrypt
  // (rsa keygen), or everything for a family that does not encrypt (the digests, base64).
  std::function<void(CLI::App& command)> attach;
  std::function<KnownAnswers()> knownAnswers;
};

// Registers a family's entry from its own source file, so that adding a family is one
// entry in one file. The entry is made when the tool starts, not at static initialisation.
struct FamilyRegistrar {
  explicit FamilyRegistrar(Family (*entry)());
};

// The families in their order.
std::vector<Family> Families();

// Adds every family's subcommand to `app`.
void AttachFamilies(CLI::App& app, const std::vector<Family>& families);

}  // namespace zeltool
