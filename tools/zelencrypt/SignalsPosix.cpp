// Files on POSIX systems: the temporary files removed when a signal or a resource limit ends
// the process.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>

#include "Files.h"
#include "FilesPosix.h"
#include "Progress.h"

namespace zeltool {
namespace {

// The temporary files in progress (posix::AddPending), where a handler may read them.
constexpr int kPendingSlots = 4;
char g_pending[kPendingSlots][PATH_MAX];
volatile std::sig_atomic_t g_pendingUsed[kPendingSlots];

// The signals whose default action neither ends the process nor can be caught: every
// other one (Linux's terminate and core-dump signals, the real-time ones included) may be
// sent by another process (kill -SEGV pid), or come from a limit (SIGXFSZ, SIGXCPU), a
// mapped input cut short (SIGBUS), abort() or a fault of the process itself.
constexpr int kNotEnding[] = {SIGCHLD, SIGCONT, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGURG, SIGWINCH, SIGKILL};

bool EndsTheProcess(int sig) {
  return std::find(std::begin(kNotEnding), std::end(kNotEnding), sig) == std::end(kNotEnding);
}

// Every ending signal; the C library leaves out those it keeps for itself (glibc's 32 and 33,
// below SIGRTMIN), which no handler can be installed for.
sigset_t EndingSignals() {
  sigset_t set;
  sigfillset(&set);
  for (int sig : kNotEnding) sigdelset(&set, sig);
  return set;
}

// The actions found before ours, for the faults a sanitizer reports (its handler is there
// before main): a real fault goes on to it once the temporary files are gone.
struct sigaction g_previous[NSIG];

bool IsFault(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP || sig == SIGSYS;
}

// Async-signal-safe only: unlink() of names stored beforehand, write, sigaction, raise, sigprocmask.
extern "C" void RemovePendingTemps(int sig, siginfo_t* info, void*) {
  for (int i = 0; i < kPendingSlots; ++i)
    if (g_pendingUsed[i]) ::unlink(g_pending[i]);
  // The --progress meter's line goes too (a terminal that fails the write is left as it is).
  const char* eraser = nullptr;
  if (const std::size_t n = ProgressEraser(eraser)) {
    ssize_t ignored = ::write(2, eraser, n);
    ignored = ::write(2, "\r", 1);
    (void)ignored;
  }
  // A fault the kernel raised in our own code (si_code > 0, not kill()) re-executes the
  // faulting instruction on return, which now meets the earlier handler or the default.
  const struct sigaction& previous = g_previous[sig];
  const bool fault = IsFault(sig) && info && info->si_code > 0;
  const bool chained =
      (previous.sa_flags & SA_SIGINFO) != 0 || (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN);
  if (fault && chained) {
    ::sigaction(sig, &previous, nullptr);
    return;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  // Pending while the handler holds it back; delivered, with its default action (a core
  // dump included) and so the exit status of the signal, as soon as it is let through.
  ::raise(sig);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// The handler's own stack, so that a stack overflow still removes the temporary files.
alignas(16) char g_handlerStack[64 * 1024];

}  // namespace

namespace posix {

int AddPending(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kPendingSlots; ++i) {
    if (!g_pendingUsed[i]) {
      std::memcpy(g_pending[i], path.c_str(), path.size() + 1);
      g_pendingUsed[i] = 1;
      return i;
    }
  }
  return -1;
}

void RemovePending(const std::string& path) {
  for (int i = 0; i < kPendingSlots; ++i)
    if (g_pendingUsed[i] && path == g_pending[i]) g_pendingUsed[i] = 0;
}

SignalsHeld::SignalsHeld() {
  const sigset_t set = EndingSignals();
  ::sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace posix

void InstallCleanupHandlers() {
  // Unless the process has one already (a sanitizer's, for its own reports).
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t ours{};
    ours.ss_sp = g_handlerStack;
    ours.ss_size = sizeof g_handlerStack;
    ::sigaltstack(&ours, nullptr);
  }
  struct sigaction action {};
  action.sa_sigaction = RemovePendingTemps;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  // No other ending signal interrupts the handler: the first one decides the exit status.
  action.sa_mask = EndingSignals();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!EndsTheProcess(sig)) continue;
    // A signal the caller set to be ignored (nohup's SIGHUP) stays ignored; the C library's
    // own signals refuse the query and are passed over.
    if (::sigaction(sig, nullptr, &g_previous[sig]) != 0 || g_previous[sig].sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace zeltool
