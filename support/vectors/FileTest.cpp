/*
 * Parses vector text line by line into cases. FileTest::Next gathers attribute lines until a blank
 * line or the end of the text, then builds a Case with its own copy of the instructions in force.
 * Case finds keys by linear search and notes in read_ which ones were fetched, from which Unread
 * draws its list. Malformed text ends the reading for good through error_, while a missing key or
 * bad value in a Case throws VectorError.
 */
#include "FileTest.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zel::vectors {
namespace {

std::string_view Trim(std::string_view s) {
  // '\r' counts as space, so that lines ending in CRLF parse like those ending in LF.
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "key = value" (or "key" alone, for a section name) split and trimmed.
std::pair<std::string, std::string> SplitPair(std::string_view s) {
  // Only the first '=' splits: "a = b = c" gives "a" and "b = c".
  const auto equals = s.find('=');
  if (equals == std::string_view::npos) return {std::string(Trim(s)), std::string()};
  return {std::string(Trim(s.substr(0, equals))), std::string(Trim(s.substr(equals + 1)))};
}

template <typename Pairs>
auto FindKey(Pairs& pairs, std::string_view key) {
  return std::find_if(pairs.begin(), pairs.end(), [key](const auto& p) { return p.first == key; });
}

}  // namespace

// read_ runs parallel to attributes_, index by index. It is sized from the member, since the
// parameter has been moved from by then, and so relies on attributes_ being declared before it.
Case::Case(std::string file, std::size_t line, Pairs instructions, Pairs attributes)
    : file_(std::move(file)),
      line_(line),
      instructions_(std::move(instructions)),
      attributes_(std::move(attributes)),
      read_(attributes_.size(), false) {
  // Marked from the start, so that a test which never fetches COUNT does not find it in Unread().
  const auto count = FindKey(attributes_, "COUNT");
  if (count != attributes_.end()) read_[static_cast<std::size_t>(count - attributes_.begin())] = true;
}

std::string Case::Where() const {
  // Peek rather than Get, so that composing a message leaves the read marks alone.
  const std::string count = Peek("COUNT");
  return file_ + ":" + std::to_string(line_) + (count.empty() ? "" : " (COUNT " + count + ")");
}

bool Case::Has(std::string_view key) const { return FindKey(attributes_, key) != attributes_.end(); }

const std::string& Case::Get(std::string_view key) {
  const auto it = FindKey(attributes_, key);
  if (it == attributes_.end()) throw VectorError(Where() + ": no attribute " + std::string(key));
  read_[static_cast<std::size_t>(it - attributes_.begin())] = true;
  return it->second;
}

std::string Case::GetRaw(std::string_view key) {
  // Outside the try, because Get's own error already carries Where(); only DecodeHex's message
  // needs the place and key in front, as in "KEY has an odd number of digits".
  const std::string& hex = Get(key);
  try {
    return DecodeHex(hex);
  } catch (const VectorError& e) {
    throw VectorError(Where() + ": " + std::string(key) + " " + e.what());
  }
}

unsigned long long Case::GetNumber(std::string_view key) {
  const std::string& text = Get(key);
  // At most 19 digits, leading zeros included: the largest, 9999999999999999999, is still below
  // 2^64 - 1 = 18446744073709551615, so stoull cannot overflow.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19) {
    throw VectorError(Where() + ": " + std::string(key) + " is not a decimal number");
  }
  return std::stoull(text);
}

std::string Case::Peek(std::string_view key) const {
  const auto it = FindKey(attributes_, key);
  return it == attributes_.end() ? std::string() : it->second;
}

bool Case::HasInstruction(std::string_view key) const {
  return FindKey(instructions_, key) != instructions_.end();
}

const std::string& Case::Instruction(std::string_view key) const {
  const auto it = FindKey(instructions_, key);
  if (it == instructions_.end()) throw VectorError(Where() + ": no instruction [" + std::string(key) + "]");
  return it->second;
}

