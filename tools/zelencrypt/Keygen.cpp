#include "Keygen.h"

#include <CLI/CLI.hpp>

#include "Files.h"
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

}  // namespace zeltool
