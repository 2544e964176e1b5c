// The actions that write key files: the -o and --force they all take (rsa keygen, pubkey,
// import and export), and the refusal to replace a file without --force.
#pragma once

#include <string>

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

}  // namespace zeltool
