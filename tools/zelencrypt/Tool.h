// What every part of the zelencrypt tool shares: exit codes, the one-line failure and the
// translation of library result codes into words.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace zeltool {

// Exit codes, one per cause; documented in --help, docs/tool.md and zelencrypt(1).
enum Exit : int {
  kOk = 0,
  kMismatch = 1,  // a checksum did not match (--check), or a self-test failed
  kUsage = 2,     // bad command line, or output refused (binary to a terminal)
  kIo = 3,        // a file could not be read or written, or input not in its declared form
  kBadKey = 4,    // key missing, unreadable, malformed, of the wrong or an unsupported size
  kRefused = 5,   // the library refused the operation (result code, failed decryption,
                  // an input too large for one library call)
};

// A failure reported in one line on standard error; the tool then exits with `exitCode`.
class Failure : public std::runtime_error {
 public:
  Failure(int exitCode, const std::string& message) : std::runtime_error(message), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

// The name of a library result code, e.g. "RESULT_NOT_BLOCK_ALIGNED".
std::string ResultName(int rc);

// Failure for a result code of a cipher operation, with the code in words.
[[noreturn]] void ThrowCipherResult(const std::string& command, int rc, bool decrypting);

// Prints "zelencrypt: <message>" on standard error.
void Notice(const std::string& message);

// Whether the build carries the dev preset's deployment settings, whose keys are public
// test keys. The build compares the values; the tool learns only the answer.
bool DevelopmentSettings();

// The candidate a mistyped `word` most likely meant, or "" when none is close: the fewest
// edits (a swap of two neighbours counts as one, case is ignored, leading dashes are not
// compared), at most half the word's length (none for a one-letter word, whose case alone
// is corrected); a candidate that starts with the word counts as close. The first of
// equally close candidates wins.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace zeltool
