// Files on Windows: outputs, written to a temporary file beside the target and put in its
// place when complete (see Sink in Files.h). Modes and umask do not exist here: access
// lists take their place.
#include "Files.h"
#include "FilesWin32.h"

#include <sddl.h>

#include <memory>
#include <random>

#include "Progress.h"
#include "Text.h"
#include "Tool.h"

namespace zeltool {

using windows::AddPending;
using windows::Handle;
using windows::IsConsole;
using windows::IsDirectory;
using windows::LastError;
using windows::RemovePending;
using windows::SameDiskFile;
using windows::Stored;
using windows::SystemMessage;
using windows::Wide;

namespace {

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

}  // namespace zeltool
