#include "hygiene/StackProbe.h"

#include <cstddef>

namespace zeltest {
namespace {

// More than the thread's or fiber's own start and end use below their first frame.
constexpr std::size_t kCushion = std::size_t{64} << 10;

// Calls `work` below a frame of kCushion bytes.
ZEL_TEST_NOINLINE void BelowCushion(const std::function<void()>& work) {
  volatile char cushion[kCushion];
  cushion[0] = 0;
  work();
  (void)cushion[0];
}

}  // namespace

StackProbe::StackProbe(const std::function<void()>& work) {
  const auto deep = [&work] { BelowCushion(work); };
  RunOnFreshStack(deep);
  bytes_ = RunOnFreshStack(deep);
}

bool StackProbe::Holds(const std::string& secret) const {
  return !secret.empty() && bytes_.find(secret) != std::string::npos;
}

}  // namespace zeltest
