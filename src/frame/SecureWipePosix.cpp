// The wipe on every system but Windows: the C library's memset, called through a volatile
// pointer, so that the fill can be neither dropped nor expanded in place.
#include <cstring>

#include "frame/SecureWipe.h"

namespace zel::frame {
namespace {

void* ZeroFill(void* p, std::size_t n) noexcept { return std::memset(p, 0, n); }
void* (*const volatile kZeroFill)(void*, std::size_t) noexcept = &ZeroFill;

}  // namespace

void SystemWipe(void* p, std::size_t n) noexcept { kZeroFill(p, n); }

}  // namespace zel::frame
