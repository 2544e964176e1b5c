// CZelWipe: the library's own wipe, for callers.
#include <zelencrypt/CZelWipe.h>

#include "frame/SecureWipe.h"

void CZelWipe::Wipe(void* p, std::size_t n) noexcept { zel::frame::SecureWipe(p, n); }
