/*
 * Carries bytes between the operating system and the tool: input is mapped or read whole,
 * optionally decoded from hex or Base64, and output is optionally encoded and written through a
 * sink. A raw payload points straight into its input, while a decoded one owns its bytes. Output
 * to a regular or new file goes to a temporary file first, and only a commit moves it to the final
 * name. The path of that temporary file is also kept in a global buffer, because a signal ends the
 * process without running destructors.
 */
#include "Io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include <zelencrypt/CZelBase64.h>

#include "Tool.h"

namespace zeltool {
namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string WithoutBlanks(const char* text, std::size_t n) {
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    if (!IsBlank(text[i])) out.push_back(text[i]);
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The temporary file of the Sink in progress, for the signal handlers (one at a time).
char g_pendingTemp[4096];
volatile std::sig_atomic_t g_hasPendingTemp = 0;

// Uses only the fixed buffer and unlink(), since a std::string is not usable inside a signal
// handler. Restoring the default action and raising the signal again makes the process end by that
// signal, so the parent sees the real cause.
extern "C" void RemovePendingTemp(int sig) {
  if (g_hasPendingTemp) ::unlink(g_pendingTemp);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// umask() tells the old mask only by setting a new one, so it is set to 0 and put straight back. A
// mask of 022 turns 0666 into 0644 in the Sink constructor.
mode_t CurrentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

// Input ----------------------------------------------------------------------------------

Input::Input(Input&& other) noexcept
    : name_(std::move(other.name_)),
      data_(other.data_),
      size_(other.size_),
      map_(other.map_),
      mapLength_(other.mapLength_),
      buffer_(std::move(other.buffer_)) {
  // A short string keeps its characters inside the object, so moving it can change their address;
  // data_ has to be taken again from this object's buffer_. A mapping stays where it is.
  if (!map_ && size_) data_ = buffer_.data();
  // Without this the source's destructor would unmap the memory that now belongs to the new
  // object.
  other.map_ = nullptr;
  other.mapLength_ = 0;
  other.data_ = "";
  other.size_ = 0;
}

Input::~Input() {
  if (map_) ::munmap(map_, mapLength_);
}

Input Input::Open(const std::string& path) {
  Input in;
  in.name_ = path.empty() ? "-" : path;
  int fd = 0;
  if (in.name_ != "-") {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure(kIo, Errno(path));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Failure(kIo, Errno(in.name_));
  if (S_ISDIR(st.st_mode)) {
    if (fd) ::close(fd);
    throw Failure(kIo, in.name_ + ": is a directory");
  }
  // mmap() rejects a length of zero, so empty files go to the read loop, as does a file whose
  // mapping fails.
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    auto size = static_cast<std::uint64_t>(st.st_size);
    // A file of 4294967295 bytes still passes; one byte more is refused.
    if (size > kMaxCallLength) {
      if (fd) ::close(fd);
      throw Failure(kIo, in.name_ + ": " + std::to_string(size) + " bytes, more than the " +
                             std::to_string(kMaxCallLength) + " one library call takes");
    }
    // Mapped, not copied; populated up front since every byte is read once, in order.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map != MAP_FAILED) {
      ::madvise(map, size, MADV_SEQUENTIAL);
      // The mapping outlives the descriptor. Descriptor 0 is standard input, which is left open
      // here and on the other paths.
      if (fd) ::close(fd);
      in.map_ = map;
      in.mapLength_ = size;
      in.data_ = static_cast<const char*>(map);
      in.size_ = size;
      return in;
    }
  }
  // Pipes, terminals, devices, empty files: read to the end.
  char chunk[1 << 16];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // close() may overwrite errno, and the message must report why read() failed.
      int saved = errno;
      if (fd) ::close(fd);
      errno = saved;
      throw Failure(kIo, Errno(in.name_));
    }
    if (got == 0) break;
    // Checked before appending, so buffer_ never grows past the limit, even on an endless pipe.
    if (in.buffer_.size() + static_cast<std::size_t>(got) > kMaxCallLength) {
      if (fd) ::close(fd);
      throw Failure(kIo, in.name_ + ": more than the " + std::to_string(kMaxCallLength) +
                             " bytes one library call takes");
    }
    in.buffer_.append(chunk, static_cast<std::size_t>(got));
  }
  if (fd) ::close(fd);
  in.data_ = in.buffer_.data();
  in.size_ = in.buffer_.size();
  return in;
}

// Without the check the cast would wrap: 4294967296 bytes would become a length of 0.
unsigned int Payload::length(const std::string& what) const {
  if (size_ > kMaxCallLength)
    throw Failure(kIo, what + ": " + std::to_string(size_) + " bytes, more than one library call takes");
  return static_cast<unsigned int>(size_);
}

// Formats ---------------------------------------------------------------------------------

Format ParseFormat(const std::string& name) {
  if (name == "hex") return Format::kHex;
  if (name == "base64") return Format::kBase64;
  return Format::kRaw;
}

