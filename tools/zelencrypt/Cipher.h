// The flow shared by every encrypt and decrypt action: the input read in pieces, one
// library call per piece or one library stream over them all, the --in/--out forms, the
// filler count on standard error or in JSON, and the JSON round trip (--json, --json-in).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Stream.h"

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
  CLI::Option* fillerOption = nullptr;  // decrypt: whether --filler was given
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

// What one library call produced: the buffer (owned), its length and, encrypting, the
// filler count; decrypting with a scheme that records its filler, the bytes it removed.
struct CipherResult {
  std::unique_ptr<char[]> bytes;
  unsigned int length = 0;
  unsigned int filler = 0;
};

// How the family's filler count is known on decryption. Encryption prints the count on
// standard error ("filler: N") only under kRequired, where decryption will ask for it.
enum class FillerRule {
  kRecorded,  // the padding records it: the exact operations; a --filler is only checked
  kNone,      // the scheme adds nothing: it is 0
  kRequired,  // nobody but the encrypting side knows it: --filler or --json-in
};

// One message through a library stream object, piece by piece into the caller's buffer:
// Update writes at most `length` + 16 bytes, Final at most 32. A result other than
// RESULT_OK is thrown as ThrowCipherResult words it.
class CipherStream {
 public:
  virtual ~CipherStream() = default;
  virtual std::size_t Update(const char* data, std::size_t length, char* out, std::size_t capacity) = 0;
  // The message's last bytes; `filler` gets the count added (encrypting) or removed.
  virtual std::size_t Final(char* out, std::size_t capacity, std::size_t& filler) = 0;
};

// How one action is cut into library calls. `last` marks the final call, the only one that
// pads (encrypting) or takes the filler count (decrypting). A plan with `stream` hands every
// piece to one stream object instead, and `encrypt` and `decrypt` are not used.
struct CipherPlan {
  std::size_t piece = kPieceSize;           // bytes per call, a multiple of the block
  std::size_t block = 0;                    // decrypting: the ciphertext must be whole blocks of this size (0: any)
  std::size_t maxFiller = 0;                // kRequired: the largest filler count taken
  FillerRule rule = FillerRule::kRequired;  // the same in the encrypt and the decrypt plan
  std::string why;                          // kRequired: why the filler cannot be found out
  std::function<CipherResult(char* data, unsigned int length, bool last)> encrypt;
  // Encrypting an empty input: the ciphertext, or a Failure saying there is none.
  std::function<CipherResult()> empty;
  std::function<CipherResult(char* data, unsigned int length, bool last, unsigned int filler)> decrypt;
  // Made at the first piece of a non-empty input; `filler` is the count a decryption under
  // kRequired leaves off (0 otherwise: a recorded padding is checked after Final).
  std::function<std::unique_ptr<CipherStream>(std::size_t filler)> stream;
};

void RunEncrypt(const std::string& command, const std::string& family, const CipherIo& io,
                const std::vector<Param>& params, const CipherPlan& plan);
// Settles the params from --json-in first, then calls `plan` for the plan they give.
void RunDecrypt(const std::string& command, const std::string& family, const CipherIo& io,
                const std::vector<Param>& params, const std::function<CipherPlan()>& plan);

// Failure for an empty input in a scheme that has no ciphertext for it.
[[noreturn]] void ThrowNoEmptyCiphertext(const std::string& command, const std::string& scheme);

// The output of one library call that returned `rc`: `out` is owned from here on, and a
// result other than RESULT_OK is thrown as ThrowCipherResult words it.
CipherResult CallResult(const std::string& command, int rc, char* out, bool decrypting);

// The plan of a cipher of independent blocks whose last one is completed with zeros that
// nobody records (`why` says so): streamed in pieces, as any cut at a multiple of `block`
// gives the output of one call; an empty input has no ciphertext in `cipher`. The caller
// adds encrypt and decrypt.
CipherPlan ZeroFilledBlocks(std::size_t block, const std::string& why, const std::string& command,
                            const std::string& cipher);

}  // namespace zeltool
