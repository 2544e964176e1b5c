// Cheaper first touch of large fresh heap blocks: the allocator maps them anew on every
// call, and faulting them in 4 KiB at a time costs more than the cipher that fills them.
#pragma once

#include <cstddef>

namespace zel::platform {

// Blocks of at least this many bytes are advised: the allocator maps them on their own
// (glibc's mmap threshold stops growing at 32 MiB), so the advice reaches no other block.
inline constexpr std::size_t kLargeBlockBytes = std::size_t{32} << 20;

// Asks the system to back the whole pages inside [block, block + size) with huge pages
// where it offers them (transparent huge pages in madvise or always mode); a no-op where
// it does not. Contents are kept; nothing else about the block changes.
void AdviseLargeBlock(void* block, std::size_t size) noexcept;

}  // namespace zel::platform
