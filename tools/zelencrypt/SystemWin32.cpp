// Files on Windows: the rest of what the tool asks the system, its console, its processors
// and its random generator.
#include "Files.h"
#include "FilesWin32.h"

#include <bcrypt.h>

#include <algorithm>
#include <thread>

#include "Tool.h"

namespace zeltool {

using windows::IsConsole;

bool StderrIsTerminal() { return IsConsole(::GetStdHandle(STD_ERROR_HANDLE)); }

unsigned StderrColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  return static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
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