std::vector<std::string> Case::Unread() const {
  std::vector<std::string> unread;
  if (skipped_) return unread;
  for (std::size_t i = 0; i < attributes_.size(); ++i) {
    if (!read_[i]) unread.push_back(attributes_[i].first);
  }
  return unread;
}

FileTest::FileTest(std::string_view text, std::string name) : text_(text), name_(std::move(name)) {}

// Returns false so that Next can record the error and end in one statement.
bool FileTest::Fail(std::size_t line, const std::string& what) {
  error_ = name_ + ":" + std::to_string(line) + ": " + what;
  return false;
}

bool FileTest::Next() {
  if (!error_.empty()) return false;
  Case::Pairs attributes;
  std::size_t first = 0;
  while (at_ < text_.size()) {
    // On a last line without a newline, find gives npos and min cuts it to the text's size; at_
    // then lands one past the size, which ends the loop.
    const auto end = std::min(text_.find('\n', at_), text_.size());
    const std::string_view line = Trim(text_.substr(at_, end - at_));
    at_ = end + 1;
    ++lineNumber_;
    if (line.empty()) {
      if (!attributes.empty()) break;  // the blank line after a case
      continue;
    }
    // A comment line inside a case does not end it; only a blank line does.
    if (line.front() == '#') continue;
    if (line.front() == '[') {
      if (!attributes.empty()) return Fail(lineNumber_, "an instruction inside a case (a blank line is missing)");
      // A lone "[" fails here too, so the substr below has two brackets to take off.
      if (line.back() != ']') return Fail(lineNumber_, "an instruction without its closing ]");
      // Instruction lines add up until a case has been read. With [A], [B], a case, [C] and
      // another case, the first case gets A and B, the second only C.
      if (instructionsClosed_) {
        instructions_.clear();  // a new block of instructions replaces the last one
        instructionsClosed_ = false;
      }
      auto pair = SplitPair(line.substr(1, line.size() - 2));
      if (pair.first.empty()) return Fail(lineNumber_, "an instruction without a name");
      instructions_.push_back(std::move(pair));
      continue;
    }
    if (line.find('=') == std::string_view::npos) return Fail(lineNumber_, "neither \"Key = value\" nor [...]");
    auto pair = SplitPair(line);
    if (pair.first.empty()) return Fail(lineNumber_, "an attribute without a name");
    if (FindKey(attributes, pair.first) != attributes.end()) {
      return Fail(lineNumber_, "attribute " + pair.first + " twice in one case");
    }
    if (attributes.empty()) first = lineNumber_;
    attributes.push_back(std::move(pair));
  }
  // The loop also ends at the end of the text, so a last case without a blank line after it is
  // still returned.
  if (attributes.empty()) return false;
  instructionsClosed_ = true;
  // instructions_ is copied, not moved, because the following cases may need the same block.
  current_ = Case(name_, first, instructions_, std::move(attributes));
  ++count_;
  return true;
}

std::string DecodeHex(std::string_view hex) {
  // Checked first, so that hex[2 * i + 1] stays in range below. Callers put the key in front of
  // these messages, which is why they start with a verb.
  if (hex.size() % 2 != 0) throw VectorError("has an odd number of digits");
  std::string out(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = Nibble(hex[2 * i]), low = Nibble(hex[2 * i + 1]);
    if (high < 0 || low < 0) throw VectorError("is not hexadecimal");
    // "4a" gives 4 << 4 | 10 = 74, which is 0x4a.
    out[i] = static_cast<char>(high << 4 | low);
  }
  return out;
}

std::vector<Case> ReadCases(std::string_view text, const std::string& name) {
  FileTest t(text, name);
  std::vector<Case> cases;
  while (t.Next()) cases.push_back(t.Current());
  if (!t.Error().empty()) throw VectorError(t.Error());
  return cases;
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk, line ends included.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw VectorError("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace zel::vectors
