#include "SelfTest.h"

#include <cstdio>
#include <exception>

#include "Family.h"
#include "Tool.h"

namespace zeltool {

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
      detail = e.what();
    }
    all = all && pass;
    std::printf("%-8s %s  %s\n", family.name.c_str(), pass ? "pass" : "FAIL", detail.c_str());
  }
  return all ? kOk : kMismatch;
}

}  // namespace zeltool
