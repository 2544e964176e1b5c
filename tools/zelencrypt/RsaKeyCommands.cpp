/*
 * Builds the rsa key subcommands from a table and runs them through CLI11 callbacks. Setup binds
 * each command's options to its own static storage; after parsing, the callback refuses an
 * existing output and then calls the command's work function. Keys travel as KeyText, read from a
 * file or PEM or taken from a generated instance, and leave through a Sink that must be committed.
 * An empty d marks a key as public throughout, and it decides whether output counts as secret and
 * whether exposed input earns a warning.
 */
#include "RsaKeyCommands.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <thread>

#include <CLI/CLI.hpp>

#include "Files.h"
#include "Keygen.h"
#include "Keys.h"
#include "Stream.h"
#include "Tool.h"

namespace zeltool {
namespace {

// Bounds for the --bits option of keygen only; keys read from files are not held to them.
constexpr unsigned kMinBits = 512, kMaxBits = 8192;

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
    // Started in the constructor body, when the mutex, the condition and done_ already exist.
    thread_ = std::thread([this] {
      // wait_for gives up the mutex while it sleeps and returns false on each timeout, so a
      // two-second run prints about eight dots.
      std::unique_lock<std::mutex> lock(mutex_);
      while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return done_; })) std::fputc('.', stderr);
    });
  }
  ~Progress() {
    if (!show_) return;
    {
      // Setting done_ under the mutex keeps the change from falling between the thread's test and
      // its sleep, which would delay the end by up to 250 ms.
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    // Joined before the last words, so that no dot follows them; destroying a joinable std::thread
    // would end the process.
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

// One key command's command line, bound by CLI11 to its addresses.
struct KeyOptionsRsa {
  unsigned bits = 2048;
  std::string key, pem;
  KeyOutput out;
  bool pemOut = true, publicOnly = false;
};

// Refuses a secret before the Sink is opened, since an empty path means standard output there, as
// "-" does.
void WriteKey(const std::string& output, const std::string& text, bool secret, const std::string& command) {
  if (secret && (output.empty() || output == "-"))
    throw Failure(kUsage, command + ": a private key is never printed; give -o FILE");
  Sink sink(output, secret);
  sink.Write(text);
  sink.Commit();
}

// Each key command's options before the -o FILE and --force that end every key command's
// list, and its work once an existing output has been refused (without --force).
void KeygenOptions(CLI::App& gen, KeyOptionsRsa& o) {
  gen.add_option("--bits", o.bits, "modulus size")->check(CLI::Range(kMinBits, kMaxBits))->capture_default_str();
}

void Keygen(const KeyOptionsRsa& o) {
  // RefuseExisting passes "-" over: this refusal is keygen's own.
  if (o.out.path == "-") throw Failure(kUsage, "rsa keygen: a private key is never printed; give -o FILE");
  Sink probe(o.out.path, true);  // fail on an unwritable target before the long work
  RsaInstance rsa;
  {
    // The inner scope ends the dots before the key is written. The default 2048 bits shows them on
    // a terminal, 1024 does not.
    Progress progress(o.bits >= 2048 && StderrIsTerminal(), "generating a " + std::to_string(o.bits) + "-bit RSA key");
    rsa.reset(CZelRSA::CreateInstance(o.bits));
  }
  probe.Write(KeyFileText(Components(*rsa, true)));
  probe.Commit();
}

void PubkeyOptions(CLI::App& pub, KeyOptionsRsa& o) {
  pub.add_option("--key", o.key, "key file (text or PEM)")->required();
}

void Pubkey(const KeyOptionsRsa& o) {
  KeyText k = ReadRsaKey(o.key);
  // With d empty, the key file's text holds n and e alone, so it may go to standard output.
  k.d.clear();
  WriteKey(o.out.path, KeyFileText(k), false, "rsa pubkey");
}

void ImportOptions(CLI::App& imp, KeyOptionsRsa& o) {
  imp.add_option("--pem", o.pem, "PEM file, as openssl writes it")->required();
}

void Import(const KeyOptionsRsa& o) {
  unsigned exposed = 0;
  Secret contents(ReadKeyFile(o.pem, &exposed));
  KeyText k = FromPem(std::string(contents.data(), contents.size()), "PEM file " + o.pem);
  // Whether the key is private is known only after parsing, so the warning waits until here.
  if (exposed && !k.d.empty()) WarnExposed(o.pem, exposed);
  WriteKey(o.out.path, KeyFileText(k), !k.d.empty(), "rsa import");
}

void ExportOptions(CLI::App& exp, KeyOptionsRsa& o) {
  exp.add_flag("--pem", o.pemOut, "PEM output (the only form)");
  exp.add_option("--key", o.key, "key file (text or PEM)")->required();
  exp.add_flag("--public", o.publicOnly, "export only the public key");
}

void Export(const KeyOptionsRsa& o) {
  KeyText k = ReadRsaKey(o.key);
  // A private key exported with --public is not secret and may be printed; without the flag it
  // needs -o FILE.
  const bool secret = !o.publicOnly && !k.d.empty();
  WriteKey(o.out.path, ExportPem(k, o.publicOnly, "key file " + o.key), secret, "rsa export");
}

// One row per command: `options` runs during setup, `run` only when the command is chosen and its
// line parsed.
struct KeyCommand {
  const char* name;
  const char* help;
  const char* outputHelp;
  bool outputRequired;
  void (*options)(CLI::App& command, KeyOptionsRsa& o);
  void (*run)(const KeyOptionsRsa& o);
};

// In the order --help lists them.
const KeyCommand kKeyCommands[] = {
    {"keygen", "generate a key pair into a key file (mode 0600)", "key file to write", true, KeygenOptions, Keygen},
    {"pubkey", "write the public half (n, e) of a key file", "public key file to write (default standard output)",
     false, PubkeyOptions, Pubkey},
    {"import", "read a PEM key (PKCS #8, SubjectPublicKeyInfo) into a key file",
     "key file to write (mode 0600 for a private key)", false, ImportOptions, Import},
    {"export", "write a key file as PEM: PKCS #8 private or SubjectPublicKeyInfo",
     "PEM file to write (mode 0600 for a private key)", false, ExportOptions, Export},
};

// What the key commands share: the subcommand, its options and then -o and --force, and the
// refusal to replace an existing file before any work.
void AddKeyCommand(CLI::App& family, const KeyCommand& c, KeyOptionsRsa& o) {
  CLI::App* command = family.add_subcommand(c.name, c.help);
  c.options(*command, o);
  CLI::Option* output = AddKeyOutput(command, o.out, c.outputHelp);
  if (c.outputRequired) output->required();
  // Captured by reference and called after this function returns: the table row and the options
  // must outlive parsing.
  command->callback([&c, &o] {
    RefuseExisting(o.out, std::string("rsa ") + c.name);
    c.run(o);
  });
}

}  // namespace

KeyText ReadRsaKey(const std::string& path) {
  const std::string source = "key file " + path;
  if (path.empty()) throw Failure(kUsage, "an RSA key is needed: --key FILE");
  unsigned exposed = 0;
  Secret contents(ReadKeyFile(path, &exposed));
  std::string text(contents.data(), contents.size());
  // The PEM marker counts anywhere in the text, not just at its start.
  KeyText key = text.find("-----BEGIN ") != std::string::npos ? FromPem(text, source) : ParseKeyText(text, source);
  Secret wipe(std::move(text));
  if (exposed && !key.d.empty()) WarnExposed(path, exposed);
  return key;
}

// KeyText marks a public key by an empty d, while the instance is given "0" for it.
RsaInstance LoadRsa(const KeyText& k) {
  return RsaInstance(CZelRSA::CreateInstance(k.n, k.e, k.d.empty() ? "0" : k.d, RSA_BIG_ENDIAN));
}

void AttachRsaKeyActions(CLI::App& family) {
  // Static because the callbacks use it after this function returns; one element per command keeps
  // their --key and -o values apart.
  static KeyOptionsRsa options[std::size(kKeyCommands)];
  for (std::size_t i = 0; i < std::size(kKeyCommands); ++i) AddKeyCommand(family, kKeyCommands[i], options[i]);
}

}  // namespace zeltool
