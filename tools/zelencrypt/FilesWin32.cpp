// Files on Windows. Paths arrive as the C runtime gives argv, in the ANSI code page; the
// wide calls take them converted from it. Modes and umask do not exist here: access lists
// take their place (see Sink).
#include "Files.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>  // before sddl.h and bcrypt.h, which need its macros

#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <thread>

#include "Progress.h"
#include "Stream.h"
#include "Text.h"
#include "Tool.h"

namespace zeltool {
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

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t Stored(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

bool Valid(HANDLE h) { return h && h != INVALID_HANDLE_VALUE; }

bool IsDirectory(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A console, not merely a character device: _isatty() is true for NUL as well.
bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return Valid(h) && ::GetConsoleMode(h, &mode);
}

// Whether two handles are the same file on disk (standard output redirected to the target).
bool SameDiskFile(HANDLE a, HANDLE b) {
  if (!Valid(a) || !Valid(b) || ::GetFileType(a) != FILE_TYPE_DISK || ::GetFileType(b) != FILE_TYPE_DISK) return false;
  FILE_ID_INFO x{}, y{};
  return ::GetFileInformationByHandleEx(a, FileIdInfo, &x, sizeof x) &&
         ::GetFileInformationByHandleEx(b, FileIdInfo, &y, sizeof y) && x.VolumeSerialNumber != 0 &&
         x.VolumeSerialNumber == y.VolumeSerialNumber && std::memcmp(&x.FileId, &y.FileId, sizeof x.FileId) == 0;
}

// One ReadFile call of at most `n` bytes; a closed pipe is the end (0 bytes). Returns false
// with the system's error code left in GetLastError().
bool ReadSome(HANDLE h, char* buffer, std::size_t n, std::size_t& got) {
  DWORD ask = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
  DWORD read = 0;
  got = 0;
  if (!::ReadFile(h, buffer, ask, &read, nullptr)) {
    DWORD error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return true;
    ::SetLastError(error);
    return false;
  }
  got = read;
  return true;
}

// Temporary files in progress, for the signal handlers: a handler may only delete names it
// finds here, so they are copied into fixed storage when a Sink starts. They are open with
// FILE_SHARE_DELETE, so deleting one here takes effect when the process ends.
constexpr int kPendingSlots = 4;
constexpr std::size_t kPendingLength = 4096;
wchar_t g_pending[kPendingSlots][kPendingLength];
volatile std::sig_atomic_t g_pendingUsed[kPendingSlots];

void AddPending(const std::wstring& path) {
  if (path.size() >= kPendingLength) return;
  for (int i = 0; i < kPendingSlots; ++i) {
    if (!g_pendingUsed[i]) {
      std::memcpy(g_pending[i], path.c_str(), (path.size() + 1) * sizeof(wchar_t));
      g_pendingUsed[i] = 1;
      return;
    }
  }
}

void RemovePending(const std::wstring& path) {
  for (int i = 0; i < kPendingSlots; ++i)
    if (g_pendingUsed[i] && path == g_pending[i]) g_pendingUsed[i] = 0;
}

extern "C" void RemovePendingTemps(int sig) {
  for (int i = 0; i < kPendingSlots; ++i)
    if (g_pendingUsed[i]) ::DeleteFileW(g_pending[i]);
  // The --progress meter's line goes too.
  const char* eraser = nullptr;
  if (const std::size_t n = ProgressEraser(eraser)) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), eraser, static_cast<DWORD>(n), &written, nullptr);
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), "\r", 1, &written, nullptr);
  }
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

