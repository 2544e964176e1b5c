// The vector reader and its runners (support/vectors) on small texts: what a case holds,
// which instructions are in force, and what fails a case or a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Embedded.h"
#include "FileTest.h"
#include "Runner.h"
#include "Wycheproof.h"

namespace zeltest {
namespace {

using zel::vectors::Case;
using zel::vectors::FileTest;
using zel::vectors::VectorError;

// Pins down the rules of the line-based vector reader, the runners over it and the Wycheproof JSON
// runner, mostly on texts built in place. FileTest steps through a text with Next(), and ReadCases
// collects its cases or throws. The runners call a body for each case and gather what went wrong
// in a report instead of throwing. A test that relies on vector files can therefore trust that
// unread attributes, malformed lines and empty files do not pass silently.
TEST(FileTest, ReadsCasesWithTheInstructionsInForce) {
  const std::string text =
      "# comment\r\n"
      "[ENCRYPT]\n"
      "[L = 16]\n"
      "\n"
      "COUNT = 0\n"
      "KEY = 00ff\n"
      "# a comment inside a case does not end it\n"
      "PLAIN =\n"
      "\n\n"
      "COUNT = 1\n"
      "KEY = 0A0b\n"
      "\n"
      "[DECRYPT]\n"
      "COUNT = 2\n"
      "TEXT = a = b\n";
  FileTest t(text, "t.rsp");
  ASSERT_TRUE(t.Next());
  EXPECT_EQ(5u, t.Line());
  EXPECT_TRUE(t.HasInstruction("ENCRYPT"));
  EXPECT_EQ("", t.Instruction("ENCRYPT"));
  EXPECT_EQ("16", t.Instruction("L"));
  EXPECT_EQ((std::vector<unsigned char>{0x00, 0xff}), t.GetBytes("KEY"));
  EXPECT_TRUE(t.Has("PLAIN"));
  EXPECT_TRUE(t.GetBytes("PLAIN").empty());
  EXPECT_TRUE(t.Current().Unread().empty()) << "COUNT is read by naming the case";

  ASSERT_TRUE(t.Next());
  EXPECT_EQ("16", t.Instruction("L")) << "instructions hold until the next block";
  EXPECT_EQ((std::vector<unsigned char>{0x0a, 0x0b}), t.GetBytes("KEY"));

  ASSERT_TRUE(t.Next());
  EXPECT_TRUE(t.HasInstruction("DECRYPT"));
  EXPECT_FALSE(t.HasInstruction("ENCRYPT")) << "a block after a case replaces the last one";
  EXPECT_FALSE(t.HasInstruction("L"));
  EXPECT_EQ("a = b", t.Get("TEXT")) << "the value runs from the first =";
  EXPECT_FALSE(t.Next());
  EXPECT_EQ("", t.Error());
  EXPECT_EQ(3u, t.CasesRead());
}

TEST(FileTest, RefusesMalformedLines) {
  // Each text breaks one rule of the format; the name only labels the trace.
  // InstructionInsideACase lacks the blank line that would end the case before the bracket.
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"NoEquals", "KEY 00\n"},
      {"InstructionInsideACase", "KEY = 00\n[ENCRYPT]\n"},
      {"UnclosedInstruction", "[ENCRYPT\n\nKEY = 00\n"},
      {"KeyTwiceInOneCase", "KEY = 00\nKEY = 01\n"},
      {"EmptyKey", " = 00\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileTest t(c.text, "t");
    // Cases read before the bad line do not matter here. Next() returns false both at the end and
    // on an error, so only Error() tells the two apart.
    while (t.Next()) {
    }
    EXPECT_NE("", t.Error());
    EXPECT_THROW(zel::vectors::ReadCases(c.text, "t"), VectorError);
  }
}

TEST(FileTest, GettersRefuseWhatIsNotThere) {
  // With no blank line between them the four lines form one case. Bad values are accepted while
  // reading and refused only by the getter that converts them.
  std::vector<Case> cases = zel::vectors::ReadCases("ODD = 123\nBAD = zz\nN = 12x\nOK = 7\n", "t");
  ASSERT_EQ(1u, cases.size());
  Case& c = cases[0];
  EXPECT_THROW(c.GetBytes("ODD"), VectorError);
  EXPECT_THROW(c.GetBytes("BAD"), VectorError);
  // A number must fill the whole value: 12x is refused, not cut to 12.
  EXPECT_THROW(c.GetNumber("N"), VectorError);
  EXPECT_THROW(c.Get("MISSING"), VectorError);
  EXPECT_THROW(c.Instruction("MISSING"), VectorError);
  EXPECT_EQ(7u, c.GetNumber("OK"));
  // Peek gives an empty text where Get throws, so it cannot tell a missing key from an empty
  // value.
  EXPECT_EQ("", c.Peek("MISSING"));
}

TEST(Runner, FailsWhatATestLeavesUnreadAndAFileWithoutCases) {
  const std::string text = "A = 01\nB = 02\n\nA = 03\nB = 04\n\nA = 05\n";
  int calls = 0;
  const auto report = zel::vectors::Run(text, "t", [&](Case& c) {
    ++calls;
    c.Get("A");
    if (c.Peek("A") == "05") c.Skip();
    return true;
  });
  EXPECT_EQ(3, calls);
  // The skipped case still counts as a case.
  EXPECT_EQ(3u, report.cases);
  EXPECT_EQ(1u, report.skipped);
  // The body returned true for both, so leaving B unread is enough to fail them.
  EXPECT_EQ((std::vector<std::string>{"t:1: B was not read", "t:4: B was not read"}), report.failures);

  // The first case is skipped and returns true, the second throws, and the third is skipped and
  // returns false; only the throw becomes a failure, with the file and line put before its
  // message.
  const auto failed = zel::vectors::Run(text, "t", [](Case& c) {
    if (c.Peek("A") == "03") throw VectorError("thrown");
    c.Skip();
    return c.Peek("A") != "05";
  });
  EXPECT_EQ((std::vector<std::string>{"t:4: thrown"}), failed.failures) << "a skipped case does not fail";

  for (const char* empty : {"", "# only comments\n\n", "[ENCRYPT]\n\n"}) {
    const auto none = zel::vectors::Run(empty, "t", [](Case&) { return true; });
    EXPECT_EQ((std::vector<std::string>{"t: no case"}), none.failures);
  }
  // An unknown file name gives a failed report, not an exception.
  EXPECT_FALSE(zel::vectors::RunEmbedded("no/such.rsp", [](Case&) { return true; }).Passed());
}

TEST(Embedded, HoldsTheDataFilesByName) {
  const auto names = zel::vectors::EmbeddedNames();
  ASSERT_FALSE(names.empty());
  // Strictly less, so the names are sorted and none occurs twice.
  for (std::size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1], names[i]);
  // Position 0 means that the content begins with this text, so the lookup returned the data
  // itself.
  EXPECT_EQ(0u, zel::vectors::Embedded("aes/fips197.rsp").find("# FIPS 197"));
  EXPECT_TRUE(zel::vectors::Embedded("aes/no-such-file.rsp").empty());
  EXPECT_THROW(zel::vectors::RequireEmbedded("aes/no-such-file.rsp"), VectorError);
}

