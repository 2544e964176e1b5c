// Ways of cutting a message into the pieces of an incremental digest or CRC, shared by the
// public, white-box and reference tests so that all of them feed the same splits.
#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

#include "support/TestSupport.h"

namespace zeltest {

// The piece lengths repeat in turn until the message is used up; the last piece is cut to
// what remains. An empty list hands the whole message over in one update.
struct Split {
  const char* name;
  std::vector<std::size_t> pieces;
};

// GoogleTest names a failing case by this.
inline void PrintTo(const Split& split, std::ostream* os) { *os << split.name; }

inline const Split kSplits[] = {
    {"Whole", {}},
    {"SingleBytes", {1}},
    {"EmptyUpdatesBetween", {0, 7, 0, 0, 13}},
    {"InsideOneBlock", {5, 11, 20}},
    {"WholeBlocks", {64}},
    {"AcrossBlockEdges", {63, 2, 65}},
    {"BufferedThenLarge", {1, 191}},   // a large update that completes the buffer first
    {"AtThePaddingEdge", {55, 1, 8}},  // pieces ending at 55, 56 and 64
    {"LargeThenOneByte", {130, 1}},
    {"Primes", {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71}},
};

// 0..200, then a few lengths over many blocks.
inline std::vector<std::size_t> StreamLengths() {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (std::size_t n : {255u, 256u, 1000u, 4099u, 65536u + 17u}) lengths.push_back(n);
  return lengths;
}

// Calls feed(piece, length) for each piece of `message` under `split`. Every piece is a
// copy of exactly its own length, so AddressSanitizer sees a read past the end of a piece;
// an empty piece is handed over as a null pointer.
template <typename Feed>
void FeedPieces(const Split& split, const Bytes& message, Feed&& feed) {
  std::size_t offset = 0, turn = 0;
  do {
    std::size_t n = message.size() - offset;
    if (!split.pieces.empty()) {
      const std::size_t want = split.pieces[turn++ % split.pieces.size()];
      if (want < n) n = want;
    }
    if (n == 0) {
      feed(static_cast<const char*>(nullptr), std::size_t{0});
    } else {
      const Bytes piece(message.begin() + static_cast<std::ptrdiff_t>(offset),
                        message.begin() + static_cast<std::ptrdiff_t>(offset + n));
      feed(piece.data(), n);
    }
    offset += n;
  } while (offset < message.size());
}

}  // namespace zeltest
