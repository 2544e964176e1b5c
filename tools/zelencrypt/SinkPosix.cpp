// Files on POSIX systems: outputs, written to a temporary file beside the target with the
// permissions it is to have, and put in place when complete (see Sink in Files.h).
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <random>

#include "Files.h"
#include "FilesPosix.h"
#include "Progress.h"
#include "Text.h"
#include "Tool.h"

namespace zeltool {

using posix::AddPending;
using posix::Errno;
using posix::Fd;
using posix::FileId;
using posix::g_files;
using posix::g_inPlaceOutputs;
using posix::g_inputs;
using posix::Listed;
using posix::RemovePending;
using posix::SignalsHeld;

namespace {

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

}  // namespace zeltool
