#include "Family.h"

#include <algorithm>
#include <deque>

#include <CLI/CLI.hpp>

#include "Tool.h"

namespace zeltool {

// The options of one encrypt or decrypt action, bound to its command line.
struct CipherActionState {
  CipherIo io;
  KeyOptions key;                  // KeyKind::kSecret
  std::string keyFile;             // KeyKind::kKeyFile
  std::deque<std::string> values;  // one per choice; a deque, as CLI11 holds their addresses
  std::vector<std::string> names;
  std::vector<Param> params;
};

const std::string& CipherRequest::Choice(const std::string& name) const {
  const auto at = std::find(state_.names.begin(), state_.names.end(), name);
  if (at == state_.names.end()) throw std::logic_error(command_ + ": no choice --" + name);
  return state_.values[static_cast<std::size_t>(at - state_.names.begin())];
}

std::shared_ptr<Secret> CipherRequest::Key(std::size_t size, const std::string& title) const {
  return LoadKey(state_.key, size, title);
}

const std::string& CipherRequest::KeyFile() const { return state_.keyFile; }

namespace {

std::vector<Family (*)()>& Entries() {
  static std::vector<Family (*)()> entries;
  return entries;
}

// Adds one encrypt or decrypt action: the input and output, the key, the choices, in the
// order --help lists them; then the flow of Cipher.cpp around the family's plan.
void AttachAction(CLI::App& family, const std::string& familyName, const CipherActions& actions, bool encrypting) {
  static std::deque<CipherActionState> states;
  CipherActionState& state = states.emplace_back();
  const std::string command = familyName + (encrypting ? " encrypt" : " decrypt");
  CLI::App* action =
      family.add_subcommand(encrypting ? "encrypt" : "decrypt", encrypting ? actions.encryptHelp : actions.decryptHelp);
  AddCipherIo(action, state.io, encrypting);
  if (actions.key == KeyKind::kSecret)
    AddKeyOptions(action, state.key);
  else
    action->add_option("--key", state.keyFile, actions.keyFileHelp[encrypting ? 0 : 1])->required();
  for (const Choice& choice : actions.choices) {
    std::string& value = state.values.emplace_back(choice.initial);
    state.names.push_back(choice.name);
    CLI::Option* option = action->add_option("--" + choice.name, value, choice.help)
                              ->check(CLI::IsMember(choice.values))
                              ->capture_default_str();
    state.params.push_back({choice.name, &value, option, choice.values});
  }
  const bool secret = actions.key == KeyKind::kSecret;
  const auto plan = encrypting ? actions.encrypt : actions.decrypt;
  action->callback([&state, command, familyName, secret, plan, encrypting] {
    // Before anything is read: a missing key or a key and data both on standard input.
    if (secret) CheckKeySources(state.key, state.io.input, command);
    const CipherRequest request(command, state);
    if (encrypting)
      RunEncrypt(command, familyName, state.io, state.params, plan(request));
    else
      RunDecrypt(command, familyName, state.io, state.params, [&] { return plan(request); });
  });
}

}  // namespace

FamilyRegistrar::FamilyRegistrar(Family (*entry)()) { Entries().push_back(entry); }

std::vector<Family> Families() {
  std::vector<Family> families;
  for (Family (*entry)() : Entries()) families.push_back(entry());
  std::sort(families.begin(), families.end(), [](const Family& a, const Family& b) { return a.order < b.order; });
  return families;
}

void AttachFamilies(CLI::App& app, const std::vector<Family>& families) {
  for (const Family& family : families) {
    CLI::App* command = app.add_subcommand(family.name, family.help);
    if (family.cipher) command->require_subcommand(1);
    if (family.attach) family.attach(*command);
    if (!family.cipher) continue;
    AttachAction(*command, family.name, *family.cipher, true);
    AttachAction(*command, family.name, *family.cipher, false);
  }
}

}  // namespace zeltool
