// The stream targets' driver: a message fed in pieces cut by the input, each update into a
// buffer of exactly the promised size, some first offered no room at all (a refusal that
// must consume nothing), and the outcome made comparable with a one-shot call's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zelencrypt/ZelResult.h>

#include "FuzzSupport.h"

namespace zelfuzz {

struct Outcome {
  int result = RESULT_OK;
  std::vector<char> bytes;
  std::size_t filler = 0;
  bool operator==(const Outcome& o) const { return result == o.result && bytes == o.bytes && filler == o.filler; }
};

inline Outcome Refused(int result) { return {result, {}, 0}; }

// Piece lengths from a seed: 0 to 40 bytes, empty pieces included.
class Cuts {
 public:
  explicit Cuts(std::uint32_t seed) : state_(seed | 1u) {}
  std::size_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 16) % 41;
  }
  // Whether the next update is first offered no room.
  bool Probe() {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 20) % 4 == 0;
  }

 private:
  std::uint32_t state_;
};

// `stream` has Update(data, length, out, capacity, written) and Final(out, capacity,
// written, filler) with the classes' result codes; `slack` is what an update may write
// beyond its length, `finalRoom` what Final may write.
template <typename Stream>
Outcome Drive(Stream& stream, const std::vector<char>& message, std::uint32_t seed, std::size_t slack,
              std::size_t finalRoom) {
  Cuts cuts(seed);
  Outcome o;
  std::size_t at = 0;
  do {
    std::size_t n = cuts.Next();
    if (n > message.size() - at) n = message.size() - at;
    const std::vector<char> piece(message.begin() + static_cast<std::ptrdiff_t>(at),
                                  message.begin() + static_cast<std::ptrdiff_t>(at + n));
    std::vector<char> room(n + slack);
    std::size_t written = 0;
    if (cuts.Probe()) {
      const int r = stream.Update(piece.empty() ? nullptr : piece.data(), n, nullptr, 0, written);
      ZEL_FUZZ_CHECK(r == RESULT_OK || r == RESULT_INVALID_SIZE);
      if (r == RESULT_OK) ZEL_FUZZ_CHECK(written == 0);
      if (r == RESULT_OK) {
        at += n;
        continue;
      }
    }
    const int r = stream.Update(piece.empty() ? nullptr : piece.data(), n, room.empty() ? nullptr : room.data(),
                                room.size(), written);
    ZEL_FUZZ_CHECK(r == RESULT_OK);
    ZEL_FUZZ_CHECK(written <= room.size());
    o.bytes.insert(o.bytes.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(written));
    at += n;
  } while (at < message.size());
  std::vector<char> room(finalRoom);
  std::size_t written = 0, filler = 0;
  if (cuts.Probe()) {
    const int r = stream.Final(nullptr, 0, written, filler);
    if (r != RESULT_INVALID_SIZE) {
      if (r != RESULT_OK) return Refused(r);
      ZEL_FUZZ_CHECK(written == 0);
      o.filler = filler;
      return o;
    }
  }
  o.result = stream.Final(room.data(), room.size(), written, filler);
  if (o.result != RESULT_OK) return Refused(o.result);
  ZEL_FUZZ_CHECK(written <= room.size());
  o.bytes.insert(o.bytes.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(written));
  o.filler = filler;
  return o;
}

}  // namespace zelfuzz
