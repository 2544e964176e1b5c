#include "Keys.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include <CLI/CLI.hpp>

#include "Stream.h"
#include "Tool.h"

namespace zeltool {
namespace {

constexpr std::size_t kMaxKeyFile = 1 << 16;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool AllHex(const std::string& s) {
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return !s.empty();
}

}  // namespace

Secret::~Secret() {
  volatile char* p = bytes_.data();
  for (std::size_t i = 0; i < bytes_.size(); ++i) p[i] = 0;
}

void AddKeyOptions(CLI::App* command, KeyOptions& options) {
  auto* file = command->add_option("--key-file", options.file,
                                   "key file: raw key bytes, or the key as hex text (detected by content)");
  auto* env = command->add_option("--key-env", options.env, "name of an environment variable holding the key in hex");
  file->excludes(env);
}

std::string ReadKeyFile(const std::string& path) {
  std::string contents, reason;
  switch (ReadSmallFile(path, kMaxKeyFile, contents, reason)) {
    case SmallFile::kOk: break;
    case SmallFile::kCannotOpen:
    case SmallFile::kCannotRead: throw Failure(kBadKey, "key file " + path + ": " + reason);
    case SmallFile::kNotAFile: throw Failure(kBadKey, "key file " + path + ": not a readable file");
    case SmallFile::kTooLarge:
      Secret wipe(std::move(contents));
      throw Failure(kBadKey, "key file " + path + ": too large for a key file");
  }
  return contents;
}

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
  if (!options.file.empty()) {
    source = "key file " + options.file;
    Secret contents(ReadKeyFile(options.file));
    key = KeyFromFileContents(std::string(contents.data(), contents.size()), source);
  } else if (!options.env.empty()) {
    source = "key variable " + options.env;
    const char* value = std::getenv(options.env.c_str());
    if (!value) throw Failure(kBadKey, source + ": not set");
    std::string bytes;
    if (!FromHex(value, std::strlen(value), bytes)) throw Failure(kBadKey, source + ": not hex");
    key = std::make_unique<Secret>(std::move(bytes));
  } else {
    Notice("no --key-file or --key-env given: using the deployment's default " + family + " key");
    return nullptr;
  }
  if (key->size() != size)
    throw Failure(kBadKey, source + ": " + std::to_string(key->size()) + "-byte key, " + family + " needs " +
                               std::to_string(size) + " bytes");
  return key;
}

}  // namespace zeltool
