// The self-test's shared structure: each family supplies its known answers as checks over
// tables of vectors; one tail runs them all, prints a line per family and sets the exit
// code. Where the vectors come from is the families' business only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zeltool {

struct Family;

// The known answers of one family, as `zelencrypt selftest` runs them: the checks in
// order up to the first that fails, whose words are reported; `summary` when all pass.
class KnownAnswers {
 public:
  // A check returns "" when it passes, else what failed.
  using Check = std::function<std::string()>;
  explicit KnownAnswers(std::string summary) : summary_(std::move(summary)) {}

  KnownAnswers& Add(Check check) {
    checks_.push_back(std::move(check));
    return *this;
  }
  // One check per vector, each run through `run(vector)`.
  template <typename Vectors, typename Run>
  KnownAnswers& Each(const Vectors& vectors, Run run) {
    for (const auto& v : vectors) Add([v, run] { return run(v); });
    return *this;
  }
  // True when every check passes; `detail` is the summary, or the failure's words.
  bool Run(std::string& detail) const;

 private:
  std::string summary_;
  std::vector<Check> checks_;
};

// A known answer of a block cipher: key, plaintext and ciphertext in hex; `name` says
// which vector (or, for a family of variants, which variant) it is.
struct BlockVector {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};

// Runs every family's known answers, one line each; kOk when all pass, else kMismatch.
int RunSelfTest(const std::vector<Family>& families);

}  // namespace zeltool
