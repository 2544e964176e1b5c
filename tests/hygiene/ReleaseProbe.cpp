#include "hygiene/ReleaseProbe.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <cryptopp/allocate.h>

namespace zeltest {
namespace {

// Each block carries its size in front, so every form of delete knows what it releases.
// Aligned for SIMD as Crypto++'s aligned blocks must be.
constexpr std::size_t kHeader = alignof(std::max_align_t) > 16 ? alignof(std::max_align_t) : 16;

enum class Source { kDelete, kDeleteArray, kSecBlock };

// Recording copies into memory of its own (malloc, outside the replaced operators), up to a
// fixed number of blocks, so that recording never allocates through the probe itself.
struct Record {
  Source source;
  std::size_t size;
  char* copy;
};
constexpr std::size_t kMaxRecords = 4096;
Record gRecords[kMaxRecords];
std::atomic<std::size_t> gCount{0};
std::atomic<bool> gArmed{false};

void* Allocate(std::size_t size) {
  void* raw = nullptr;
  if (posix_memalign(&raw, kHeader, size + kHeader) != 0) throw std::bad_alloc();
  *static_cast<std::size_t*>(raw) = size;
  return static_cast<char*>(raw) + kHeader;
}

void Release(void* p, Source source) noexcept {
  if (p == nullptr) return;
  char* raw = static_cast<char*>(p) - kHeader;
  const std::size_t size = *reinterpret_cast<std::size_t*>(raw);
  if (gArmed.load(std::memory_order_relaxed)) {
    const std::size_t i = gCount.fetch_add(1);
    if (i < kMaxRecords) {
      char* copy = static_cast<char*>(std::malloc(size ? size : 1));
      if (copy != nullptr) std::memcpy(copy, p, size);
      gRecords[i] = {source, copy ? size : 0, copy};
    }
  }
  std::free(raw);
}

void Clear() {
  const std::size_t n = std::min(gCount.load(), kMaxRecords);
  for (std::size_t i = 0; i < n; ++i) std::free(gRecords[i].copy);
  gCount = 0;
}

std::vector<ReleasedBlock> gBlocks;

}  // namespace

ReleaseProbe::ReleaseProbe() {
  Clear();
  gBlocks.clear();
  gArmed = true;
}

ReleaseProbe::~ReleaseProbe() {
  Stop();
  Clear();
}

void ReleaseProbe::Stop() { gArmed = false; }

const std::vector<ReleasedBlock>& ReleaseProbe::blocks() {
  Stop();
  gBlocks.clear();
  const std::size_t n = std::min(gCount.load(), kMaxRecords);
  for (std::size_t i = 0; i < n; ++i)
    gBlocks.push_back({gRecords[i].source == Source::kDeleteArray, std::string(gRecords[i].copy, gRecords[i].size),
                       gRecords[i].source == Source::kSecBlock});
  return gBlocks;
}

bool ReleaseProbe::SawBytes(const std::string& secret) {
  for (const auto& b : blocks())
    if (b.bytes.find(secret) != std::string::npos) return true;
  return false;
}

}  // namespace zeltest

// The replaced global allocation functions.
void* operator new(std::size_t size) { return zeltest::Allocate(size); }
void* operator new[](std::size_t size) { return zeltest::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return zeltest::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return zeltest::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { zeltest::Release(p, zeltest::Source::kDelete); }
void operator delete[](void* p) noexcept { zeltest::Release(p, zeltest::Source::kDeleteArray); }
void operator delete(void* p, std::size_t) noexcept { zeltest::Release(p, zeltest::Source::kDelete); }
void operator delete[](void* p, std::size_t) noexcept { zeltest::Release(p, zeltest::Source::kDeleteArray); }
void operator delete(void* p, const std::nothrow_t&) noexcept { zeltest::Release(p, zeltest::Source::kDelete); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { zeltest::Release(p, zeltest::Source::kDeleteArray); }

// Crypto++'s SecBlock memory (Integer words, SecByteBlock): the library's own calls come
// here as well, through the same interposition as operator new's.
void* CryptoPP::AlignedAllocate(size_t size) { return zeltest::Allocate(size); }
void CryptoPP::AlignedDeallocate(void* p) { zeltest::Release(p, zeltest::Source::kSecBlock); }
void* CryptoPP::UnalignedAllocate(size_t size) { return zeltest::Allocate(size); }
void CryptoPP::UnalignedDeallocate(void* p) { zeltest::Release(p, zeltest::Source::kSecBlock); }
