// The wipe on Windows: SecureZeroMemory, which the compiler is told never to drop.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "frame/SecureWipe.h"

namespace zel::frame {

void SystemWipe(void* p, std::size_t n) noexcept { SecureZeroMemory(p, n); }

}  // namespace zel::frame
