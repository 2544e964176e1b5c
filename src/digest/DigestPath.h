// Which implementation an internal digest entry point runs.
#pragma once

namespace zel::digest {

// kBest picks the fastest one this processor supports; kPortable forces the plain C++ code
// (tests run both and compare them).
enum class Path { kBest, kPortable };

}  // namespace zel::digest