// Creates a fresh file beside `target`. CREATE_NEW never opens anyone else's file, and the
// name is not guessable. `descriptor` is the access list it starts with (null: inherited
// from the directory). Returns INVALID_HANDLE_VALUE with the error in GetLastError().
HANDLE CreateTemporary(const std::string& target, PSECURITY_DESCRIPTOR descriptor, std::string& temp) {
  std::string::size_type slash = target.find_last_of("/\\:");
  std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.lpSecurityDescriptor = descriptor;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned char bits[4] = {static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
                                   static_cast<unsigned char>(random()), static_cast<unsigned char>(random())};
    temp = dir + "." + base + ".zelencrypt-" + ToHex(bits, sizeof bits);
    HANDLE h = ::CreateFileW(Wide(temp).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &attributes,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
  }
  ::SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// Puts the finished temporary file in the target's place. ReplaceFileW keeps the replaced
// file's access list and attributes (the counterpart of keeping its mode). A target that is
// open, as the input of the same command is, cannot be renamed over but can be renamed
// away: ReplaceFileW with a backup name does that, and the backup (the old contents) is
// then deleted. A new file, or a refusal, is a plain rename over the target. A key file
// (`keepOwnAcl`) is always renamed, so that it keeps its owner-only list whatever the file
// it replaces allowed. Returns false with the error in GetLastError(), the target then as
// it was.
bool PutInPlace(const std::wstring& temp, const std::wstring& target, bool keepOwnAcl) {
  const DWORD flags = REPLACEFILE_IGNORE_MERGE_ERRORS;
  if (keepOwnAcl)
    return ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, flags, nullptr, nullptr)) return true;
  const std::wstring aside = temp + L".old";
  bool asideFree = ::GetFileAttributesW(aside.c_str()) == INVALID_FILE_ATTRIBUTES;
  bool targetExists = ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (targetExists && asideFree &&
      ::ReplaceFileW(target.c_str(), temp.c_str(), aside.c_str(), flags, nullptr, nullptr)) {
    ::DeleteFileW(aside.c_str());  // open elsewhere, it goes when the last handle closes
    return true;
  }
  bool moved = ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  DWORD error = ::GetLastError();
  // A half-done replacement may have moved the old file aside: finish it or undo it.
  if (asideFree && ::GetFileAttributesW(aside.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (moved)
      ::DeleteFileW(aside.c_str());
    else
      ::MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
  }
  ::SetLastError(error);
  return moved;
}

}  // namespace

// Input ----------------------------------------------------------------------------------

InputFile::InputFile(const std::string& path) : name_(path.empty() ? "-" : path) {
  HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  if (name_ != "-") {
    std::wstring wide = Wide(path);
    h = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // A directory cannot be opened as a file: say so rather than "access is denied".
      DWORD error = ::GetLastError();
      if (IsDirectory(wide)) throw Failure(kIo, name_ + ": is a directory");
      throw Failure(kIo, name_ + ": " + SystemMessage(error));
    }
    owned_ = true;
  } else if (!Valid(h)) {
    throw Failure(kIo, name_ + ": " + SystemMessage(ERROR_INVALID_HANDLE));
  }
  handle_ = Stored(h);
  if (::GetFileType(h) == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      if (owned_) ::CloseHandle(h);
      throw Failure(kIo, name_ + ": is a directory");
    }
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(h, &size)) knownSize_ = static_cast<std::int64_t>(size.QuadPart);
  }
  ProgressInputOpened(knownSize_);
}

InputFile::~InputFile() {
  if (view_) {
    Wipe(view_, kViewSize);  // bytes read into it may be plaintext
    std::free(view_);
  }
  if (owned_) ::CloseHandle(Handle(handle_));
}

// Read into the file's own buffer: a mapped view would keep the file from being replaced
// when it is also the output, which the rename into place needs.
const char* InputFile::View(std::size_t& n) {
  if (!view_) {
    view_ = std::malloc(kViewSize);
    if (!view_) throw std::bad_alloc();
  }
  n = Read(static_cast<char*>(view_), kViewSize);
  return static_cast<const char*>(view_);
}

std::size_t InputFile::Read(char* buffer, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    std::size_t got = 0;
    if (!ReadSome(Handle(handle_), buffer + done, n - done, got)) throw Failure(kIo, LastError(name_));
    if (got == 0) break;
    done += got;
    ProgressCount(got);
  }
  return done;
}

