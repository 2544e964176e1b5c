// Counts the heap bytes alive in this process, for "peak extra memory of one call" figures.
// Every allocation in the process goes through the malloc family, which HeapProbe.cpp wraps
// (glibc only); operator new, Crypto++'s aligned blocks and our output buffers included.
#pragma once

#include <cstddef>

namespace zelbench {

// Starts a measurement: the current heap use becomes the baseline.
void HeapProbeStart();
// Largest heap use above the baseline since HeapProbeStart().
std::size_t HeapProbePeak();
// Heap use above the baseline now.
std::size_t HeapProbeCurrent();
// False where the wrappers are not in effect (not glibc).
bool HeapProbeAvailable();

}  // namespace zelbench
