/*
 * Keeps a running count of live heap bytes by defining malloc, free and their relatives itself and
 * passing the requests on to glibc's __libc_ entry points. The wrappers add a block's usable size
 * once it is obtained and subtract it before it is released, and a growing count also raises the
 * peak. HeapProbeStart makes the current count the baseline from which peak and current use are
 * measured. Without glibc the probe functions report 0 and false.
 */
#include "support/HeapProbe.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>

#include <cerrno>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
std::atomic<long long> gLive{0};
std::atomic<long long> gBaseline{0};
std::atomic<long long> gPeak{0};

void Grew(void* p) {
  if (!p) return;
  const long long live =
      gLive.fetch_add(static_cast<long long>(malloc_usable_size(p))) + static_cast<long long>(malloc_usable_size(p));
  long long peak = gPeak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends once another thread has stored a peak at
  // least as large as live.
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
}
void Shrank(void* p) {
  if (p) gLive.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}
}  // namespace

extern "C" {
void* malloc(std::size_t n) {
  void* p = __libc_malloc(n);
  Grew(p);
  return p;
}
void* calloc(std::size_t n, std::size_t size) {
  void* p = __libc_calloc(n, size);
  Grew(p);
  return p;
}
void* realloc(void* old, std::size_t n) {
  // The old size must be read first, since a successful __libc_realloc may free the block.
  Shrank(old);
  void* p = __libc_realloc(old, n);
  if (p) {
    Grew(p);
  } else if (n != 0) {
    Grew(old);  // failed: the old block is still alive
  }
  return p;
}
void free(void* p) {
  Shrank(p);
  __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t n) {
  void* p = __libc_memalign(alignment, n);
  Grew(p);
  return p;
}
void* aligned_alloc(std::size_t alignment, std::size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
  void* p = memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}

namespace zelbench {
void HeapProbeStart() {
  gBaseline = gLive.load();
  gPeak = gBaseline.load();
}
std::size_t HeapProbePeak() { return static_cast<std::size_t>(gPeak.load() - gBaseline.load()); }
std::size_t HeapProbeCurrent() { return static_cast<std::size_t>(gLive.load() - gBaseline.load()); }
bool HeapProbeAvailable() { return true; }
}  // namespace zelbench

#else
namespace zelbench {
void HeapProbeStart() {}
std::size_t HeapProbePeak() { return 0; }
std::size_t HeapProbeCurrent() { return 0; }
bool HeapProbeAvailable() { return false; }
}  // namespace zelbench
#endif
