#include "Io.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>  // before sddl.h, which needs its macros

#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include <zelencrypt/CZelBase64.h>

#include "Tool.h"

namespace zeltool {
namespace {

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

}  // namespace

// Input ----------------------------------------------------------------------------------

Input::Input(Input&& other) noexcept
    : name_(std::move(other.name_)),
      data_(other.data_),
      size_(other.size_),
      map_(other.map_),
      mapLength_(other.mapLength_),
      buffer_(std::move(other.buffer_)) {
  if (!map_ && size_) data_ = buffer_.data();
  other.map_ = nullptr;
  other.mapLength_ = 0;
  other.data_ = "";
  other.size_ = 0;
}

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

std::string Unhex(const char* hex) {
  std::string out;
  FromHex(hex, std::strlen(hex), out);
  return out;
}

std::string ToBase64(const char* bytes, std::size_t n) {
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
  out.assign(compact.size() / 4 * 3, '\0');
  if (CZelBase64::BASE64_Decode(out.data(), compact.data(), out.size(), compact.size(), &length) != RB_OK)
    return false;
  out.resize(length);
  return true;
}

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

void Sink::RefuseBinaryToTerminal() const {
  if (terminal_)
    throw Failure(kUsage, "refusing to write binary output to a terminal: use -o FILE or --out hex|base64");
}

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
      if (!plaintext || !LooksLikeText(bytes, n)) sink.RefuseBinaryToTerminal();
      sink.Write(bytes, n);
      break;
    case Format::kHex: sink.Write(ToHex(reinterpret_cast<const unsigned char*>(bytes), n) + "\n"); break;
    case Format::kBase64: sink.Write(ToBase64(bytes, n) + "\n"); break;
  }
}

// Operating system -----------------------------------------------------------------------

#ifdef _WIN32
// Paths arrive as the C runtime gives argv, in the ANSI code page; the wide calls take them
// converted from it. Modes and umask do not exist here: see Sink.

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string SystemMessage(DWORD code) {
  char* text = nullptr;
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD n = ::FormatMessageA(flags, nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n ? std::string(text, n) : "error " + std::to_string(code);
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message;
}

std::string LastError(const std::string& what) { return what + ": " + SystemMessage(::GetLastError()); }

bool IsDirectory(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A console, not merely a character device: _isatty() is true for NUL as well.
bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode);
}

// Reads `h` to its end into `out`; a closed pipe is the end. Returns false with the
// system's error code left in GetLastError().
bool ReadToEnd(HANDLE h, std::string& out, std::size_t limit, bool& tooLarge) {
  char chunk[1 << 16];
  tooLarge = false;
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(h, chunk, sizeof chunk, &got, nullptr)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) return true;
      return false;
    }
    if (got == 0) return true;
    out.append(chunk, got);
    if (out.size() > limit) {
      tooLarge = true;
      return true;
    }
  }
}

// The temporary file of the Sink in progress, for the signal handlers (one at a time). It is
// open with FILE_SHARE_DELETE, so deleting it here takes effect when the process ends.
wchar_t g_pendingTemp[4096];
volatile std::sig_atomic_t g_hasPendingTemp = 0;

extern "C" void RemovePendingTemp(int sig) {
  if (g_hasPendingTemp) ::DeleteFileW(g_pendingTemp);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// "D:P(A;;FA;;;<user>)": a protected ACL (nothing inherited) with full access for the
// current user alone, the counterpart of mode 0600. Empty when the user is not known.
std::wstring OwnerOnlyDescriptor() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::unique_ptr<unsigned char[]> info(new unsigned char[size ? size : 1]);
  std::wstring descriptor;
  wchar_t* sid = nullptr;
  if (size && ::GetTokenInformation(token, TokenUser, info.get(), size, &size) &&
      ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(info.get())->User.Sid, &sid)) {
    descriptor = std::wstring(L"D:P(A;;FA;;;") + sid + L")";
    ::LocalFree(sid);
  }
  ::CloseHandle(token);
  return descriptor;
}

}  // namespace

Input::~Input() {}

