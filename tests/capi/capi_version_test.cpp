// The version macros of the headers, as C++ sees them through ZelEncrypt.h and C through
// zelencrypt.h, against the library's zel_version() and the project's version.
#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

#include <zelencrypt/ZelEncrypt.h>

#include "capi/capi_version_from_c.h"

#if !(ZEL_VERSION_MAJOR >= 0 && ZEL_VERSION_MINOR >= 0 && ZEL_VERSION_PATCH >= 0)
#error "ZEL_VERSION_MAJOR, _MINOR and _PATCH are integers for #if"
#endif

namespace zeltest {
namespace {

// "major.minor.patch" as {major, minor, patch, the whole text}; empty when it is not of
// that form.
std::vector<std::string> VersionParts(const std::string& text) {
  std::smatch m;
  if (!std::regex_match(text, m, std::regex("([0-9]+)\\.([0-9]+)\\.([0-9]+)"))) return {};
  return {m[1], m[2], m[3], text};
}

TEST(VersionMacros, AreTheLibrarysAndTheProjectsVersion) {
  zel_c_version_macros fromC{};
  zel_c_read_version_macros(&fromC);
  struct Case {
    const char* macro;
    std::string cxx;   // the macro's value compiled as C++
    std::string c;     // and as C
    std::size_t part;  // its place in "major.minor.patch", or 3 for the whole text
  };
  const Case cases[] = {
      {"ZEL_VERSION_MAJOR", std::to_string(ZEL_VERSION_MAJOR), std::to_string(fromC.major), 0},
      {"ZEL_VERSION_MINOR", std::to_string(ZEL_VERSION_MINOR), std::to_string(fromC.minor), 1},
      {"ZEL_VERSION_PATCH", std::to_string(ZEL_VERSION_PATCH), std::to_string(fromC.patch), 2},
      {"ZEL_VERSION_STRING", ZEL_VERSION_STRING, fromC.text, 3},
  };
  const std::vector<std::string> library = VersionParts(zel_version());
  const std::vector<std::string> project = VersionParts(ZEL_TEST_PROJECT_VERSION);
  ASSERT_EQ(4u, library.size()) << "zel_version(): " << zel_version();
  ASSERT_EQ(4u, project.size()) << "project version: " << ZEL_TEST_PROJECT_VERSION;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    EXPECT_EQ(project[c.part], c.cxx);
    EXPECT_EQ(project[c.part], c.c);
    EXPECT_EQ(library[c.part], c.cxx);
  }
}

}  // namespace
}  // namespace zeltest
