// Runs a piece of work on a stack of its own and hands back what the work's frames left on
// it. A key or plaintext found there is a copy that some function did not wipe before it
// returned. The stack belongs to the probe and is read only after the work has ended and
// before it is released, so the reading is sound under AddressSanitizer and
// ThreadSanitizer too. One implementation per operating system: StackProbePosix.cpp (a
// thread on memory of ours), StackProbeWin32.cpp (a fiber).
#pragma once

#include <functional>
#include <string>

// For the frames a test must keep apart: one that is inlined leaves its copies in its
// caller's frame instead.
#if defined(_MSC_VER)
#define ZEL_TEST_NOINLINE __declspec(noinline)
#else
#define ZEL_TEST_NOINLINE __attribute__((noinline))
#endif

namespace zeltest {

// Runs `work` to its end on a fresh, zero-filled stack and returns the bytes of that
// stack as they are afterwards. An exception that `work` throws is rethrown here.
std::string RunOnFreshStack(const std::function<void()>& work);

// What `work` leaves behind on its stack, for the questions a test asks about it. The work
// runs twice, each time on a fresh stack, and only the second run counts: the first binds
// the symbols the dynamic linker resolves on first call (which saves every vector register,
// with whatever key or block a register still holds, on the stack) and sets up what the
// code initialises once. So `work` must be repeatable: release what one run allocates.
// The work's frames start well below the top of the stack, out of reach of the code that
// ends the thread, so what they leave stays as they left it.
class StackProbe {
 public:
  explicit StackProbe(const std::function<void()>& work);

  // True when the stack still holds `secret` anywhere. Below 4 bytes a match can be chance:
  // a test that looks for so few bytes picks values no pointer or counter is likely to hold.
  bool Holds(const std::string& secret) const;

 private:
  std::string bytes_;
};

}  // namespace zeltest
