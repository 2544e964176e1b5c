// A reader of test-vector files in the FileTest format (the layout of NIST's CAVP .rsp
// files): "#" comment lines, "[Section]" or "[key = value]" instruction lines,
// "Key = value" attribute lines, and a blank line after each case. Instructions stay in
// force for every case that follows, until the next block of them. Bytes are written as
// hexadecimal.
//
//   zel::vectors::FileTest t(zel::vectors::Embedded("aes/fips197.rsp"));
//   while (t.Next()) {
//     const auto key = t.GetBytes("KEY");
//     ...
//   }
//   if (!t.Error().empty()) ...
//
// Every value a case holds is meant to be read: Case::Unread() names those a test left
// alone, and the runner (Runner.h) fails such a case. COUNT, which only numbers the cases,
// is read by naming the case in messages.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zel::vectors {

// A missing key, a malformed value or a malformed file.
class VectorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One case: its attributes in file order and the instructions in force for it.
class Case {
 public:
  using Pairs = std::vector<std::pair<std::string, std::string>>;

  Case() = default;
  Case(std::string file, std::size_t line, Pairs instructions, Pairs attributes);

  const std::string& File() const { return file_; }
  std::size_t Line() const { return line_; }
  // "file:line" and the COUNT if any, for messages.
  std::string Where() const;

  bool Has(std::string_view key) const;
  // The value of `key`, marked as read; VectorError if the case has no such key.
  const std::string& Get(std::string_view key);
  // The value of `key` read as hexadecimal (an even number of digits, nothing else).
  template <typename Byte = unsigned char>
  std::vector<Byte> GetBytes(std::string_view key) {
    const std::string raw = GetRaw(key);
    return std::vector<Byte>(raw.begin(), raw.end());
  }
  // The value of `key` as an unsigned decimal number.
  unsigned long long GetNumber(std::string_view key);
  // The value without marking it as read (for names and filters); empty if absent.
  std::string Peek(std::string_view key) const;

  // Every attribute in file order, read or not: for a program that hands whole cases on.
  const Pairs& Attributes() const { return attributes_; }

  bool HasInstruction(std::string_view key) const;
  // The value of "[key = value]", or the empty text for a "[key]" section.
  const std::string& Instruction(std::string_view key) const;
  const Pairs& Instructions() const { return instructions_; }

  // Marks the whole case as deliberately left alone by the test at hand.
  void Skip() { skipped_ = true; }
  bool Skipped() const { return skipped_; }
  // The keys not read, in file order (none once the case is skipped).
  std::vector<std::string> Unread() const;

 private:
  std::string GetRaw(std::string_view key);

  std::string file_;
  std::size_t line_ = 0;
  Pairs instructions_;
  Pairs attributes_;
  std::vector<bool> read_;
  bool skipped_ = false;
};

// Reads the cases of one file's text in order.
class FileTest {
 public:
  // `name` is used in messages only; the text must outlive the reader.
  explicit FileTest(std::string_view text, std::string name = "vectors");

  // Moves to the next case; false at the end of the text or on a malformed line, which
  // Error() then describes.
  bool Next();
  const std::string& Error() const { return error_; }

  Case& Current() { return current_; }
  std::size_t CasesRead() const { return count_; }

  // The current case's accessors.
  bool Has(std::string_view key) const { return current_.Has(key); }
  const std::string& Get(std::string_view key) { return current_.Get(key); }
  template <typename Byte = unsigned char>
  std::vector<Byte> GetBytes(std::string_view key) {
    return current_.GetBytes<Byte>(key);
  }
  unsigned long long GetNumber(std::string_view key) { return current_.GetNumber(key); }
  bool HasInstruction(std::string_view key) const { return current_.HasInstruction(key); }
  const std::string& Instruction(std::string_view key) const { return current_.Instruction(key); }
  std::size_t Line() const { return current_.Line(); }

 private:
  bool Fail(std::size_t line, const std::string& what);

  std::string_view text_;
  std::string name_;
  std::size_t at_ = 0;
  std::size_t lineNumber_ = 0;
  Case::Pairs instructions_;
  bool instructionsClosed_ = false;  // a case came after the last instruction line
  Case current_;
  std::size_t count_ = 0;
  std::string error_;
};

// Hexadecimal digits as bytes, kept in a string; VectorError unless `hex` is an even
// number of digits and nothing else.
std::string DecodeHex(std::string_view hex);

// Every case of `text`; VectorError if the text is malformed.
std::vector<Case> ReadCases(std::string_view text, const std::string& name);

// The whole content of a file, for vectors read from disk rather than embedded;
// VectorError if it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace zel::vectors