namespace wycheproof = zel::vectors::wycheproof;

// Wraps the given test objects in a file with one group and two described flags. The count is
// passed separately so that a caller can make it disagree with the tests.
std::string WycheproofFile(const std::string& tests, int numberOfTests) {
  return R"({"numberOfTests": )" + std::to_string(numberOfTests) +
         R"(, "notes": {"Known": {}, "Other": {}}, "testGroups": [{"keySize": 128, "tests": [)" + tests + "]}]}";
}

TEST(Wycheproof, HoldsEachCaseToItsResultAndFlags) {
  const std::string tests = R"({"tcId": 1, "comment": "", "flags": ["Known"], "msg": "00", "result": "valid"},
      {"tcId": 2, "comment": "c", "flags": [], "msg": "", "result": "invalid"})";
  wycheproof::Policy policy;
  policy.fields = {"msg"};
  policy.flags = {"Known"};
  std::vector<wycheproof::Expect> seen;
  const auto report = wycheproof::Run(WycheproofFile(tests, 2), "w", policy, [&](const wycheproof::TestCase& t) {
    seen.push_back(t.Expected());
    // The messages are one byte and zero bytes long, so this holds for both cases.
    return t.Bytes("msg").size() <= 1;
  });
  // The message is evaluated only when the check fails; at(0) on the empty list of a passing
  // report would throw.
  EXPECT_TRUE(report.Passed()) << report.failures.at(0);
  EXPECT_EQ((std::vector<wycheproof::Expect>{wycheproof::Expect::kSuccess, wycheproof::Expect::kRefusal}), seen);

  // Other is described in the notes but missing from the policy, while Nowhere is missing from the
  // notes as well. NoTest states its count of 0 correctly and must fail all the same.
  const struct {
    const char* name;
    std::string text;
  } failing[] = {
      {"UnknownFlag", WycheproofFile(R"({"tcId": 1, "flags": ["Other"], "msg": "", "result": "valid"})", 1)},
      {"UndescribedFlag",
       WycheproofFile(R"({"tcId": 1, "flags": ["Known", "Nowhere"], "msg": "", "result": "valid"})", 1)},
      {"UnreadField", WycheproofFile(R"({"tcId": 1, "flags": [], "msg": "", "iv": "", "result": "valid"})", 1)},
      {"UndecidedAcceptable", WycheproofFile(R"({"tcId": 1, "flags": [], "msg": "", "result": "acceptable"})", 1)},
      {"UnknownResult", WycheproofFile(R"({"tcId": 1, "flags": [], "msg": "", "result": "maybe"})", 1)},
      {"CountMismatch", WycheproofFile(R"({"tcId": 1, "flags": [], "msg": "", "result": "valid"})", 2)},
      {"NoTest", WycheproofFile("", 0)},
      {"NotJson", "{"},
  };
  policy.flags = {"Known"};
  for (const auto& f : failing) {
    SCOPED_TRACE(f.name);
    // The body accepts everything, so each failure has to come from the runner's own checks.
    EXPECT_FALSE(wycheproof::Run(f.text, "w", policy, [](const wycheproof::TestCase&) { return true; }).Passed());
  }

  policy.acceptable = wycheproof::Expect::kEither;
  // Index 3 is the UndecidedAcceptable row, so the order of the table matters here. The same text
  // failed in the loop and passes now only because the policy decides what acceptable means.
  const auto acceptable = wycheproof::Run(failing[3].text, "w", policy, [](const wycheproof::TestCase& t) {
    return t.Expected() == wycheproof::Expect::kEither;
  });
  EXPECT_TRUE(acceptable.Passed());
}

}  // namespace
}  // namespace zeltest
