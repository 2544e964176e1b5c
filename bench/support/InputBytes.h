// The benches' input: deterministic bytes of a given size and seed, the same on every run and
// machine, so that two runs (and ours and a reference in one run) work on the same data. A
// shorter input is the prefix of a longer one of the same seed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zelbench {

// splitmix64, eight bytes a step, least significant first.
template <typename Byte = unsigned char>
std::vector<Byte> Bytes(std::size_t n, std::uint64_t seed) {
  static_assert(sizeof(Byte) == 1, "a buffer of bytes");
  std::vector<Byte> out(n);
  std::uint64_t state = seed;
  for (std::size_t at = 0; at < n; at += 8) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    unsigned char step[8];
    for (int i = 0; i < 8; ++i) step[i] = static_cast<unsigned char>(z >> (8 * i));
    std::memcpy(out.data() + at, step, std::min<std::size_t>(8, n - at));
  }
  return out;
}

// 16 MiB made once: the benches whose rows read inputs of every size from one buffer.
inline const std::vector<unsigned char>& SharedInput() {
  static const std::vector<unsigned char> input = Bytes(std::size_t{16} << 20, 1);
  return input;
}

}  // namespace zelbench
