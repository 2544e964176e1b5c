// Symmetric keys: from --key-file (raw bytes or hex text) or --key-env (hex), never from
// the command line itself; without either the library's default key is used, with a notice.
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
};

void AddKeyOptions(CLI::App* command, KeyOptions& options);

// Key bytes that are overwritten with zeros when released.
class Secret {
 public:
  explicit Secret(std::string bytes) : bytes_(std::move(bytes)) {}
  ~Secret();
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  const char* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

// Reads a small file whole (a key file); throws Failure(kBadKey) naming it on any problem.
std::string ReadKeyFile(const std::string& path);

// Key file contents: hex text when, less leading and trailing blanks and line breaks, it
// is made of hex digits only; otherwise the raw bytes exactly as stored.
std::unique_ptr<Secret> KeyFromFileContents(const std::string& contents, const std::string& source);

// The key for `family` of exactly `size` bytes, or null when none was given: the caller
// then uses the library's keyless overload (the deployment's default key), and a notice
// says so on standard error. A key of another size is an error, never cut or padded.
std::unique_ptr<Secret> LoadKey(const KeyOptions& options, std::size_t size, const std::string& family);

}  // namespace zeltool
