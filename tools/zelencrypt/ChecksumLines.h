// The lines of md5sum/sha1sum checksum lists, written and read as md5sum does: "DIGEST  NAME",
// "DIGEST *NAME", BSD's "TAG (NAME) = DIGEST" and "DIGEST NAME", and the escaped names of
// each. Apart from the digest family (digest.cpp), so that the fuzz targets reach the
// reading from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zeltool {

// The name as md5sum writes it when a line must be escaped.
std::string Escape(const std::string& name);

// md5sum's reading of an escaped name: only \\, \n and \r, and no NUL byte.
bool Unescape(std::string& name);

// md5sum reads a line as a C string: an unescaped name or a digest ends at a NUL byte.
std::string UpToNul(const std::string& text);

// The line written for `name`: BSD's "TAG (NAME) = DIGEST" with `bsd`, else "DIGEST  NAME"
// (" *NAME" with `binary`); a backslash first and the name escaped when it holds a
// backslash, a line feed or a carriage return. With `zero` (md5sum -z) the line ends in a
// NUL byte instead of a line feed, and the name is never escaped.
std::string SumLine(const char* tag, const std::string& digest, const std::string& name, bool bsd, bool binary,
                    bool zero = false);

// Splits checksum lines of one algorithm (`tag` its BSD name, `hexDigits` its digest's
// length) as md5sum does, corner for corner. It keeps md5sum's memory, across every list
// read with it, of whether lines read "DIGEST NAME" (BSD's md5 -r).
class LineSplitter {
 public:
  LineSplitter(const char* tag, std::size_t hexDigits) : tag_(tag), hexDigits_(hexDigits) {}
  // `line` without its line end; false for a malformed line.
  bool Split(const std::string& line, std::string& digest, std::string& name);

 private:
  bool SplitBsd(const std::string& rest, bool escaped, std::string& digest, std::string& name);

  const char* tag_;
  std::size_t hexDigits_;
  int bsdReversed_ = -1;  // -1 not yet known, 0 no, 1 yes
};

// Fills `out` with up to `n` bytes of the list and returns how many; 0 at its end.
using ListSource = std::function<std::size_t(char* out, std::size_t n)>;

// One line of a list that is neither a comment nor blank, numbered from 1 in the list.
struct ListLine {
  std::uintmax_t number = 0;
  bool wellFormed = false;
  std::string digest, name;
};

// The lines of a checksum list, read in pieces so that only the current line is held. A
// line longer than any file name allows is malformed. `fromStdin`: the list is standard
// input, where a line naming "-" is malformed too. `zero`: the lines end in NUL bytes (as
// md5sum -z writes them), and a carriage return before the end is part of the name.
class ChecksumList {
 public:
  static constexpr std::size_t kLongest = std::size_t{1} << 20;
  static constexpr std::size_t kPiece = std::size_t{64} << 10;
  ChecksumList(ListSource source, LineSplitter& splitter, bool fromStdin, std::size_t piece = kPiece, bool zero = false)
      : source_(std::move(source)),
        splitter_(splitter),
        fromStdin_(fromStdin),
        lineEnd_(zero ? '\0' : '\n'),
        piece_(piece) {}

  // The next line that is neither a comment nor blank; false at the end of the list.
  bool Next(ListLine& out);

 private:
  bool NextLine(std::string& line, bool& tooLong);

  ListSource source_;
  LineSplitter& splitter_;
  bool fromStdin_;
  char lineEnd_;
  std::vector<char> piece_;
  std::size_t at_ = 0, end_ = 0;
  bool eof_ = false;
  std::uintmax_t number_ = 0;
  std::string line_;
};

}  // namespace zeltool
