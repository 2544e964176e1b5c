/*
 * Runs a test over the cases of a JSON vector file and gathers the failures into a Report. Run
 * parses the text, checks each chosen case's fields and flags against the policy, and calls the
 * body with a TestCase only if that found nothing. TestCase turns the file's result into the
 * expectation that the body is to check. An exception while a case is built or tested fails that
 * case alone; one raised elsewhere in the walk ends it with a failure for the file.
 */
#include "Wycheproof.h"

#include <algorithm>
#include <exception>

#include "Embedded.h"
#include "FileTest.h"

namespace zel::vectors::wycheproof {
namespace {

Result ResultOf(const std::string& text) {
  if (text == "valid") return Result::kValid;
  if (text == "invalid") return Result::kInvalid;
  if (text == "acceptable") return Result::kAcceptable;
  throw VectorError("result \"" + text + "\" is none of valid, invalid, acceptable");
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Accepted without being listed in Policy::fields. The flags are still checked one by one against
// the policy and the notes.
const char* const kCommonFields[] = {"tcId", "comment", "flags", "result"};

// The expectation of a case, "acceptable" as the policy holds it.
Expect ExpectationOf(Result result, std::optional<Expect> acceptable, const std::string& where) {
  if (result == Result::kValid) return Expect::kSuccess;
  if (result == Result::kInvalid) return Expect::kRefusal;
  if (!acceptable) throw VectorError(where + ": an \"acceptable\" case, which this test has not decided on");
  return *acceptable;
}

}  // namespace

// Keeps references to `file`, `group` and `test`, so all three must outlive the object.
TestCase::TestCase(const std::string& file, const nlohmann::json& group, const nlohmann::json& test,
                   std::optional<Expect> acceptable)
    : file_(file),
      group_(group),
      test_(test),
      id_(test.at("tcId").get<int>()),
      comment_(test.value("comment", std::string())),
      result_(ResultOf(test.at("result").get<std::string>())),
      expected_(Expect::kEither),
      flags_(test.value("flags", std::vector<std::string>())) {
  // Set here rather than in the initializer list, so that Where() can use file_, id_ and comment_
  // once they are built; kEither above only holds the place.
  expected_ = ExpectationOf(result_, acceptable, Where());
}

bool TestCase::HasFlag(std::string_view flag) const {
  return std::find(flags_.begin(), flags_.end(), flag) != flags_.end();
}

std::string TestCase::Text(std::string_view field) const { return test_.at(std::string(field)).get<std::string>(); }

std::vector<unsigned char> TestCase::Bytes(std::string_view field) const {
  try {
    const std::string raw = DecodeHex(Text(field));
    return std::vector<unsigned char>(raw.begin(), raw.end());
  } catch (const VectorError& e) {
    // Adds the case and field to a decoding error. The JSON library's exception for an absent
    // field is not a VectorError and passes through unchanged.
    throw VectorError(Where() + ": " + std::string(field) + " " + e.what());
  }
}

std::string TestCase::Where() const {
  return file_ + " tcId " + std::to_string(id_) + (comment_.empty() ? "" : " (" + comment_ + ")");
}

nlohmann::json Parse(std::string_view text) { return nlohmann::json::parse(text.begin(), text.end()); }

Report Run(std::string_view text, const std::string& name, const Policy& policy,
           const std::function<bool(const TestCase&)>& body) {
  Report report;
  nlohmann::json doc;
  try {
    doc = Parse(text);
  } catch (const std::exception& e) {
    report.failures.push_back(name + ": " + e.what());
    return report;
  }
  // Without notes an empty object stands in, so each flag of a chosen case is reported as not
  // described.
  const nlohmann::json& notes = doc.contains("notes") ? doc.at("notes") : nlohmann::json::object();
  std::size_t seen = 0;
  try {
    for (const auto& group : doc.at("testGroups")) {
      // An empty std::function tests as false, so a policy without a filter runs every group.
      const bool chosen = !policy.groups || policy.groups(group);
      for (const auto& test : group.at("tests")) {
        // Counted before the group filter applies, because numberOfTests is compared with the
        // tests of all groups, not just the chosen ones.
        ++seen;
        if (!chosen) {
          ++report.skipped;
          continue;
        }
        ++report.cases;
        // Built from the JSON itself, since the TestCase constructor may throw and the failure
        // still needs a place; -1 shows that tcId is missing.
        const std::string where = name + " tcId " + std::to_string(test.value("tcId", -1));
        std::vector<std::string> problems;
        for (const auto& item : test.items()) {
          const bool common = std::find(std::begin(kCommonFields), std::end(kCommonFields), item.key()) !=
                              std::end(kCommonFields);
          if (!common && !Contains(policy.fields, item.key())) problems.push_back("unread field " + item.key());
        }
        for (const auto& flag : test.value("flags", std::vector<std::string>())) {
          if (!Contains(policy.flags, flag)) problems.push_back("flag " + flag + " unknown to this test");
          if (!notes.contains(flag)) problems.push_back("flag " + flag + " not described in the file's notes");
        }
        bool passed = false;
        try {
          // Built even when problems were found, so that an unknown result or an undecided
          // "acceptable" is reported along with them.
          const TestCase c(name, group, test, policy.acceptable);
          passed = problems.empty() && body(c);
        } catch (const std::exception& e) {
          problems.push_back(e.what());
        }
        for (const auto& p : problems) report.failures.push_back(where + ": " + p);
        // The bare "failed" appears only when no more specific problem was recorded. A case with
        // two problems adds two lines instead.
        if (problems.empty() && !passed) report.failures.push_back(where + ": failed");
      }
    }
  } catch (const std::exception& e) {
    report.failures.push_back(name + ": " + e.what());
  }
  // If an exception cut the walk short, `seen` is the count up to that point, so this line may
  // follow the exception's own.
  if (doc.contains("numberOfTests") && doc.at("numberOfTests") != seen) {
    report.failures.push_back(name + ": " + std::to_string(seen) + " tests, numberOfTests says " +
                              doc.at("numberOfTests").dump());
  }
  // Unlike the Run in Runner.cpp, skipped cases are not in report.cases: a filter that turns down
  // all of 3 tests leaves skipped = 3 and cases = 0, and the file fails.
  if (report.cases == 0) report.failures.push_back(name + ": no case");
  return report;
}

Report RunEmbedded(std::string_view name, const Policy& policy, const std::function<bool(const TestCase&)>& body) {
  // Each TestCase refers to this string for its messages, so it has to live until Run returns.
  const std::string file(name);
  if (!IsEmbedded(name)) {
    Report report;
    report.failures.push_back(file + ": not among the embedded vector files");
    return report;
  }
  return Run(Embedded(name), file, policy, body);
}

}  // namespace zel::vectors::wycheproof
