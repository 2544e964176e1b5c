// The flow shared by every encrypt and decrypt action: input, --in/--out forms, the filler
// count on standard error or in JSON, and the JSON round trip (--json, --json-in).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Io.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace zeltool {

// Options of one encrypt or decrypt action.
struct CipherIo {
  std::string input = "-";
  std::string output = "-";
  std::string inFormat = "raw";
  std::string outFormat = "raw";
  bool json = false;    // encrypt: one JSON object instead of the output
  bool jsonIn = false;  // decrypt: the input is such a JSON object
  unsigned int filler = 0;
};

void AddCipherIo(CLI::App* command, CipherIo& io, bool encrypting);

// A family option that the JSON object records (mode, padding, variant, scheme). On
// decrypt --json-in the object's value is taken unless the option was given differently.
struct Param {
  std::string name;
  std::string* value;
  CLI::Option* option;
  std::vector<std::string> allowed;
};

// What one library call produced: the buffer (owned), its length and the filler count.
struct CipherResult {
  std::unique_ptr<char[]> bytes;
  unsigned int length = 0;
  unsigned int filler = 0;
};

using EncryptFn = std::function<CipherResult(const char* data, unsigned int length)>;
using DecryptFn = std::function<CipherResult(const char* data, unsigned int length, unsigned int filler)>;

void RunEncrypt(const std::string& command, const std::string& family, const CipherIo& io,
                const std::vector<Param>& params, const EncryptFn& encrypt);
// Runs `decrypt` once --json-in has settled the params.
void RunDecrypt(const std::string& command, const std::string& family, const CipherIo& io,
                const std::vector<Param>& params, const DecryptFn& decrypt);

}  // namespace zeltool
