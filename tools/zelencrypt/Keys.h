// Symmetric keys: from --key-file (raw bytes or hex text; "-" for standard input),
// --key-fd (an inherited descriptor) or --key-env (hex), never from the command line
// itself. The deployment's default key is used only when --default-key asks for it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace CLI {
class App;
}

namespace zeltool {

struct KeyOptions {
  std::string file;
  std::string env;
  int fd = -1;
  bool useDefault = false;
};

void AddKeyOptions(CLI::App* command, KeyOptions& options);

// Checks, before anything is read, that the command has a key source (Failure(kBadKey)
// naming every option otherwise) and that key and data do not both come from standard
// input (`input` is the data's FILE; Failure(kUsage)).
void CheckKeySources(const KeyOptions& options, const std::string& input, const std::string& command);

// Key bytes that are overwritten with zeros when released.
class Secret {
 public:
  explicit Secret(std::string bytes) : bytes_(std::move(bytes)) {}
  ~Secret();
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  const char* data() const { return bytes_.data(); }
  char* data() { return bytes_.data(); }  // for bytes made in place (a new key)
  std::size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

// Reads a small file whole (a key file); throws Failure(kBadKey) naming it on any problem.
// `exposedMode`, when given, receives the file's permission bits if its group or others
// may access it (0 otherwise), for WarnExposed once the caller knows the key is private.
std::string ReadKeyFile(const std::string& path, unsigned* exposedMode = nullptr);

// The warning ssh and age give for a private key others may read; the key is still used.
void WarnExposed(const std::string& path, unsigned mode);

// Key file contents: hex text when, less leading and trailing blanks and line breaks, it
// is made of hex digits only; otherwise the raw bytes exactly as stored.
std::unique_ptr<Secret> KeyFromFileContents(const std::string& contents, const std::string& source);

// The key for `family` of exactly `size` bytes, or null for --default-key: the caller then
// uses the library's keyless overload (the deployment's default key). A key of another
// size is an error, never cut or padded.
std::unique_ptr<Secret> LoadKey(const KeyOptions& options, std::size_t size, const std::string& family);

}  // namespace zeltool