// Output ---------------------------------------------------------------------------------

Sink::Sink(const std::string& path, bool secret) : path_(path.empty() ? "-" : path), secret_(secret) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (path_ == "-") {
    handle_ = Stored(out);
    terminal_ = IsConsole(out);
    return;
  }
  std::wstring wide = Wide(path_);
  if (IsDirectory(wide)) throw Failure(kIo, path_ + ": is a directory");
  // Opened once to learn what it is: a named pipe's instance is taken by the first open,
  // so a device or pipe keeps this handle.
  HANDLE existing = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (existing == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_PIPE_BUSY) throw Failure(kIo, LastError(path_));
  bool exists = existing != INVALID_HANDLE_VALUE || ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (existing != INVALID_HANDLE_VALUE) {
    if (::GetFileType(existing) != FILE_TYPE_DISK) {
      // NUL, CON, a named pipe: nothing to replace, written in place.
      handle_ = Stored(existing);
      owned_ = true;
      terminal_ = IsConsole(existing);
      return;
    }
    bool isStandardOutput = SameDiskFile(existing, out);
    ::CloseHandle(existing);
    if (isStandardOutput) {
      // The file standard output was redirected to: write where it writes, at its position.
      handle_ = Stored(out);
      return;
    }
  }
  target_ = path_;

  // A key file starts owner-only; so does a replacement, which ReplaceFileW gives the old
  // file's access list when it is put in place (should it be refused, the file stays
  // owner-only): the temporary file is never readable by more users than the final one. A
  // new ordinary file inherits the directory's list, as any new file would.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (secret || exists) {
    std::wstring sddl = OwnerOnlyDescriptor();
    if (sddl.empty() ||
        !::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
      throw Failure(kIo, path_ + ": cannot make an owner-only access list for the temporary file");
  }
  HANDLE h = CreateTemporary(target_, descriptor, temp_);
  DWORD error = ::GetLastError();
  if (descriptor) ::LocalFree(descriptor);
  if (h == INVALID_HANDLE_VALUE) {
    temp_.clear();
    throw Failure(kIo, path_ + ": " + SystemMessage(error));
  }
  handle_ = Stored(h);
  owned_ = true;
  AddPending(Wide(temp_));
}

Sink::~Sink() {
  if (owned_) ::CloseHandle(Handle(handle_));
  if (!temp_.empty() && !committed_) {
    std::wstring wideTemp = Wide(temp_);
    ::DeleteFileW(wideTemp.c_str());
    RemovePending(wideTemp);
  }
}

void Sink::Write(const char* bytes, std::size_t n) {
  const ProgressPause pause(terminal_);
  while (n) {
    DWORD put = 0;
    DWORD ask = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    if (!::WriteFile(Handle(handle_), bytes, ask, &put, nullptr) || put == 0)
      throw Failure(kIo, LastError(owned_ ? path_ : "standard output"));
    bytes += put;
    n -= put;
  }
}

void Sink::Commit() {
  EndProgress();  // the work is done: the meter's line goes before anything else is said
  if (temp_.empty()) return;
  HANDLE h = Handle(handle_);
  owned_ = false;
  // On disk before it takes the old file's place: a crash leaves the old file or the new.
  if (!::FlushFileBuffers(h)) {
    DWORD error = ::GetLastError();
    ::CloseHandle(h);
    throw Failure(kIo, path_ + ": " + SystemMessage(error));
  }
  if (!::CloseHandle(h)) throw Failure(kIo, LastError(path_));
  std::wstring wideTemp = Wide(temp_), wideTarget = Wide(target_);
  if (!PutInPlace(wideTemp, wideTarget, secret_)) throw Failure(kIo, LastError(path_));
  committed_ = true;
  RemovePending(wideTemp);
}

