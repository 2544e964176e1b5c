// zel_version and zel_result_text: the build's version, and a sentence of its own for
// every result code.
#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <set>
#include <string>

#include "capi/CApiSupport.h"

namespace zeltest {
namespace {

TEST(Version, IsTheProjectVersion) {
  const std::string version = zel_version();
  EXPECT_TRUE(std::regex_match(version, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << version;
  EXPECT_EQ(ZEL_TEST_PROJECT_VERSION, version);
  EXPECT_EQ(zel_version(), zel_version()) << "a static string";
}

const int kCodes[] = {RESULT_OK, RESULT_INVALID_SIZE, RESULT_INVALID_PARAM, RESULT_NOT_BLOCK_ALIGNED,
                      RESULT_CRYPTO_EXCEPTION};

// A sentence: a capital letter first, a full stop last.
bool IsSentence(const std::string& text) {
  return text.size() > 10 && text.front() >= 'A' && text.front() <= 'Z' && text.back() == '.';
}

TEST(ResultText, EachCodeHasASentenceOfItsOwn) {
  std::set<std::string> seen;
  for (int code : kCodes) {
    SCOPED_TRACE(code);
    const char* text = zel_result_text(code);
    ASSERT_NE(nullptr, text);
    EXPECT_TRUE(IsSentence(text)) << text;
    EXPECT_EQ(text, zel_result_text(code)) << "a static string";
    EXPECT_TRUE(seen.insert(text).second) << "shared with another code: " << text;
  }
}

// Codes next to the real ones and far from them all get the one sentence for unknown
// codes, which names no real code's meaning.
TEST(ResultText, UnknownCodesShareOneSentence) {
  const std::string unknown = zel_result_text(1);
  EXPECT_TRUE(IsSentence(unknown)) << unknown;
  for (int code : kCodes) EXPECT_NE(unknown, zel_result_text(code));
  for (int code : {-1, 2, -9999, -10002, -10013, -10015, -99998, -100000, INT_MIN, INT_MAX})
    EXPECT_EQ(unknown, zel_result_text(code)) << code;
}

}  // namespace
}  // namespace zeltest
