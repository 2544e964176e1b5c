/*
 * Writes checksum lines and reads them back from a list that arrives in pieces. ChecksumList::Next
 * drives the reading: NextLine joins pieces into one line, Next drops comments, blank lines and
 * line ends, and LineSplitter::Split takes digest and name apart, passing the tagged form to
 * SplitBsd. The splitter is shared by reference and its bsdReversed_ outlives a list, so the order
 * in which lines are split can change how a later one is read.
 */
#include "ChecksumLines.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zeltool {
namespace {

bool IsWhite(char c) { return c == ' ' || c == '\t'; }

bool HexDigits(const std::string& digest, std::size_t n) {
  if (digest.size() != n) return false;
  for (char c : digest)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

std::string Escape(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

// Decodes into a separate string, so `name` is unchanged when false is returned.
bool Unescape(std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\0') return false;
    if (name[i] != '\\') {
      out += name[i];
      continue;
    }
    if (++i == name.size()) return false;
    if (name[i] == '\\')
      out += '\\';
    else if (name[i] == 'n')
      out += '\n';
    else if (name[i] == 'r')
      out += '\r';
    else
      return false;
  }
  name = out;
  return true;
}

std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

std::string SumLine(const char* tag, const std::string& digest, const std::string& name, bool bsd, bool binary,
                    bool zero) {
  const bool escaped = !zero && name.find_first_of("\\\n\r") != std::string::npos;
  const std::string shown = escaped ? Escape(name) : name;
  const std::string mark = escaped ? "\\" : "";
  const char end = zero ? '\0' : '\n';
  if (bsd) return mark + tag + " (" + shown + ") = " + digest + end;
  return mark + digest + (binary ? " *" : "  ") + shown + end;
}

// "DIGEST  NAME", "DIGEST *NAME", "TAG (NAME) = DIGEST", after blanks and an optional
// backslash that marks an escaped name.
bool LineSplitter::Split(const std::string& s, std::string& digest, std::string& name) {
  // Reads past the end give NUL, which matches no blank or mark, so the scans below stop there by
  // themselves.
  auto at = [&s](std::size_t i) { return i < s.size() ? s[i] : '\0'; };
  std::size_t i = 0;
  while (IsWhite(at(i))) ++i;
  const bool escaped = at(i) == '\\';
  if (escaped) ++i;
  const std::size_t tagLength = std::strlen(tag_);
  if (s.compare(i, tagLength, tag_) == 0) {
    i += tagLength;
    if (at(i) == ' ') ++i;
    if (at(i) != '(') return false;
    return SplitBsd(s.substr(i + 1), escaped, digest, name);
  }
  // Digest, one blank and at least one more character: 34 for MD5's 32 digits. This also keeps the
  // substr and the subtraction below in range.
  if (s.size() - i < hexDigits_ + 2 + (at(i) == '\\')) return false;
  digest = s.substr(i, hexDigits_);
  i += hexDigits_;
  if (!IsWhite(at(i++)) || !HexDigits(digest, hexDigits_)) return false;
  // `i` is now past the first blank. A single character left is the name itself, even a space or
  // "*".
  if (s.size() - i == 1 || (at(i) != ' ' && at(i) != '*')) {
    // One blank only: BSD's reversed form, never mixed with the other in one run.
    if (bsdReversed_ == 0) return false;
    // Settled before the name is unescaped, so a line rejected for its name still counts. Once it
    // is 1, a second blank or "*" stays in the name.
    bsdReversed_ = 1;
  } else if (bsdReversed_ != 1) {
    bsdReversed_ = 0;
    ++i;
  }
  name = s.substr(i);
  if (escaped) return Unescape(name);
  name = UpToNul(name);
  return true;
}

bool LineSplitter::SplitBsd(const std::string& rest, bool escaped, std::string& digest, std::string& name) {
  if (rest.empty()) return false;
  // The name ends at the last ")", so that a name may hold one.
  std::size_t i = rest.size() - 1;
  while (i && rest[i] != ')') --i;
  // The scan also stops at index 0, whatever stands there. From "a)b) = D" the name is "a)b".
  if (rest[i] != ')') return false;
  name = rest.substr(0, i);
  if (!escaped)
    name = UpToNul(name);
  else if (!Unescape(name))
    return false;
  auto at = [&rest](std::size_t k) { return k < rest.size() ? rest[k] : '\0'; };
  ++i;
  while (IsWhite(at(i))) ++i;
  if (at(i++) != '=') return false;
  while (IsWhite(at(i))) ++i;
  // Runs to the end of the line, so a trailing blank makes the length wrong and the line
  // malformed.
  digest = UpToNul(rest.substr(std::min(i, rest.size())));
  return HexDigits(digest, hexDigits_);
}

// A line longer than kLongest is passed over, keeping only its first byte.
bool ChecksumList::NextLine(std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  for (;;) {
    if (at_ == end_) {
      end_ = eof_ ? 0 : source_(piece_.data(), piece_.size());
      at_ = 0;
      if (end_ == 0) {
        eof_ = true;
        // A last line without a line end is still returned.
        return !line.empty();
      }
    }
    const char* from = piece_.data() + at_;
    const void* feed = std::memchr(from, lineEnd_, end_ - at_);
    const std::size_t take = feed ? static_cast<const char*>(feed) - from + 1 : end_ - at_;
    // The first byte is kept so that Next can still recognise a comment and never sees an empty
    // line.
    if (!tooLong && line.size() + take > kLongest) tooLong = true, line.resize(std::min<std::size_t>(line.size(), 1));
    if (!tooLong)
      line.append(from, take);
    else if (line.empty())
      line.push_back(*from);
    at_ += take;
    if (feed) return true;
  }
}

bool ChecksumList::Next(ListLine& out) {
  bool tooLong = false;
  while (NextLine(line_, tooLong)) {
    // Comments and blank lines are counted too, so numbers match positions in the list.
    ++number_;
    if (line_[0] == '#') continue;
    std::size_t length = line_.size();
    if (line_[length - 1] == lineEnd_) --length;
    if (length && lineEnd_ == '\n' && line_[length - 1] == '\r') --length;
    if (length == 0) continue;
    line_.resize(length);
    out.number = number_;
    // An overlong line never reaches the splitter or its memory. When wellFormed is false, digest
    // and name may be left over or half set.
    out.wellFormed = !tooLong && splitter_.Split(line_, out.digest, out.name) && !(fromStdin_ && out.name == "-");
    return true;
  }
  return false;
}

}  // namespace zeltool
