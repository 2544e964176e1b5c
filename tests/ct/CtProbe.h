// The frame of the constant-time probes. Each program runs one named path of one family
// on inputs marked secret (frame/ConstantTime.h), under Valgrind memcheck; the report is
// judged by memcheck_verdict.cmake. The outputs are declassified and compared with the same
// operation on unmarked inputs, so that a probe also proves it ran the path it names.
//
// Exit status: 0 the path ran and gave the right results, 77 it cannot run here, 2 usage,
// 3 a wrong result.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/ConstantTime.h"

namespace zelct {

inline constexpr int kSkipped = 77;

struct Probe {
  const char* name;
  bool (*available)();
  bool (*run)();
};

inline bool Always() { return true; }

template <std::size_t count>
int Main(int argc, char** argv, const Probe (&probes)[count]) {
  for (const Probe& probe : probes) {
    if (argc != 2 || std::strcmp(argv[1], probe.name) != 0) continue;
    if (!probe.available()) {
      // Under Valgrind the processor is the one it emulates: no AVX-512, VAES, VPCLMULQDQ
      // or SHA extensions, whatever the machine has.
      std::printf("ct-skipped: %s cannot run here (this processor, as seen by the program, lacks it)\n", probe.name);
      return kSkipped;
    }
    if (probe.run()) return 0;
    std::fprintf(stderr, "%s: wrong result\n", probe.name);
    return 3;
  }
  std::fprintf(stderr, "usage: %s", argv[0]);
  for (std::size_t i = 0; i < count; ++i) std::fprintf(stderr, "%s%s", i == 0 ? " " : "|", probes[i].name);
  std::fprintf(stderr, "\n");
  return 2;
}

// Deterministic bytes that are not all alike.
inline std::vector<unsigned char> Filler(std::size_t length, unsigned seed) {
  std::vector<unsigned char> out(length);
  unsigned x = seed * 2654435761u + 12345u;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<unsigned char>(x >> 16);
  }
  return out;
}

// A marked copy: what the probed code reads.
inline std::vector<unsigned char> SecretCopy(const std::vector<unsigned char>& bytes) {
  std::vector<unsigned char> copy(bytes);
  zel::frame::Secret(copy.data(), copy.size());
  return copy;
}

// Makes `length` bytes at `p` public again, so that the probe may compare them.
inline void Public(const void* p, std::size_t length) { zel::frame::Declassify(p, length); }

}  // namespace zelct