// Files are read into memory rather than mapped: a mapped view would keep the file from
// being replaced when it is also the output (-i f -o f), which rename-into-place does.
Input Input::Open(const std::string& path) {
  Input in;
  in.name_ = path.empty() ? "-" : path;
  HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  bool own = in.name_ != "-";
  if (own) {
    std::wstring wide = Wide(path);
    if (IsDirectory(wide)) throw Failure(kIo, in.name_ + ": is a directory");
    h = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw Failure(kIo, LastError(path));
    LARGE_INTEGER size{};
    if (::GetFileType(h) == FILE_TYPE_DISK && ::GetFileSizeEx(h, &size)) {
      auto bytes = static_cast<std::uint64_t>(size.QuadPart);
      if (bytes > kMaxCallLength) {
        ::CloseHandle(h);
        throw Failure(kIo, in.name_ + ": " + std::to_string(bytes) + " bytes, more than the " +
                               std::to_string(kMaxCallLength) + " one library call takes");
      }
      in.buffer_.reserve(static_cast<std::size_t>(bytes));
    }
  }
  bool tooLarge = false;
  bool ok = h && h != INVALID_HANDLE_VALUE && ReadToEnd(h, in.buffer_, kMaxCallLength, tooLarge);
  DWORD error = ::GetLastError();
  if (own) ::CloseHandle(h);
  if (!ok) throw Failure(kIo, in.name_ + ": " + SystemMessage(error));
  if (tooLarge)
    throw Failure(kIo, in.name_ + ": more than the " + std::to_string(kMaxCallLength) +
                           " bytes one library call takes");
  in.data_ = in.buffer_.data();
  in.size_ = in.buffer_.size();
  return in;
}

Sink::Sink(const std::string& path, bool secret) : path_(path.empty() ? "-" : path) {
  if (path_ == "-") {
    fd_ = 1;
    handle_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
    terminal_ = IsConsole(handle_);
    return;
  }
  std::wstring wide = Wide(path_);
  if (IsDirectory(wide)) throw Failure(kIo, path_ + ": is a directory");
  // A device (NUL, CON, a named pipe) is written in place: there is nothing to rename.
  HANDLE existing = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    if (::GetFileType(existing) != FILE_TYPE_DISK) {
      handle_ = existing;
      terminal_ = IsConsole(existing);
      return;
    }
    ::CloseHandle(existing);
  }
  std::string::size_type slash = path_.find_last_of("/\\:");
  std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);

  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (secret) {
    std::wstring sddl = OwnerOnlyDescriptor();
    if (sddl.empty() ||
        !::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
      throw Failure(kIo, path_ + ": cannot make an owner-only access list for a key file");
    attributes.lpSecurityDescriptor = descriptor;
  }
  // CREATE_NEW with a fresh name until one is free: no other process's file is ever opened.
  LARGE_INTEGER counter{};
  ::QueryPerformanceCounter(&counter);
  std::uint64_t seed = static_cast<std::uint64_t>(counter.QuadPart) ^ (std::uint64_t{::GetCurrentProcessId()} << 32);
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE &&
                        (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
       ++attempt) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    const unsigned char name[3] = {static_cast<unsigned char>(seed >> 56), static_cast<unsigned char>(seed >> 48),
                                   static_cast<unsigned char>(seed >> 40)};  // the LCG's best bits
    temp_ = dir + "." + base + ".zelencrypt-" + ToHex(name, sizeof name);
    std::wstring wideTemp = Wide(temp_);
    if (wideTemp.size() >= sizeof g_pendingTemp / sizeof g_pendingTemp[0]) {
      if (descriptor) ::LocalFree(descriptor);
      temp_.clear();
      throw Failure(kIo, path_ + ": path too long");
    }
    h = ::CreateFileW(wideTemp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &attributes, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    error = h == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    if (h != INVALID_HANDLE_VALUE) {
      std::memcpy(g_pendingTemp, wideTemp.c_str(), (wideTemp.size() + 1) * sizeof(wchar_t));
      g_hasPendingTemp = 1;
    }
  }
  if (descriptor) ::LocalFree(descriptor);
  if (h == INVALID_HANDLE_VALUE) {
    temp_.clear();
    throw Failure(kIo, path_ + ": " + SystemMessage(error));
  }
  handle_ = h;
}

Sink::~Sink() {
  if (handle_ && fd_ != 1) ::CloseHandle(handle_);
  if (!temp_.empty() && !committed_) {
    ::DeleteFileW(Wide(temp_).c_str());
    g_hasPendingTemp = 0;
  }
}

void Sink::Write(const char* bytes, std::size_t n) {
  while (n) {
    DWORD put = 0;
    DWORD ask = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    if (!::WriteFile(handle_, bytes, ask, &put, nullptr) || put == 0)
      throw Failure(kIo, LastError(path_ == "-" ? "standard output" : path_));
    bytes += put;
    n -= put;
  }
}

