// Files on POSIX systems.
#include "Files.h"

#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "Progress.h"
#include "Stream.h"
#include "Text.h"
#include "Tool.h"

namespace zeltool {
namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

// Temporary files in progress, for the signal handlers: a handler may only unlink names it
// finds here, so they are copied into fixed storage when a Sink starts.
constexpr int kPendingSlots = 4;
char g_pending[kPendingSlots][PATH_MAX];
volatile std::sig_atomic_t g_pendingUsed[kPendingSlots];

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

// The files open as inputs, and the outputs written in place (see Sink): an output written
// in place must never be one of the inputs, which its truncation would cut short.
struct FileId {
  std::uint64_t dev, ino;
  int fd;  // the input's descriptor, or -1 for an output
};
std::vector<FileId> g_inputs, g_inPlaceOutputs;
std::mutex g_files;  // both lists: -j opens inputs on several threads

bool Listed(const std::vector<FileId>& list, std::uint64_t dev, std::uint64_t ino) {
  return std::any_of(list.begin(), list.end(), [&](const FileId& f) { return f.dev == dev && f.ino == ino; });
}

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

// Holds those signals back for its lifetime, so that none arrives between the creation of a
// temporary file and its entry in the pending list.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = EndingSignals();
    ::sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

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

mode_t CurrentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string DirectoryOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a chain of symbolic links ends, for a link whose final file does not exist yet.
std::string FollowLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char target[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) return path;
    std::string next(target, static_cast<std::size_t>(n));
    path = next[0] == '/' ? next : DirectoryOf(path) + "/" + next;
  }
  return path;
}

// Creates a fresh file beside `target` with no permission at all: it never grants more
// than the file it will replace. The name is not guessable, and O_EXCL never opens
// anyone else's file.
int CreateTemporary(const std::string& target, std::string& temp) {
  std::string dir = DirectoryOf(target);
  std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned char bits[4] = {static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
                                   static_cast<unsigned char>(random()), static_cast<unsigned char>(random())};
    temp = (target.find('/') == std::string::npos ? std::string() : dir + "/") + "." + base + ".zelencrypt-" +
           ToHex(bits, sizeof bits);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

// Input ----------------------------------------------------------------------------------

InputFile::InputFile(const std::string& path) : name_(path.empty() ? "-" : path) {
  int fd = 0;
  if (name_ != "-") {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure(kIo, Errno(path));
    owned_ = true;
  }
  handle_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int saved = errno;
    if (owned_) ::close(fd);
    errno = saved;
    throw Failure(kIo, Errno(name_));
  }
  if (S_ISDIR(st.st_mode)) {
    if (owned_) ::close(fd);
    throw Failure(kIo, name_ + ": is a directory");
  }
  {
    std::lock_guard<std::mutex> lock(g_files);
    if (Listed(g_inPlaceOutputs, st.st_dev, st.st_ino)) {
      if (owned_) ::close(fd);
      throw Failure(kIo, name_ +
                             ": is also the output, which is written in place here (its directory allows no "
                             "temporary file)");
    }
    g_inputs.push_back({st.st_dev, st.st_ino, fd});
  }
  if (S_ISREG(st.st_mode)) {
    knownSize_ = static_cast<std::int64_t>(st.st_size);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Holes are read, not mapped: mapping one fills the page cache with zero pages one
    // small page at a time, several times slower than read() hands out zeros.
    const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
    mappable_ = hole >= 0 && hole >= st.st_size;
    ::lseek(fd, 0, SEEK_SET);
  }
  ProgressInputOpened(knownSize_);
}

InputFile::~InputFile() {
  const int fd = Fd(handle_);
  {
    std::lock_guard<std::mutex> lock(g_files);
    g_inputs.erase(std::remove_if(g_inputs.begin(), g_inputs.end(), [fd](const FileId& f) { return f.fd == fd; }),
                   g_inputs.end());
  }
  if (viewMapped_) {
    ::munmap(view_, viewSize_);
  } else if (view_) {
    Wipe(view_, kViewSize);  // bytes read into it may be plaintext
    std::free(view_);
  }
  if (owned_) ::close(Fd(handle_));
}

