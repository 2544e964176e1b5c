// The coreutils forms (`zelencrypt md5 [OPTION]... [FILE]...`, `zelencrypt base64 [-d] [-i]
// [-w N] [FILE]`): their command lines read by getopt_long's rules, as coreutils reads its
// own (long options abbreviated, short ones bundled, options after operands, "--"), with
// its messages and exit code 1 for usage errors. The options are those the family declares
// to CLI11, so --help, the manual page and the completions list them; CLI11 then reads the
// command line again, rewritten in a form it cannot read otherwise.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Tool.h"

namespace CLI {
class App;
}

namespace zeltool {

// Checks an option's value as coreutils checks it, while the options are read (base64's
// --wrap); throws a Failure in its words.
using GnuValueCheck = std::function<void(const std::string& value)>;

// Makes `command`, a family's subcommand with its options added, a coreutils form (its help
// flag --help alone, as coreutils has no -h); `checks` by the option's long name. An action
// named right after the family (`base64 encode`) keeps the tool's own reading.
void DeclareGnuForm(CLI::App& command, std::map<std::string, GnuValueCheck> checks = {});

// "zelencrypt md5": the command as coreutils' messages name the program.
std::string GnuProgram(const CLI::App& command);

struct GnuCommandLine {
  std::vector<std::string> words;  // what CLI11 is to read, argv[0] first
  std::string program;             // GnuProgram() of a coreutils form, else empty
};

// The command line as CLI11 is to read it: for a coreutils form, the options one word each
// ("--check", "--wrap=8"; a value option once, with its last value, as coreutils keeps it),
// then "--" and the operands; "--help" or "--version" alone as soon as it is read. Anything
// else as it is. Throws the usage error getopt_long would end coreutils with (GnuUsage).
GnuCommandLine ReadGnuOptions(const CLI::App& app, int argc, char** argv);

// A usage error of a coreutils form: exit 1, `why`, then coreutils' second line
// "Try 'zelencrypt md5 --help' for more information.".
Failure GnuUsage(const std::string& program, const std::string& why);

}  // namespace zeltool