std::string ToHex(const unsigned char* bytes, std::size_t n, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out(2 * n, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  return out;
}

// Blanks are dropped even between the two digits of a byte, so "4 a4B" gives 0x4a 0x4b. Blank or
// empty text succeeds with no bytes. After a bad digit `out` may be partly filled, so it counts
// only when the result is true.
bool FromHex(const char* text, std::size_t n, std::string& out) {
  std::string digits = WithoutBlanks(text, n);
  if (digits.size() % 2) return false;
  out.assign(digits.size() / 2, '\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    int hi = HexValue(digits[2 * i]), lo = HexValue(digits[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<char>(hi << 4 | lo);
  }
  return true;
}

std::string ToBase64(const char* bytes, std::size_t n) {
  // The first call has no output buffer and serves only to learn the length; the second fills the
  // text, which is then cut to the reported count.
  unsigned long long needed = 0;
  (void)CZelBase64::BASE64_Encode(nullptr, bytes, 0, n, &needed);
  std::string text(needed + 1, '\0');
  if (CZelBase64::BASE64_Encode(text.data(), bytes, text.size(), n, &needed) != RB_OK)
    throw Failure(kRefused, "Base64 encoding failed");
  text.resize(needed);
  return text;
}

bool FromBase64(const char* text, std::size_t n, std::string& out) {
  std::string compact = WithoutBlanks(text, n);
  unsigned long long length = 0;
  // Four characters hold at most three bytes, so 8 characters reserve 6; the decoder's own count
  // then trims the rest.
  out.assign(compact.size() / 4 * 3, '\0');
  if (CZelBase64::BASE64_Decode(out.data(), compact.data(), out.size(), compact.size(), &length) != RB_OK)
    return false;
  out.resize(length);
  return true;
}

// For raw input the payload only borrows the bytes, so `in` must outlive it.
Payload Decode(const Input& in, Format format) {
  std::string out;
  switch (format) {
    case Format::kRaw: return Payload(in.data(), in.size());
    case Format::kHex:
      if (!FromHex(in.data(), in.size(), out)) throw Failure(kIo, in.name() + ": input is not hex (--in hex)");
      break;
    case Format::kBase64:
      if (!FromBase64(in.data(), in.size(), out))
        throw Failure(kIo, in.name() + ": input is not Base64 (--in base64)");
      break;
  }
  return Payload(std::move(out));
}

// Sink -----------------------------------------------------------------------------------

Sink::Sink(const std::string& path, bool secret) : path_(path.empty() ? "-" : path) {
  if (path_ == "-") {
    fd_ = 1;
    terminal_ = ::isatty(1);
    return;
  }
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw Failure(kIo, path_ + ": is a directory");
    if (!S_ISREG(st.st_mode)) {
      // A device or pipe (/dev/null, a FIFO) is written in place: there is nothing to rename.
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) throw Failure(kIo, Errno(path_));
      terminal_ = ::isatty(fd_);
      return;
    }
  }
  // "out/a.bin" gives "out/.a.bin.zelencrypt-XXXXXX". Staying in the target's directory keeps both
  // names on one file system, which rename() needs.
  std::string::size_type slash = path_.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  temp_ = (slash == std::string::npos ? std::string() : dir) + "." + base + ".zelencrypt-XXXXXX";
  if (temp_.size() >= sizeof g_pendingTemp) throw Failure(kIo, path_ + ": path too long");
  // mkostemp() writes the final name into temp_ itself, so the copy for the signal handler has to
  // come afterwards.
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) throw Failure(kIo, Errno(path_));
  std::memcpy(g_pendingTemp, temp_.c_str(), temp_.size() + 1);
  // Set last, so the handler never sees a half-copied path.
  g_hasPendingTemp = 1;
  ::fchmod(fd_, secret ? 0600 : (0666 & ~CurrentUmask()));
}

Sink::~Sink() {
  // Leaves standard output open and skips the -1 that Commit() stores.
  if (fd_ > 1) ::close(fd_);
  if (!temp_.empty() && !committed_) {
    ::unlink(temp_.c_str());
    g_hasPendingTemp = 0;
  }
}

// write() may take fewer bytes than offered, so the loop continues from where it stopped. A result
// of 0 counts as failure, otherwise the loop might never end.
void Sink::Write(const char* bytes, std::size_t n) {
  while (n) {
    ssize_t put = ::write(fd_, bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw Failure(kIo, Errno(path_ == "-" ? "standard output" : path_));
    bytes += put;
    n -= static_cast<std::size_t>(put);
  }
}

// Does nothing for standard output and devices, which have no temporary file. If closing or
// renaming fails, committed_ stays false and the destructor deletes the temporary file.
void Sink::Commit() {
  if (temp_.empty()) return;
  int fd = fd_;
  // Cleared before close(), so the destructor cannot close the same number a second time.
  fd_ = -1;
  if (::close(fd) != 0) throw Failure(kIo, Errno(path_));
  if (::rename(temp_.c_str(), path_.c_str()) != 0) throw Failure(kIo, Errno(path_));
  committed_ = true;
  g_hasPendingTemp = 0;
}

void Sink::RefuseBinaryToTerminal() const {
  if (terminal_)
    throw Failure(kUsage, "refusing to write binary output to a terminal: use -o FILE or --out hex|base64");
}

// Bytes from 0x80 up pass, so UTF-8 text such as C3 A9 counts as text, while an escape byte 0x1b
// does not. Empty input counts as text.
bool LooksLikeText(const char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return false;
  }
  return true;
}

void WriteFormatted(Sink& sink, const char* bytes, std::size_t n, Format format, bool plaintext) {
  switch (format) {
    case Format::kRaw:
      // Raw bytes not marked as plaintext are refused on a terminal even if they happen to be
      // printable. Raw output gets no added line break, so the bytes stay exact.
      if (!plaintext || !LooksLikeText(bytes, n)) sink.RefuseBinaryToTerminal();
      sink.Write(bytes, n);
      break;
    case Format::kHex: sink.Write(ToHex(reinterpret_cast<const unsigned char*>(bytes), n) + "\n"); break;
    case Format::kBase64: sink.Write(ToBase64(bytes, n) + "\n"); break;
  }
}

void InstallCleanupHandlers() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, RemovePendingTemp);
}

}  // namespace zeltool
