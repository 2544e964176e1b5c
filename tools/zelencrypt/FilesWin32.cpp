// Files on Windows: inputs, small files read whole, and what a path names. Paths arrive as
// the C runtime gives argv, in the ANSI code page; the wide calls take them converted from
// it. Outputs are SinkWin32.cpp's, the signal handlers SignalsWin32.cpp's, the rest of the
// system SystemWin32.cpp's.
#include "FilesWin32.h"
#include "Files.h"

#include <io.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "Progress.h"
#include "Stream.h"
#include "Tool.h"

namespace zeltool {
namespace windows {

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

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return Valid(h) && ::GetConsoleMode(h, &mode);
}

bool SameDiskFile(HANDLE a, HANDLE b) {
  if (!Valid(a) || !Valid(b) || ::GetFileType(a) != FILE_TYPE_DISK || ::GetFileType(b) != FILE_TYPE_DISK) return false;
  FILE_ID_INFO x{}, y{};
  return ::GetFileInformationByHandleEx(a, FileIdInfo, &x, sizeof x) &&
         ::GetFileInformationByHandleEx(b, FileIdInfo, &y, sizeof y) && x.VolumeSerialNumber != 0 &&
         x.VolumeSerialNumber == y.VolumeSerialNumber && std::memcmp(&x.FileId, &y.FileId, sizeof x.FileId) == 0;
}

}  // namespace windows

using windows::Handle;
using windows::IsDirectory;
using windows::LastError;
using windows::SameDiskFile;
using windows::Stored;
using windows::SystemMessage;
using windows::Valid;
using windows::Wide;

namespace {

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

}  // namespace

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

bool PathMissing(const std::string& path) {
  if (::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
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

}  // namespace zeltool
