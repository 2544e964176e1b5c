// GoogleTest over the embedded vector files (support/vectors): a loop over one file's cases
// inside a test, or one parameterised test per case. Either way a case that leaves an
// attribute unread fails, and so does a file that is malformed or holds no case.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Embedded.h"
#include "FileTest.h"
#include "Runner.h"

namespace zeltest {

using zel::vectors::Case;

inline int FailedParts() {
  const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i) failed += result->GetTestPartResult(i).failed() ? 1 : 0;
  return failed;
}

inline void ReportFailures(const zel::vectors::Report& report) {
  for (const std::string& failure : report.failures) ADD_FAILURE() << failure;
}

// `body` as a runner's test: under a trace of the case, failed if it added a failure.
template <typename C, typename Body>
auto Traced(const Body& body) {
  return [&body](C& c) {
    SCOPED_TRACE(c.Where());
    const int before = FailedParts();
    body(c);
    return FailedParts() == before;
  };
}

// Runs `body` on every case of the embedded file `name`.
inline void ForEachVector(std::string_view name, const std::function<void(Case&)>& body) {
  ReportFailures(zel::vectors::RunEmbedded(name, Traced<Case>(body)));
}

// One case of a file as a test parameter; `error` says why a file gave no case.
struct VectorParam {
  Case vector;
  std::string error;
};

inline void PrintTo(const VectorParam& p, std::ostream* os) { *os << (p.error.empty() ? p.vector.Where() : p.error); }

// Every case of the embedded file `name` that `keep` accepts (all without it), or one
// parameter that fails with the reason.
inline std::vector<VectorParam> VectorParams(std::string_view name,
                                             const std::function<bool(const Case&)>& keep = nullptr) {
  const std::string file(name);
  try {
    std::vector<VectorParam> params;
    for (Case& c : zel::vectors::ReadCases(zel::vectors::RequireEmbedded(name), file)) {
      if (!keep || keep(c)) params.push_back({c, ""});
    }
    if (params.empty()) params.push_back({Case(), file + ": no case"});
    return params;
  } catch (const zel::vectors::VectorError& e) {
    return {{Case(), e.what()}};
  }
}

inline auto VectorCases(std::string_view name, const std::function<bool(const Case&)>& keep = nullptr) {
  return ::testing::ValuesIn(VectorParams(name, keep));
}

// Letters and digits of `text` only, as a test name allows.
inline std::string NamePart(const std::string& text) {
  std::string out;
  for (char c : text)
    if (std::isalnum(static_cast<unsigned char>(c))) out += c;
  return out;
}

// The instructions in force and the COUNT, e.g. "ENCRYPT_Count3", or the case's line.
inline std::string VectorName(const ::testing::TestParamInfo<VectorParam>& info) {
  const Case& c = info.param.vector;
  if (!info.param.error.empty()) return "Unreadable";
  std::string name;
  for (const auto& [key, value] : c.Instructions()) name += NamePart(key) + NamePart(value) + "_";
  return name + (c.Has("COUNT") ? "Count" + NamePart(c.Peek("COUNT")) : "Line" + std::to_string(c.Line()));
}

// The fixture of a test per case: Vector() is the case, and what the test leaves unread
// fails it. A subclass with its own SetUp() calls VectorTest::SetUp() first.
class VectorTest : public ::testing::TestWithParam<VectorParam> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GetParam().error.empty()) << GetParam().error;
    vector_ = GetParam().vector;
  }
  void TearDown() override {
    if (IsSkipped() || HasFailure() || vector_.Skipped()) return;
    for (const std::string& key : vector_.Unread()) ADD_FAILURE() << vector_.Where() << ": " << key << " was not read";
  }
  Case& Vector() { return vector_; }

 private:
  Case vector_;
};

}  // namespace zeltest