void Sink::Commit() {
  if (temp_.empty()) return;
  HANDLE h = handle_;
  handle_ = nullptr;
  if (!::CloseHandle(h)) throw Failure(kIo, LastError(path_));
  if (!::MoveFileExW(Wide(temp_).c_str(), Wide(path_).c_str(), MOVEFILE_REPLACE_EXISTING))
    throw Failure(kIo, LastError(path_));
  committed_ = true;
  g_hasPendingTemp = 0;
}

void InstallCleanupHandlers() {
  // No newline translation: ciphertext goes through standard input and output unchanged.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  for (int sig : {SIGINT, SIGBREAK, SIGTERM}) std::signal(sig, RemovePendingTemp);
}

bool StderrIsTerminal() { return IsConsole(::GetStdHandle(STD_ERROR_HANDLE)); }

SmallFile ReadSmallFile(const std::string& path, std::size_t limit, std::string& contents, std::string& reason) {
  std::wstring wide = Wide(path);
  if (IsDirectory(wide)) return SmallFile::kNotAFile;
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    reason = SystemMessage(::GetLastError());
    return SmallFile::kCannotOpen;
  }
  bool tooLarge = false;
  bool ok = ReadToEnd(h, contents, limit, tooLarge);
  DWORD error = ::GetLastError();
  ::CloseHandle(h);
  if (!ok) {
    reason = SystemMessage(error);
    return SmallFile::kCannotRead;
  }
  return tooLarge ? SmallFile::kTooLarge : SmallFile::kOk;
}
#else  // POSIX

namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// The temporary file of the Sink in progress, for the signal handlers (one at a time).
char g_pendingTemp[4096];
volatile std::sig_atomic_t g_hasPendingTemp = 0;

extern "C" void RemovePendingTemp(int sig) {
  if (g_hasPendingTemp) ::unlink(g_pendingTemp);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

mode_t CurrentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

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
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kMaxCallLength) {
      if (fd) ::close(fd);
      throw Failure(kIo, in.name_ + ": " + std::to_string(size) + " bytes, more than the " +
                             std::to_string(kMaxCallLength) + " one library call takes");
    }
    // Mapped, not copied; populated up front since every byte is read once, in order.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map != MAP_FAILED) {
      ::madvise(map, size, MADV_SEQUENTIAL);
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
      int saved = errno;
      if (fd) ::close(fd);
      errno = saved;
      throw Failure(kIo, Errno(in.name_));
    }
    if (got == 0) break;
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
  std::string::size_type slash = path_.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  temp_ = (slash == std::string::npos ? std::string() : dir) + "." + base + ".zelencrypt-XXXXXX";
  if (temp_.size() >= sizeof g_pendingTemp) throw Failure(kIo, path_ + ": path too long");
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) throw Failure(kIo, Errno(path_));
  std::memcpy(g_pendingTemp, temp_.c_str(), temp_.size() + 1);
  g_hasPendingTemp = 1;
  ::fchmod(fd_, secret ? 0600 : (0666 & ~CurrentUmask()));
}

Sink::~Sink() {
  if (fd_ > 1) ::close(fd_);
  if (!temp_.empty() && !committed_) {
    ::unlink(temp_.c_str());
    g_hasPendingTemp = 0;
  }
}

void Sink::Write(const char* bytes, std::size_t n) {
  while (n) {
    ssize_t put = ::write(fd_, bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw Failure(kIo, Errno(path_ == "-" ? "standard output" : path_));
    bytes += put;
    n -= static_cast<std::size_t>(put);
  }
}

void Sink::Commit() {
  if (temp_.empty()) return;
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw Failure(kIo, Errno(path_));
  if (::rename(temp_.c_str(), path_.c_str()) != 0) throw Failure(kIo, Errno(path_));
  committed_ = true;
  g_hasPendingTemp = 0;
}

void InstallCleanupHandlers() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, RemovePendingTemp);
}

bool StderrIsTerminal() { return ::isatty(2); }

SmallFile ReadSmallFile(const std::string& path, std::size_t limit, std::string& contents, std::string& reason) {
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
  char chunk[4096];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int saved = errno;
      ::close(fd);
      reason = std::strerror(saved);
      return SmallFile::kCannotRead;
    }
    if (got == 0) break;
    contents.append(chunk, static_cast<std::size_t>(got));
    if (contents.size() > limit) {
      ::close(fd);
      return SmallFile::kTooLarge;
    }
  }
  ::close(fd);
  return SmallFile::kOk;
}

#endif

}  // namespace zeltool
