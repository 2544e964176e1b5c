// The self-test's shared structure: each family supplies its known answers as checks over
// the cases of the vector files that the test suite reads too (tests/data, compiled into the
// tool by support/vectors, so the installed tool needs no source tree); one tail runs them
// all, prints a line per family and sets the exit code.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "FileTest.h"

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

using zel::vectors::Case;

// Every case of the embedded vector file `file` ("aes/fips197.rsp"), in file order.
// VectorError when the file is not embedded or malformed.
std::vector<Case> VectorCases(std::string_view file);
// The cases of `file` whose COUNT is each of `counts`, in that order; VectorError when one
// is missing.
std::vector<Case> VectorCases(std::string_view file, const std::vector<unsigned>& counts);
// The bytes of a hexadecimal attribute.
std::string BytesOf(Case& c, std::string_view key);

// A known answer of a block cipher: key, plaintext and ciphertext as bytes; `name` says
// which vector (or, for a family of variants, which variant) it is.
struct BlockVector {
  std::string name;
  std::string key;
  std::string plain;
  std::string cipher;
};

// A case of KEY, PLAINTEXT and CIPHERTEXT (the AES files).
BlockVector BlockVectorOf(Case& c, std::string name);

// Runs every family's known answers, one line each; kOk when all pass, else kMismatch.
int RunSelfTest(const std::vector<Family>& families);

}  // namespace zeltool
