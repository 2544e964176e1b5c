// Files on POSIX systems: inputs, small files read whole, and what a path names. Outputs
// are SinkPosix.cpp's, the signal handlers SignalsPosix.cpp's, the rest of the system
// SystemPosix.cpp's.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "Files.h"
#include "FilesPosix.h"
#include "Progress.h"
#include "Stream.h"
#include "Tool.h"

namespace zeltool {

namespace posix {

std::vector<FileId> g_inputs, g_inPlaceOutputs;
std::mutex g_files;

bool Listed(const std::vector<FileId>& list, std::uint64_t dev, std::uint64_t ino) {
  return std::any_of(list.begin(), list.end(), [&](const FileId& f) { return f.dev == dev && f.ino == ino; });
}

}  // namespace posix

using posix::Errno;
using posix::Fd;
using posix::FileId;
using posix::g_files;
using posix::g_inPlaceOutputs;
using posix::g_inputs;
using posix::Listed;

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

bool PathMissing(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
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

}  // namespace zeltool
