// The platform text helper the Base64 encoder hands its result through.
#include <gtest/gtest.h>

#include <string>

#include "platform/COsString.h"
#include "support/TestSupport.h"

namespace zeltest {
namespace {

TEST(COsString, CopyAllocatesAnIndependentZeroTerminatedCopy) {
  for (const std::string& text : {std::string(), std::string("Zm9vYmFy"), std::string(5000, 'Q')}) {
    std::string source = text;
    Output copy;  // released with delete[]
    COsString::Copy(source.c_str(), copy.slot());
    ASSERT_NE(nullptr, copy.get());
    ASSERT_NE(source.c_str(), copy.get());
    source.assign(source.size(), 'x');
    EXPECT_EQ(text, std::string(copy.get()));
  }
}

}  // namespace
}  // namespace zeltest
