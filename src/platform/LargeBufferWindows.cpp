#include "platform/LargeBuffer.h"

namespace zel::platform {

// Windows gives large pages only to VirtualAlloc with a privilege few processes hold, never
// to heap blocks that the caller releases with delete[]: ordinary pages it is.
void AdviseLargeBlock(void*, std::size_t) noexcept {}

}  // namespace zel::platform
