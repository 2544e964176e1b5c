// The caller's out-parameters before a call, to check that a refused call wrote nothing.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <type_traits>

#include <zelencrypt/ZelResult.h>

#include "support/TestSupport.h"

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

// One class call's out-parameters as it left them; on RESULT_OK the whole buffer, terminator
// included. `filler` stays untouched for the calls that have no filler count.
struct Call {
  int result = 0;
  bool outputNull = false;
  bool outputUntouched = false;
  unsigned int length = Slots::kUntouched;
  unsigned int filler = Slots::kUntouched;
  Bytes bytes;

  bool operator==(const Call& o) const {
    return result == o.result && outputNull == o.outputNull && outputUntouched == o.outputUntouched &&
           length == o.length && filler == o.filler && bytes == o.bytes;
  }
};

inline std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << "result " << c.result << ", length " << c.length << ", filler " << c.filler << ", bytes "
            << ToHex(c.bytes);
}

// Runs `invoke(&output, outputLength)`, or `invoke(&output, outputLength, fillerCount)`, on
// fresh slots and records what it left; the buffer of a RESULT_OK is released.
template <typename Invoke>
Call CallWith(Invoke&& invoke) {
  Call c;
  Slots slots;
  char* output = slots.output;
  if constexpr (std::is_invocable_v<Invoke, char**, unsigned int&, unsigned int&>) {
    c.result = invoke(&output, c.length, c.filler);
  } else {
    c.result = invoke(&output, c.length);
  }
  c.outputNull = output == nullptr;
  c.outputUntouched = output == &gSentinel;
  if (c.result == RESULT_OK) {
    c.bytes.assign(output, output + c.length + 1);
    delete[] output;
  }
  return c;
}

}  // namespace zeltest