const char* InputFile::View(std::size_t& n) {
  if (viewMapped_) {
    ::munmap(view_, viewSize_);
    view_ = nullptr;
    viewMapped_ = false;
  }
  if (mappable_ && knownSize_ > 0 && offset_ < static_cast<std::uint64_t>(knownSize_)) {
    // A window of the file itself: the page cache's pages, no copy (offsets stay
    // page-aligned, as the window size is).
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(kViewSize, static_cast<std::uint64_t>(knownSize_) - offset_));
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, Fd(handle_), static_cast<off_t>(offset_));
    if (map != MAP_FAILED) {
      ::madvise(map, size, MADV_SEQUENTIAL);
      view_ = map;
      viewSize_ = n = size;
      viewMapped_ = true;
      offset_ += size;
      ProgressCount(size);
      return static_cast<const char*>(map);
    }
  }
  // A pipe, a device, or a file that cannot be mapped (it may also have shrunk): read. The
  // file's position follows the windows mapped so far.
  if (offset_ && ::lseek(Fd(handle_), static_cast<off_t>(offset_), SEEK_SET) < 0 && errno != ESPIPE)
    throw Failure(kIo, Errno(name_));
  if (!view_) {
    view_ = std::malloc(kViewSize);
    if (!view_) throw std::bad_alloc();
  }
  n = Read(static_cast<char*>(view_), kViewSize);
  offset_ = 0;  // from here on the descriptor's own position is the one that counts
  mappable_ = false;
  return static_cast<const char*>(view_);
}

std::size_t InputFile::Read(char* buffer, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = ::read(Fd(handle_), buffer + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw Failure(kIo, Errno(name_));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    ProgressCount(static_cast<std::size_t>(got));
  }
  return done;
}

// Output ---------------------------------------------------------------------------------

Sink::Sink(const std::string& path, bool secret) : path_(path.empty() ? "-" : path), secret_(secret) {
  if (path_ == "-") {
    handle_ = 1;
    terminal_ = ::isatty(1);
    return;
  }
  struct stat st {};
  bool exists = ::stat(path_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) throw Failure(kIo, path_ + ": is a directory");
  struct stat out {};
  if (exists && ::fstat(1, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino) {
    // Standard output by another name (/dev/stdout, /proc/self/fd/1, the file it was
    // redirected to): write where it writes, keeping its position.
    handle_ = 1;
    terminal_ = ::isatty(1);
    return;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A FIFO or a device has nothing to rename over: it is written in place.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw Failure(kIo, Errno(path_));
    handle_ = fd;
    owned_ = true;
    terminal_ = ::isatty(fd);
    return;
  }
  // A link is followed, so that the file it names is replaced and the link stays.
  target_ = FollowLinks(path_);
  if (exists) {
    char resolved[PATH_MAX];
    if (::realpath(path_.c_str(), resolved)) target_ = resolved;
  }
  int fd;
  {
    const SignalsHeld held;
    fd = CreateTemporary(target_, temp_);
    if (fd >= 0) AddPending(temp_);
  }
  if (fd < 0) {
    const int reason = errno;
    temp_.clear();
    // As cp: a directory that allows no new file (its permissions, or an immutable flag)
    // still lets an existing file the process may write be written in place.
    if (exists && (reason == EACCES || reason == EPERM) && OpenInPlace(st.st_dev, st.st_ino, st.st_mode)) return;
    errno = reason;
    throw Failure(kIo, Errno(path_));
  }
  handle_ = fd;
  owned_ = true;
  mode_t mode = secret ? 0600 : (0666 & ~CurrentUmask());
  if (exists) {
    mode = st.st_mode & 07777;
    // The owner and group are kept where the process may set them (root, or a group it
    // belongs to). Permissions granted to a group the file no longer has are dropped, so
    // that no other set of users gains access.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0)
      mode &= ~static_cast<mode_t>(S_ISGID | S_IRWXG);
    if (::geteuid() != st.st_uid && ::geteuid() != 0) mode &= ~static_cast<mode_t>(S_ISUID);
    // A key never becomes readable by others because the file it replaces was.
    if (secret) mode &= 0600;
  }
  if (::fchmod(fd, mode) != 0) {
    Failure failure(kIo, Errno(path_));
    ::close(fd);
    ::unlink(temp_.c_str());
    RemovePending(temp_);
    throw failure;
  }
}

bool Sink::OpenInPlace(std::uint64_t device, std::uint64_t inode, unsigned mode) {
  // Truncated only when the first byte is written (or at Commit), so that a failure before
  // any output leaves the file as it was.
  const int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::lock_guard<std::mutex> lock(g_files);
  if (Listed(g_inputs, device, inode)) {
    ::close(fd);
    throw Failure(kIo, path_ + ": is also an input, and its directory allows no temporary file to write it safely");
  }
  // A key never stays readable by others because the file it goes into was.
  if (secret_ && (mode & 077) && ::fchmod(fd, static_cast<mode_t>(mode & 0600)) != 0) {
    Failure failure(kIo, Errno(path_ + ": its directory allows no temporary file, and it cannot be made private"));
    ::close(fd);
    throw failure;
  }
  handle_ = fd;
  owned_ = true;
  terminal_ = false;
  inPlace_ = truncatePending_ = true;
  id_ = {device, inode};
  g_inPlaceOutputs.push_back({device, inode, -1});
  return true;
}

void Sink::TruncateOnce() {
  if (!truncatePending_) return;
  if (::ftruncate(Fd(handle_), 0) != 0) throw Failure(kIo, Errno(path_));
  truncatePending_ = false;
}

Sink::~Sink() {
  if (inPlace_) {
    std::lock_guard<std::mutex> lock(g_files);
    g_inPlaceOutputs.erase(
        std::remove_if(g_inPlaceOutputs.begin(), g_inPlaceOutputs.end(),
                       [this](const FileId& f) { return f.dev == id_.first && f.ino == id_.second; }),
        g_inPlaceOutputs.end());
  }
  if (owned_) ::close(Fd(handle_));
  if (!temp_.empty() && !committed_) {
    ::unlink(temp_.c_str());
    RemovePending(temp_);
  }
}

void Sink::Write(const char* bytes, std::size_t n) {
  if (n) TruncateOnce();
  const ProgressPause pause(terminal_);
  while (n) {
    ssize_t put = ::write(Fd(handle_), bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw Failure(kIo, Errno(handle_ == 1 ? "standard output" : path_));
    bytes += put;
    n -= static_cast<std::size_t>(put);
  }
}

void Sink::Commit() {
  EndProgress();  // the work is done: the meter's line goes before anything else is said
  if (inPlace_) {
    TruncateOnce();  // an empty output empties the file
    const int fd = Fd(handle_);
    owned_ = false;
    if (::fsync(fd) != 0) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
      throw Failure(kIo, Errno(path_));
    }
    if (::close(fd) != 0) throw Failure(kIo, Errno(path_));
    committed_ = true;
    return;
  }
  if (temp_.empty()) return;
  int fd = Fd(handle_);
  owned_ = false;
  // On disk before it takes the old file's place: a crash leaves the old file or the new.
  if (::fsync(fd) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    throw Failure(kIo, Errno(path_));
  }
  if (::close(fd) != 0) throw Failure(kIo, Errno(path_));
  if (::rename(temp_.c_str(), target_.c_str()) != 0) throw Failure(kIo, Errno(path_));
  committed_ = true;
  RemovePending(temp_);
  int dir = ::open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);  // the rename itself; a file system that cannot sync a directory is fine
    ::close(dir);
  }
}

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

