#include "hygiene/StackProbe.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <exception>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_TEST_ASAN 1
#endif
#endif
#if defined(ZEL_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace zeltest {
namespace {

// Room for the deepest call under test with the sanitizers' larger frames, and for the
// thread descriptor and TLS that the C library puts at the top of a stack it is given.
constexpr std::size_t kStackSize = std::size_t{1} << 20;

struct Job {
  const std::function<void()>* work;
  std::exception_ptr error;
};

void* Start(void* arg) {
  Job* job = static_cast<Job*>(arg);
  try {
    (*job->work)();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}

// Fresh anonymous pages (zero-filled), with one inaccessible page below them so that an
// overflow faults instead of running into other memory.
class Pages {
 public:
  Pages() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* p = mmap(nullptr, page_ + kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("stack probe: mmap failed");
    base_ = static_cast<char*>(p);
    mprotect(base_, page_, PROT_NONE);
  }
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;
  ~Pages() {
#if defined(ZEL_TEST_ASAN)
    // The frames' red zones may still be marked; the pages may come back for other uses.
    ASAN_UNPOISON_MEMORY_REGION(stack(), kStackSize);
#endif
    munmap(base_, page_ + kStackSize);
  }
  char* stack() const { return base_ + page_; }

 private:
  std::size_t page_;
  char* base_ = nullptr;
};

}  // namespace

std::string RunOnFreshStack(const std::function<void()>& work) {
  Pages pages;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, pages.stack(), kStackSize);
  Job job{&work, nullptr};
  pthread_t thread;
  const int created = pthread_create(&thread, &attr, Start, &job);
  pthread_attr_destroy(&attr);
  if (created != 0) throw std::runtime_error("stack probe: pthread_create failed");
  pthread_join(thread, nullptr);
#if defined(ZEL_TEST_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(pages.stack(), kStackSize);
#endif
  std::string bytes(pages.stack(), kStackSize);
  if (job.error) std::rethrow_exception(job.error);
  return bytes;
}

}  // namespace zeltest
