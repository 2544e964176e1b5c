// Runs a test over every case of one vector file: a case fails when the test reports a
// failure, throws, or leaves one of its attributes unread (so that no value in a file is
// silently ignored), and the file fails when it is malformed or holds no case at all.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "FileTest.h"

namespace zel::vectors {

struct Report {
  std::size_t cases = 0;
  std::size_t skipped = 0;
  std::vector<std::string> failures;  // one line each, "file:line: what"

  bool Passed() const { return failures.empty(); }
};

// `body` returns false for a failed case; it may call Case::Skip() for a case it is not
// meant to check.
Report Run(std::string_view text, const std::string& name, const std::function<bool(Case&)>& body);

// The same over the embedded file `name` (Embedded.h); a file that is not embedded fails.
Report RunEmbedded(std::string_view name, const std::function<bool(Case&)>& body);

}  // namespace zel::vectors
