// zelencrypt: every operation of the ZelEncrypt library from the shell.
//
// This folder: main.cpp (the command line, its diagnostics and exit codes); Family.* (the
// family entry, the registry, the encrypt/decrypt actions); SelfTest.* (known answers and
// their report); Cipher.* (the encrypt/decrypt flow: pieces, filler rules, --json and
// --json-in); Stream.*, Text.* (inputs and outputs in raw, hex or Base64); Keys.*
// (symmetric keys); Keygen.* (the key actions' -o and --force, the symmetric keygen);
// Files.h (the operating system), with FilesPosix.* (inputs and paths), SinkPosix.cpp
// (outputs), SignalsPosix.cpp (the cleanup on signals) and SystemPosix.cpp (terminal,
// processors, random bytes), or the same four as *Win32; GnuOptions.* (the coreutils forms'
// command lines, read as getopt_long reads them); Progress.* (the --progress meter, fed by
// the input layer); Jobs.* (-j/--jobs: results computed ahead on threads, taken back in
// order); JsonIn.* (the --json-in objects); one file per family: aes, aes128, des, rsa,
// digest (md5, sha1, crc16), base64, with rsa's RsaKey.* (key files and PEM) and
// RsaKeyCommands.* (keygen, pubkey, import, export), digest's ChecksumLines.* (the lines
// of checksum lists) and DigestCheck.* (--check); docs/ (the manual page and shell
// completions, written from --help).
//
// Adding a family: a new NAME.cpp whose Entry() returns its Family (name, place, help; for
// a cipher its CipherActions: choices, key kind and the plan of library calls for each
// direction; its KnownAnswers), registered by `const FamilyRegistrar kRegistrar(Entry);`,
// and NAME in ZEL_TOOL_FAMILIES in CMakeLists.txt. The modes, variants and schemes come
// from src/families/ZelFamilies.h.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Family.h"
#include "GnuOptions.h"
#include "Progress.h"
#include "Stream.h"
#include "Tool.h"

namespace {

const char* const kExitCodes =
    "Exit codes: 0 success; 1 checksum mismatch (--check) or self-test failure; 2 usage (1 in the\n"
    "coreutils forms of md5, sha1, crc16 and base64, as there);\n"
    "3 input/output (unreadable input, unwritable output, input not in its declared form);\n"
    "4 bad key (missing, unreadable, malformed, wrong or unsupported size); 5 refused by the library\n"
    "(including a --json-in object larger than one library call takes).\n"
    "Keys never go on the command line: use --key-file FILE (- for standard input), --key-fd N or\n"
    "--key-env NAME; --default-key asks for the deployment's default key.\n"
    "Security (a fixed IV, nothing authenticated): see docs/security.md or zelencrypt(1) SECURITY.";

// What the command line's words can be at `app`'s level, in the order --help lists them.
std::vector<std::string> SubcommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    names.push_back(sub->get_name());
  return names;
}

std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* opt : app.get_options()) {
    for (const std::string& l : opt->get_lnames()) names.push_back("--" + l);
    for (const std::string& s : opt->get_snames()) names.push_back("-" + s);
  }
  return names;
}

const CLI::Option* FindOption(const CLI::App& app, const std::string& name) {
  for (const CLI::Option* opt : app.get_options())
    if (opt->nonpositional() && opt->check_name(name)) return opt;
  return nullptr;
}

bool HasPositionals(const CLI::App& app) {
  for (const CLI::Option* opt : app.get_options())
    if (!opt->nonpositional()) return true;
  return false;
}

bool LooksNumeric(const std::string& word) {
  return word.size() > 1 && word[0] == '-' && word.find_first_not_of("0123456789.", 1) == std::string::npos;
}

std::string Suggestion(const std::string& word, const std::vector<std::string>& candidates) {
  const std::string nearest = zeltool::Nearest(word, candidates);
  return nearest.empty() ? std::string() : "; did you mean '" + nearest + "'?";
}

std::string List(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return text;
}

