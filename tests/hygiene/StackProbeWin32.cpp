#include "hygiene/StackProbe.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <exception>
#include <stdexcept>

namespace zeltest {
namespace {

// Reserved and committed at once, so the whole stack is readable memory afterwards.
constexpr SIZE_T kStackSize = SIZE_T{1} << 20;

struct Job {
  const std::function<void()>* work;
  void* caller;
  const char* low = nullptr;
  const char* high = nullptr;
  std::exception_ptr error;
};

void CALLBACK Start(void* arg) {
  Job* job = static_cast<Job*>(arg);
  try {
    (*job->work)();
  } catch (...) {
    job->error = std::current_exception();
  }
  // The fiber's own bounds: the committed part of its stack.
  const NT_TIB* tib = reinterpret_cast<const NT_TIB*>(NtCurrentTeb());
  job->low = static_cast<const char*>(tib->StackLimit);
  job->high = static_cast<const char*>(tib->StackBase);
  // A fiber must not return: that would end the thread.
  SwitchToFiber(job->caller);
}

}  // namespace

std::string RunOnFreshStack(const std::function<void()>& work) {
  const bool wasFiber = IsThreadAFiber() != FALSE;
  void* caller = wasFiber ? GetCurrentFiber() : ConvertThreadToFiber(nullptr);
  if (caller == nullptr) throw std::runtime_error("stack probe: ConvertThreadToFiber failed");
  Job job{&work, caller, nullptr, nullptr, nullptr};
  void* fiber = CreateFiberEx(kStackSize, kStackSize, 0, Start, &job);
  if (fiber == nullptr) {
    if (!wasFiber) ConvertFiberToThread();
    throw std::runtime_error("stack probe: CreateFiberEx failed");
  }
  SwitchToFiber(fiber);
  std::string bytes(job.low, job.high);
  DeleteFiber(fiber);
  if (!wasFiber) ConvertFiberToThread();
  if (job.error) std::rethrow_exception(job.error);
  return bytes;
}

}  // namespace zeltest