bool PathMissing(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool StderrIsTerminal() { return ::isatty(2); }

unsigned StderrColumns() {
  struct winsize size {};
  return ::ioctl(2, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool ReadsAlone(const std::string& path) {
  if (path.empty() || path == "-") return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;
  if (S_ISDIR(st.st_mode)) return true;
  if (!S_ISREG(st.st_mode)) return false;
  // Standard output redirected to the file: what it holds depends on the lines before it.
  struct stat out {};
  return ::fstat(1, &out) != 0 || out.st_dev != st.st_dev || out.st_ino != st.st_ino;
}

std::int64_t RegularFileSize(const std::string& path) {
  struct stat st {};
  const bool found = path.empty() || path == "-" ? ::fstat(0, &st) == 0 : ::stat(path.c_str(), &st) == 0;
  return found && S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : -1;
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

namespace {

// Appends what `fd` holds up to its end, stopping once more than `limit` bytes are read.
SmallFile ReadToEnd(int fd, std::size_t limit, std::string& contents, std::string& reason) {
  char chunk[4096];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      reason = std::strerror(errno);
      return SmallFile::kCannotRead;
    }
    if (got == 0) return SmallFile::kOk;
    contents.append(chunk, static_cast<std::size_t>(got));
    if (contents.size() > limit) return SmallFile::kTooLarge;
  }
}

}  // namespace

SmallFile ReadSmallFile(const std::string& path, std::size_t limit, std::string& contents, std::string& reason,
                        unsigned* exposedMode) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return SmallFile::kCannotOpen;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return SmallFile::kNotAFile;
  }
  if (exposedMode) *exposedMode = (st.st_mode & 077) ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
  SmallFile result = ReadToEnd(fd, limit, contents, reason);
  ::close(fd);
  return result;
}

SmallFile ReadSmallDescriptor(int fd, std::size_t limit, std::string& contents, std::string& reason) {
  // Open and readable: a descriptor opened for writing only would fail at read() as well,
  // but its message ("Bad file descriptor") would not say which.
  int flags = ::fcntl(fd, F_GETFL);
  if (fd < 0 || flags < 0) {
    reason = "not an open descriptor";
    return SmallFile::kCannotOpen;
  }
  if ((flags & O_ACCMODE) == O_WRONLY) {
    reason = "open for writing only";
    return SmallFile::kCannotOpen;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return SmallFile::kNotAFile;
  return ReadToEnd(fd, limit, contents, reason);
}

bool IsExistingFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