// Walks the command line as CLI11 reads it, through families, actions and options, and
// names the first word it does not know, with the closest valid one: CLI11 says only "A
// subcommand is required" for `aes encrpyt`. Empty when every word is known, so that
// CLI11's own message (a bad value, a missing option) stands.
std::string Diagnose(const CLI::App& app, int argc, char** argv) {
  const CLI::App* at = &app;
  std::string path;
  bool positionalOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (!positionalOnly && word == "--") {
      positionalOnly = true;
      continue;
    }
    if (!positionalOnly && word.size() > 1 && word[0] == '-' && !LooksNumeric(word)) {
      std::string name = word.substr(0, word.find('='));
      bool valueAttached = name.size() < word.size();
      const CLI::Option* opt = FindOption(*at, name);
      if (!opt && name[1] != '-' && name.size() > 2) {  // -oFILE
        opt = FindOption(*at, name.substr(0, 2));
        valueAttached = opt != nullptr;
      }
      if (!opt) {
        return "unknown option '" + name + "'" + (path.empty() ? "" : " for " + path) +
               Suggestion(name, OptionNames(*at));
      }
      if (opt->get_items_expected_max() > 0 && !valueAttached) ++i;  // its value, whatever it looks like
      continue;
    }
    const CLI::App* sub = nullptr;
    for (const CLI::App* candidate : at->get_subcommands([](const CLI::App*) { return true; }))
      if (candidate->check_name(word)) sub = candidate;
    if (sub && !positionalOnly) {
      at = sub;
      path += (path.empty() ? "" : " ") + sub->get_name();
      continue;
    }
    if (HasPositionals(*at)) continue;  // FILE
    if (SubcommandNames(*at).empty()) return std::string();
    return (path.empty() ? "unknown family '" + word + "'" : "unknown action '" + word + "' for " + path) +
           Suggestion(word, SubcommandNames(*at));
  }
  if (at->get_require_subcommand_min() > 0)
    return path.empty() ? "no family given: " + List(SubcommandNames(*at))
                        : path + " needs an action: " + List(SubcommandNames(*at));
  return std::string();
}

}  // namespace

int main(int argc, char** argv) {
  zeltool::InstallCleanupHandlers();
  const zeltool::ProgressScope progress;  // a --progress meter is wiped however the command ends
  CLI::App app{"zelencrypt: the ZelEncrypt library's ciphers, digests and encodings over files and pipes",
               "zelencrypt"};
  // Which settings the build carries, never their values: a development build's default
  // keys are public test keys.
  app.set_version_flag(
      "--version", std::string("zelencrypt " ZEL_TOOL_VERSION) + (zeltool::DevelopmentSettings()
                                                                      ? " (development settings: the public test keys)"
                                                                      : " (deployment settings)"));
  app.require_subcommand(1);
  app.footer(kExitCodes);

  const std::vector<zeltool::Family> families = zeltool::Families();
  zeltool::AttachFamilies(app, families);
  zeltool::AddProgressOption(app);

  int status = zeltool::kOk;
  app.add_subcommand("selftest", "run published known-answer vectors through every family")
      ->callback([&status, &families] { status = zeltool::RunSelfTest(families); });

  std::string gnuProgram;  // a coreutils form's, whose usage errors exit as coreutils' do
  try {
    zeltool::GnuCommandLine line = zeltool::ReadGnuOptions(app, argc, argv);
    gnuProgram = line.program;
    std::vector<char*> words;
    for (std::string& word : line.words) words.push_back(&word[0]);
    app.parse(static_cast<int>(words.size()), words.data());
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    if (!gnuProgram.empty()) {
      zeltool::Notice(zeltool::GnuUsage(gnuProgram, e.what()).what());
      return zeltool::kMismatch;
    }
    const std::string words = Diagnose(app, argc, argv);
    if (!words.empty())
      zeltool::Notice(words);
    else
      std::fprintf(stderr, "zelencrypt: %s (see --help)\n", e.what());
    return zeltool::kUsage;
  } catch (const zeltool::Failure& f) {
    if (*f.what()) zeltool::Notice(f.what());
    return f.exitCode();
  } catch (const std::bad_alloc&) {
    zeltool::Notice("out of memory");
    return zeltool::kIo;
  } catch (const std::exception& e) {
    zeltool::Notice(std::string("refused: ") + e.what());
    return zeltool::kRefused;
  }
  return status;
}
