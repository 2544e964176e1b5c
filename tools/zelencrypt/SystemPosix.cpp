// Files on POSIX systems: the rest of what the tool asks the system, its terminal, its
// processors and its random generator.
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "Files.h"
#include "FilesPosix.h"
#include "Tool.h"

namespace zeltool {

using posix::Errno;

bool StderrIsTerminal() { return ::isatty(2); }

unsigned StderrColumns() {
  struct winsize size {};
  return ::ioctl(2, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

unsigned UsableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  const unsigned threads = std::thread::hardware_concurrency();
  return threads ? threads : 1;
}

void RandomBytes(char* out, std::size_t n) {
  while (n) {
#if defined(__linux__)
    // Blocks only until the kernel's pool is first seeded, early at boot; never reads a
    // file, so it works where /dev is missing (a chroot, a container).
    const ssize_t got = ::getrandom(out, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw Failure(kIo, Errno("getrandom"));
    const std::size_t step = static_cast<std::size_t>(got);
#else
    // getentropy gives at most 256 bytes a call, all of them or none.
    const std::size_t step = std::min<std::size_t>(n, 256);
    if (::getentropy(out, step) != 0) throw Failure(kIo, Errno("getentropy"));
#endif
    out += step;
    n -= step;
  }
}

}  // namespace zeltool
