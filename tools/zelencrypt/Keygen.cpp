#include "Keygen.h"

#include <deque>

#include <CLI/CLI.hpp>

#include "Files.h"
#include "Keys.h"
#include "Text.h"
#include "Tool.h"

namespace zeltool {

CLI::Option* AddKeyOutput(CLI::App* command, KeyOutput& output, const std::string& help) {
  CLI::Option* option = command->add_option("-o,--output", output.path, help);
  command->add_flag("--force", output.force, "replace an existing file at -o");
  return option;
}

void RefuseExisting(const KeyOutput& output, const std::string& command) {
  if (!output.force && !output.path.empty() && output.path != "-" && IsExistingFile(output.path))
    throw Failure(kUsage, command + ": " + output.path + " exists; give --force to replace it");
}

namespace {

// One keygen action's command line, bound by CLI11 to its addresses.
struct KeygenState {
  KeyOutput output;
  std::string variant;
};

// Hex text rather than the raw bytes: a raw key whose bytes all happen to be hex digits
// would be read back as hex, and a line of hex is safe on a terminal and in --key-env.
void WriteRandomKey(const KeyOutput& output, std::size_t size, const std::string& command) {
  RefuseExisting(output, command);
  Sink sink(output.path, true);
  Secret key(std::string(size, '\0'));
  RandomBytes(key.data(), key.size());
  const Secret text(ToHex(reinterpret_cast<const unsigned char*>(key.data()), key.size()));
  sink.Write(text.data(), text.size());
  sink.Write("\n", 1);
  sink.Commit();
}

}  // namespace

void AttachKeygen(CLI::App& family, const std::string& familyName, const std::string& help,
                  std::function<std::size_t(const std::string& variant)> sizeOf, const Choice* variant) {
  static std::deque<KeygenState> states;
  KeygenState& state = states.emplace_back();
  CLI::App* gen = family.add_subcommand("keygen", help);
  if (variant) {
    state.variant = variant->initial;
    gen->add_option("--" + variant->name, state.variant, variant->help)
        ->check(CLI::IsMember(variant->values))
        ->capture_default_str();
  }
  AddKeyOutput(gen, state.output, "key file to write (mode 0600), or - for standard output")->required();
  const std::string command = familyName + " keygen";
  gen->callback([&state, command, sizeOf] { WriteRandomKey(state.output, sizeOf(state.variant), command); });
}

}  // namespace zeltool
