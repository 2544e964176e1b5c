// The actions that write key files: the -o and --force they all take (rsa keygen, pubkey,
// import and export; aes and des keygen), the refusal to replace a file without --force,
// and keygen for the symmetric families.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "Family.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace zeltool {

// Where a key action writes: a file, or "-" for standard output.
struct KeyOutput {
  std::string path = "-";
  bool force = false;
};

// Adds -o,--output (described by `help`) and --force, the last options of every key action.
CLI::Option* AddKeyOutput(CLI::App* command, KeyOutput& output, const std::string& help);

// A key file is never replaced by accident: refused before any work unless --force says so.
// A usage error, as other refused outputs are (binary to a terminal).
void RefuseExisting(const KeyOutput& output, const std::string& command);

// Adds `keygen` to a symmetric family: a key of random bytes from the system (RandomBytes)
// written as one line of hex, the form --key-file and --key-fd read, to -o FILE (mode 0600)
// or to standard output. `sizeOf` gives the key's bytes for the value of `variant`, the
// family's choice of key size when it has one (des: --variant), or for "" when it does not.
void AttachKeygen(CLI::App& family, const std::string& familyName, const std::string& help,
                  std::function<std::size_t(const std::string& variant)> sizeOf, const Choice* variant = nullptr);

}  // namespace zeltool
