// The text forms of the tool's input and output: hex and Base64, whole or in pieces.
#pragma once

#include <cstddef>
#include <string>

namespace zeltool {

enum class Format { kRaw, kHex, kBase64 };
Format ParseFormat(const std::string& name);

std::string ToHex(const unsigned char* bytes, std::size_t n, bool upper = false);
std::string ToHex(const std::string& bytes, bool upper = false);
// Strict hex (blanks and line breaks ignored); returns false when not hex.
bool FromHex(const char* text, std::size_t n, std::string& out);
std::string ToBase64(const char* bytes, std::size_t n);
// Strict Base64 (blanks and line breaks ignored); returns false when not Base64.
bool FromBase64(const char* text, std::size_t n, std::string& out);
bool LooksLikeText(const char* bytes, std::size_t n);
// A file name as coreutils quotes it in messages (its shell-escape style): unchanged when
// the shell would take it as it is, else in '...' (or "..." when it holds a ' and nothing
// else that needs quoting), control and invalid UTF-8 bytes written as $'\n' or $'\377'.
std::string QuoteName(const std::string& name);
// A command-line word as coreutils quotes one in messages (gnulib's quote(), in a UTF-8
// locale): between ‘ and ’, a backslash written \\, a ’ as \’, a line feed as \n
// and other control or invalid UTF-8 bytes in octal (\377).
std::string QuoteWord(const std::string& word);

// Decodes hex or Base64 text that arrives in pieces of any size, blanks and line breaks
// ignored, into the bytes one call over the whole text would give.
class TextDecoder {
 public:
  explicit TextDecoder(Format format) : format_(format) {}
  // Appends the bytes decoded from `text` to `out`; false when the text is not in the form.
  bool Feed(const char* text, std::size_t n, std::string& out);
  // False when the text ended in the middle of a byte (hex) or a group of four (Base64).
  bool Finish() const { return pendingSize_ == 0; }

 private:
  Format format_;
  char pending_[4] = {};
  std::size_t pendingSize_ = 0;
  bool padded_ = false;  // a Base64 group with "=" was seen: nothing may follow it
};

// Encodes bytes that arrive in pieces as the hex or Base64 text of the whole (one line,
// no line break; Finish() writes the rest).
class TextEncoder {
 public:
  explicit TextEncoder(Format format) : format_(format) {}
  void Feed(const char* bytes, std::size_t n, std::string& out);
  void Finish(std::string& out);

 private:
  Format format_;
  char pending_[3] = {};
  std::size_t pendingSize_ = 0;
};

}  // namespace zeltool
