// Sees the bytes of every heap block at the moment it is released. The test binary that
// links ReleaseProbe.cpp replaces the global operator new and delete, and the allocation
// functions of Crypto++'s SecBlock (which it calls after its own wipe); while a probe is
// armed, each release records a copy of the block, so a test can tell whether the library
// overwrote key material or plaintext before giving the memory back.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zeltest {

struct ReleasedBlock {
  bool array;             // released by delete[] rather than delete
  std::string bytes;      // its contents as they were at the release
  bool secBlock = false;  // released by Crypto++'s SecBlock allocator, not by delete
};

class ReleaseProbe {
 public:
  ReleaseProbe();   // arms the probe
  ~ReleaseProbe();  // disarms it
  ReleaseProbe(const ReleaseProbe&) = delete;
  ReleaseProbe& operator=(const ReleaseProbe&) = delete;

  // Stops recording; the blocks seen so far stay available.
  void Stop();
  const std::vector<ReleasedBlock>& blocks();

  // True when some released block still holds `secret` (at least 4 bytes) anywhere.
  bool SawBytes(const std::string& secret);
};

}  // namespace zeltest
