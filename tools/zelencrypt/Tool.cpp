#include "Tool.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <zelencrypt/ZelResult.h>

#include "Progress.h"

namespace zeltool {

std::string ResultName(int rc) {
  switch (rc) {
    case RESULT_OK:
      return "RESULT_OK";
    case RESULT_INVALID_SIZE:
      return "RESULT_INVALID_SIZE";
    case RESULT_INVALID_PARAM:
      return "RESULT_INVALID_PARAM";
    case RESULT_NOT_BLOCK_ALIGNED:
      return "RESULT_NOT_BLOCK_ALIGNED";
    case RESULT_CRYPTO_EXCEPTION:
      return "RESULT_CRYPTO_EXCEPTION";
    default:
      return "result " + std::to_string(rc);
  }
}

void ThrowCipherResult(const std::string& command, int rc, bool decrypting) {
  // The tool never hands the library a null pointer, so each code has one cause here.
  std::string words;
  switch (rc) {
    case RESULT_INVALID_PARAM:
      words = "the input is empty";
      break;
    case RESULT_INVALID_SIZE:
      words = "the input is too large for one library call";
      break;
    case RESULT_NOT_BLOCK_ALIGNED:
      words = decrypting ? "the ciphertext is not whole cipher blocks, or the filler count exceeds it"
                         : "the input is not whole cipher blocks and the padding adds none";
      break;
    case RESULT_CRYPTO_EXCEPTION:
      words = decrypting ? "invalid padding (wrong key, filler count, mode or padding, or damaged data)"
                         : "the cipher refused this padding for this mode";
      break;
    default:
      words = "unexpected result";
      break;
  }
  throw Failure(kRefused, command + ": " + words + " (" + ResultName(rc) + ")");
}

void Notice(const std::string& message) {
  const ProgressPause pause;  // on a line of its own, not over the meter
  std::fprintf(stderr, "zelencrypt: %s\n", message.c_str());
}

bool DevelopmentSettings() { return ZEL_TOOL_DEVELOPMENT_SETTINGS != 0; }

namespace {

std::string Comparable(const std::string& word) {
  // For an empty or all-dash word the search returns npos; taking the smaller value makes substr
  // return an empty string instead of throwing.
  std::string s = word.substr(std::min(word.find_first_not_of('-'), word.size()));
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Optimal string alignment distance: insertions, deletions, substitutions and swaps of
// neighbours, the typing mistakes people make.
std::size_t Distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string Nearest(const std::string& word, const std::vector<std::string>& candidates) {
  const std::string typed = Comparable(word);
  if (typed.empty()) return std::string();
  // A one-letter word is one edit from every other letter: only its case is corrected
  // ("-B" for "-b"), so that "-z" is not offered "-h" at random.
  const std::size_t limit = typed.size() == 1 ? 0 : std::max<std::size_t>(1, typed.size() / 2);
  std::string best;
  // Starting just above the limit shuts out anything further away: a five-letter word allows two
  // edits, and when no candidate is that close the result is empty.
  std::size_t bestDistance = limit + 1;
  for (const std::string& candidate : candidates) {
    const std::string c = Comparable(candidate);
    std::size_t distance = Distance(typed, c);
    // The start of a candidate counts as close however much is left out: "dec" is four edits from
    // "decrypt", but is lowered to its limit of 1.
    if (typed.size() >= 2 && c.compare(0, typed.size(), typed) == 0) distance = std::min(distance, limit);
    // Being strictly smaller, the test keeps the earlier of two equally near candidates.
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace zeltool
