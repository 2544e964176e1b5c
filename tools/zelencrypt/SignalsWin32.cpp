// Files on Windows: the temporary files removed on Ctrl+C, Ctrl+Break and SIGTERM, and
// standard input and output in binary mode.
#include "Files.h"
#include "FilesWin32.h"

#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "Progress.h"

namespace zeltool {
namespace {

// The temporary files in progress (windows::AddPending), where a handler may read them.
// They are open with FILE_SHARE_DELETE, so deleting one here takes effect when the process
// ends.
constexpr int kPendingSlots = 4;
constexpr std::size_t kPendingLength = 4096;
wchar_t g_pending[kPendingSlots][kPendingLength];
volatile std::sig_atomic_t g_pendingUsed[kPendingSlots];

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

}  // namespace

namespace windows {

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

}  // namespace windows

void InstallCleanupHandlers() {
  // No newline translation: ciphertext goes through standard input and output unchanged.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  for (int sig : {SIGINT, SIGBREAK, SIGTERM}) std::signal(sig, RemovePendingTemps);
}

}  // namespace zeltool
