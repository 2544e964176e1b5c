// The caller's out-parameters before a call, to check that a refused call wrote nothing.
#pragma once

#include <gtest/gtest.h>

namespace zeltest {

inline char gSentinel = 's';

struct Slots {
  static constexpr unsigned int kUntouched = 0xA5A5A5A5u;

  char* output = &gSentinel;  // not the library's to read or release
  unsigned int length = kUntouched;
  unsigned int filler = kUntouched;

  void ExpectUntouched() const {
    EXPECT_EQ(&gSentinel, output);
    EXPECT_EQ(kUntouched, length);
    EXPECT_EQ(kUntouched, filler);
  }
};

}  // namespace zeltest
