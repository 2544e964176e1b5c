/*
 * Turns the key options of a command line into key bytes of the size a cipher needs. AddKeyOptions
 * binds the options, CheckKeySources refuses a bad choice before any input is read, and LoadKey
 * then reads the one source. Contents of files and descriptors pass through CheckedRead, which
 * turns read failures into exceptions, and KeyFromFileContents, which decides between hex and raw;
 * an environment value goes straight to hex decoding. LoadKey holds what it reads in Secret
 * objects, whose destructors run on a return and on a throw alike.
 */
#include "Keys.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <CLI/CLI.hpp>

#include "Stream.h"
#include "Tool.h"

namespace zeltool {
namespace {

constexpr std::size_t kMaxKeyFile = 1 << 16;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Narrows the half-open range [b, e) from both ends: " ab\n" gives b = 1, e = 3 and "ab"; text of
// blanks alone ends with b == e and gives "".
std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// False for empty text, so a blank file counts as raw bytes. The cast matters because isxdigit is
// undefined for negative char values.
bool AllHex(const std::string& s) {
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return !s.empty();
}

}  // namespace

Secret::~Secret() { Wipe(bytes_.data(), bytes_.size()); }

void AddKeyOptions(CLI::App* command, KeyOptions& options) {
  auto* file = command->add_option("--key-file", options.file,
                                   "key file: raw key bytes, or the key as hex text (detected by content); "
                                   "- reads it from standard input");
  // The range keeps negative numbers out, so -1 can go on meaning that no descriptor was given.
  auto* fd = command->add_option("--key-fd", options.fd, "read the key, as a key file holds it, from descriptor N")
                 ->check(CLI::Range(0, INT_MAX));
  auto* env = command->add_option("--key-env", options.env, "name of an environment variable holding the key in hex");
  auto* useDefault = command->add_flag("--default-key", options.useDefault,
                                       "use the deployment's default key (the library's keyless operations)");
  // CLI11 applies an exclusion in both directions, so each of the six pairs is named once.
  file->excludes(env)->excludes(fd)->excludes(useDefault);
  env->excludes(fd)->excludes(useDefault);
  fd->excludes(useDefault);
}

void CheckKeySources(const KeyOptions& options, const std::string& input, const std::string& command) {
  if (!options.useDefault && options.file.empty() && options.env.empty() && options.fd < 0)
    throw Failure(kBadKey, command +
                               ": no key given: use --key-file FILE, --key-env NAME or --key-fd N, "
                               "or --default-key for the deployment's default key");
  // Descriptor 0 is standard input under another name, so it conflicts with the data just as "-"
  // does; an empty `input` also means standard input.
  const bool keyFromStdin = options.file == "-" || options.fd == 0;
  if (keyFromStdin && (input.empty() || input == "-"))
    throw Failure(kUsage, command + ": " + (options.file == "-" ? "--key-file -" : "--key-fd 0") +
                              " reads the key from standard input: give the data as a FILE argument");
}

namespace {

std::string CheckedRead(SmallFile result, std::string& contents, const std::string& reason, const std::string& source) {
  switch (result) {
    case SmallFile::kOk:
      break;
    case SmallFile::kCannotOpen:
    case SmallFile::kCannotRead:
      throw Failure(kBadKey, source + ": " + reason);
    case SmallFile::kNotAFile:
      throw Failure(kBadKey, source + ": not a readable file");
    case SmallFile::kTooLarge: {
      // Takes over whatever was read, so that it is overwritten as the exception leaves this
      // scope.
      Secret wipe(std::move(contents));
      throw Failure(kBadKey, source + ": too large for a key file");
    }
  }
  return std::move(contents);
}

std::string ReadKeyDescriptor(int fd, const std::string& source) {
  std::string contents, reason;
  // `contents` and `reason` are passed on by reference, so CheckedRead sees what the reader stored
  // whatever order the arguments are evaluated in.
  return CheckedRead(ReadSmallDescriptor(fd, kMaxKeyFile, contents, reason), contents, reason, source);
}

}  // namespace

std::string ReadKeyFile(const std::string& path, unsigned* exposedMode) {
  std::string contents, reason;
  return CheckedRead(ReadSmallFile(path, kMaxKeyFile, contents, reason, exposedMode), contents, reason,
                     "key file " + path);
}

void WarnExposed(const std::string& path, unsigned mode) {
  // The mask leaves at most four octal digits, which fit with the terminator: mode 0644 prints as
  // "0644".
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", mode & 07777u);
  Notice("WARNING: key file " + path + " is readable by others (mode " + octal + "); chmod 600 " + path);
}

// "00ff\n" becomes two bytes, while "abc" is an error and does not fall back to raw bytes. The raw
// branch uses the untrimmed `contents`, so a trailing line break counts towards the key's size.
std::unique_ptr<Secret> KeyFromFileContents(const std::string& contents, const std::string& source) {
  Secret trimmed(Trimmed(contents));
  std::string text(trimmed.data(), trimmed.size());
  if (AllHex(text)) {
    std::string bytes;
    bool ok = FromHex(text.data(), text.size(), bytes);
    Secret wipeText(std::move(text));
    if (!ok) throw Failure(kBadKey, source + ": odd number of hex digits");
    return std::make_unique<Secret>(std::move(bytes));
  }
  Secret wipeText(std::move(text));
  return std::make_unique<Secret>(contents);
}

std::unique_ptr<Secret> LoadKey(const KeyOptions& options, std::size_t size, const std::string& family) {
  std::unique_ptr<Secret> key;
  std::string source;
  if (options.useDefault) {
    // Null is returned before the size check below, as there are no bytes here to measure.
    if (DevelopmentSettings())
      Notice("--default-key: the default " + family +
             " key of this development build is a public test key; "
             "never use it for real data");
    return nullptr;
  }
  if (options.file == "-" || options.fd >= 0) {
    source = options.file == "-" ? "key from standard input" : "key descriptor " + std::to_string(options.fd);
    Secret contents(ReadKeyDescriptor(options.file == "-" ? 0 : options.fd, source));
    key = KeyFromFileContents(std::string(contents.data(), contents.size()), source);
  } else if (!options.file.empty()) {
    source = "key file " + options.file;
    unsigned exposed = 0;
    Secret contents(ReadKeyFile(options.file, &exposed));
    if (exposed) WarnExposed(options.file, exposed);
    key = KeyFromFileContents(std::string(contents.data(), contents.size()), source);
  } else if (!options.env.empty()) {
    source = "key variable " + options.env;
    const char* value = std::getenv(options.env.c_str());
    if (!value) throw Failure(kBadKey, source + ": not set");
    std::string bytes;
    if (!FromHex(value, std::strlen(value), bytes)) throw Failure(kBadKey, source + ": not hex");
    key = std::make_unique<Secret>(std::move(bytes));
  } else {
    throw Failure(kBadKey, "no " + family +
                               " key given: use --key-file FILE, --key-env NAME or --key-fd N, "
                               "or --default-key for the deployment's default key");
  }
  // Measured after decoding, so a 32-byte key takes 64 hex digits but 32 raw bytes.
  if (key->size() != size)
    throw Failure(kBadKey, source + ": " + std::to_string(key->size()) + "-byte key, " + family + " needs " +
                               std::to_string(size) + " bytes");
  return key;
}

}  // namespace zeltool