void InstallCleanupHandlers() {
  // No newline translation: ciphertext goes through standard input and output unchanged.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  for (int sig : {SIGINT, SIGBREAK, SIGTERM}) std::signal(sig, RemovePendingTemps);
}

bool PathMissing(const std::string& path) {
  if (::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool StderrIsTerminal() { return IsConsole(::GetStdHandle(STD_ERROR_HANDLE)); }

unsigned StderrColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  return static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
}

bool ReadsAlone(const std::string& path) {
  if (path.empty() || path == "-") return false;
  const std::wstring wide = Wide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  HANDLE h = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return true;
  // A disk file, and not the one standard output writes to (its contents depend on the
  // lines before it).
  const bool alone = ::GetFileType(h) == FILE_TYPE_DISK && !SameDiskFile(h, ::GetStdHandle(STD_OUTPUT_HANDLE));
  ::CloseHandle(h);
  return alone;
}

std::int64_t RegularFileSize(const std::string& path) {
  HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  const bool standardInput = path.empty() || path == "-";
  if (!standardInput)
    h = ::CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
  std::int64_t known = -1;
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER size{};
  if (Valid(h) && ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && ::GetFileSizeEx(h, &size))
    known = static_cast<std::int64_t>(size.QuadPart);
  if (!standardInput && Valid(h)) ::CloseHandle(h);
  return known;
}

unsigned UsableCores() {
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process) {
    unsigned count = 0;
    for (; process; process &= process - 1) ++count;
    return count;
  }
  const unsigned threads = std::thread::hardware_concurrency();
  return threads ? threads : 1;
}

namespace {

// Appends what `h` holds up to its end, stopping once more than `limit` bytes are read.
SmallFile ReadToEnd(HANDLE h, std::size_t limit, std::string& contents, std::string& reason) {
  char chunk[4096];
  for (;;) {
    std::size_t got = 0;
    if (!ReadSome(h, chunk, sizeof chunk, got)) {
      reason = SystemMessage(::GetLastError());
      return SmallFile::kCannotRead;
    }
    if (got == 0) return SmallFile::kOk;
    contents.append(chunk, got);
    if (contents.size() > limit) return SmallFile::kTooLarge;
  }
}

}  // namespace

// No permission check here (see Files.h): `exposedMode` stays 0.
SmallFile ReadSmallFile(const std::string& path, std::size_t limit, std::string& contents, std::string& reason,
                        unsigned* exposedMode) {
  if (exposedMode) *exposedMode = 0;
  std::wstring wide = Wide(path);
  if (IsDirectory(wide)) return SmallFile::kNotAFile;
  HANDLE h =
      ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    reason = SystemMessage(::GetLastError());
    return SmallFile::kCannotOpen;
  }
  SmallFile result = ReadToEnd(h, limit, contents, reason);
  ::CloseHandle(h);
  return result;
}

// A descriptor of the C runtime, as a parent passes one on Windows; 0 is standard input.
SmallFile ReadSmallDescriptor(int fd, std::size_t limit, std::string& contents, std::string& reason) {
  HANDLE h = fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (!Valid(h)) {
    reason = "not an open descriptor";
    return SmallFile::kCannotOpen;
  }
  return ReadToEnd(h, limit, contents, reason);
}

bool IsExistingFile(const std::string& path) {
  const std::wstring wide = Wide(path);
  DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // NUL, CON and named pipes answer too: only a file on disk is one that would be replaced.
  HANDLE h = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return true;  // there, though not ours to open: not to be replaced blindly
  bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
  ::CloseHandle(h);
  return disk;
}

void RandomBytes(char* out, std::size_t n) {
  // The system's preferred generator, without opening an algorithm provider.
  while (n) {
    const ULONG step = static_cast<ULONG>(std::min<std::size_t>(n, 1u << 20));
    const NTSTATUS status =
        ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out), step, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) throw Failure(kIo, "BCryptGenRandom: status " + std::to_string(status));
    out += step;
    n -= step;
  }
}

}  // namespace zeltool
