/*
 * Turns cases of the embedded vector files into known answers and runs them. The helpers cut cases
 * into byte strings for the checks that a family gathers in a KnownAnswers. RunSelfTest then asks
 * one family after another for its answers, runs them and prints the outcome, going on to the next
 * family after a failure.
 */
#include "SelfTest.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "Embedded.h"
#include "Family.h"
#include "Tool.h"

namespace zeltool {

std::vector<Case> VectorCases(std::string_view file) {
  return zel::vectors::ReadCases(zel::vectors::RequireEmbedded(file), std::string(file));
}

std::vector<Case> VectorCases(std::string_view file, const std::vector<unsigned>& counts) {
  const std::vector<Case> all = VectorCases(file);
  std::vector<Case> chosen;
  for (unsigned count : counts) {
    const std::string number = std::to_string(count);
    // COUNT is compared as decimal text without leading zeros; of several cases with the same
    // COUNT the first is taken.
    const auto it = std::find_if(all.begin(), all.end(), [&](const Case& c) { return c.Peek("COUNT") == number; });
    if (it == all.end()) throw zel::vectors::VectorError(std::string(file) + ": no case COUNT " + number);
    chosen.push_back(*it);
  }
  return chosen;
}

std::string BytesOf(Case& c, std::string_view key) {
  const auto bytes = c.GetBytes<char>(key);
  return std::string(bytes.begin(), bytes.end());
}

BlockVector BlockVectorOf(Case& c, std::string name) {
  return {std::move(name), BytesOf(c, "KEY"), BytesOf(c, "PLAINTEXT"), BytesOf(c, "CIPHERTEXT")};
}

bool KnownAnswers::Run(std::string& detail) const {
  for (const Check& check : checks_) {
    detail = check();
    if (!detail.empty()) return false;
  }
  detail = summary_;
  return true;
}

int RunSelfTest(const std::vector<Family>& families) {
  bool all = true;
  for (const Family& family : families) {
    std::string detail;
    bool pass = false;
    try {
      pass = family.knownAnswers().Run(detail);
    } catch (const std::exception& e) {
      // Catches what building the answers or a check throws: pass is still false, and the
      // exception's words become the detail.
      detail = e.what();
    }
    all = all && pass;
    std::printf("%-8s %s  %s\n", family.name.c_str(), pass ? "pass" : "FAIL", detail.c_str());
  }
  return all ? kOk : kMismatch;
}

}  // namespace zeltool
