/*
 * Converts between bytes and hex or Base64 text, and quotes strings so that odd bytes in them stay
 * visible and unambiguous. The decoder and encoder work on pieces cut anywhere: what does not fill
 * a group waits in pending_ for the next Feed, so one object serves one stream, its pieces fed in
 * order, with Finish() last. FromHex, FromBase64 and ToBase64 are the one-shot forms. Both quoting
 * functions walk their string with PrintableAt, which decides what is copied as it stands and what
 * is escaped.
 */
#include "Text.h"

#include <cctype>
#include <cstring>

#include <zelencrypt/CZelBase64.h>

#include "Tool.h"

namespace zeltool {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the text of `n` bytes, n a multiple of 3 unless it is the end of the data.
void AppendBase64(const char* bytes, std::size_t n, std::string& out) {
  // The first call, given no room, only measures. The second is offered one byte more than that,
  // which is cut off again below; what `out` held before stays in front.
  unsigned long long needed = 0;
  (void)CZelBase64::BASE64_Encode(nullptr, bytes, 0, n, &needed);
  const std::size_t at = out.size();
  out.resize(at + needed + 1);
  if (CZelBase64::BASE64_Encode(&out[at], bytes, needed + 1, n, &needed) != RB_OK)
    throw Failure(kRefused, "Base64 encoding failed");
  out.resize(at + needed);
}

// The length of the printable UTF-8 character at `s[i]`, 0 for a control character or a
// byte that starts no valid sequence (coreutils escapes those byte by byte).
std::size_t PrintableAt(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return c >= 0x20 && c < 0x7f ? 1 : 0;
  std::size_t length = 0;
  unsigned long point = 0;
  // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so neither
  // starts a character.
  if (c >= 0xC2 && c <= 0xDF)
    length = 2, point = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF)
    length = 3, point = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4)
    length = 4, point = c & 0x07;
  else
    return 0;
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    point = point << 6 | (b & 0x3F);
  }
  // Refuses characters written longer than needed (E0 80 AF gives 0x2F, below 0x800), surrogates,
  // and the control characters U+0080 to U+009F: C2 85 is well formed but gives 0x85, so it counts
  // as unprintable.
  const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
  if (overlong || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF) || point < 0xA0) return 0;
  return length;
}

}  // namespace

// Any other name means raw, a misspelt one included, so a caller that wants those refused must
// check the name first.
Format ParseFormat(const std::string& name) {
  if (name == "hex") return Format::kHex;
  if (name == "base64") return Format::kBase64;
  return Format::kRaw;
}

std::string ToHex(const unsigned char* bytes, std::size_t n, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out(2 * n, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  return out;
}

std::string ToHex(const std::string& bytes, bool upper) {
  return ToHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), upper);
}

bool FromHex(const char* text, std::size_t n, std::string& out) {
  out.clear();
  TextDecoder decoder(Format::kHex);
  return decoder.Feed(text, n, out) && decoder.Finish();
}

std::string ToBase64(const char* bytes, std::size_t n) {
  std::string text;
  AppendBase64(bytes, n, text);
  return text;
}

bool FromBase64(const char* text, std::size_t n, std::string& out) {
  out.clear();
  TextDecoder decoder(Format::kBase64);
  return decoder.Feed(text, n, out) && decoder.Finish();
}

// Bytes from 0x80 up pass without being decoded, so a piece that ends inside a UTF-8 character
// still counts as text. So does an empty one.
bool LooksLikeText(const char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return false;
  }
  return true;
}

bool TextDecoder::Feed(const char* text, std::size_t n, std::string& out) {
  if (format_ == Format::kHex) {
    out.reserve(out.size() + n / 2);
    for (std::size_t i = 0; i < n; ++i) {
      if (IsBlank(text[i])) continue;
      if (HexValue(text[i]) < 0) return false;
      // A digit without its partner waits here across calls: "4a 6" gives 0x4A and keeps the 6,
      // and a following "b" makes 0x6B.
      pending_[pendingSize_++] = text[i];
      if (pendingSize_ == 2) {
        out.push_back(static_cast<char>(HexValue(pending_[0]) << 4 | HexValue(pending_[1])));
        pendingSize_ = 0;
      }
    }
    return true;
  }
  // Base64: whole groups of four go to the library's strict decoder, blanks removed; a
  // group with "=" ends the text.
  std::string groups;
  groups.reserve(n + 4);
  groups.append(pending_, pendingSize_);
  const bool onlyLineFeeds = !std::memchr(text, ' ', n) && !std::memchr(text, '\t', n) && !std::memchr(text, '\r', n);
  if (onlyLineFeeds) {
    // Wrapped text as encoders write it: the lines are found by memchr and copied whole.
    for (const char *at = text, *end = text + n; at < end;) {
      const char* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      const char* stop = feed ? feed : end;
      groups.append(at, static_cast<std::size_t>(stop - at));
      at = stop + (feed ? 1 : 0);
    }
  } else {
    for (std::size_t i = 0; i < n;) {
      // Runs of text between blanks are copied whole.
      std::size_t run = 0;
      while (i + run < n && !IsBlank(text[i + run])) ++run;
      groups.append(text + i, run);
      i += run;
      while (i < n && IsBlank(text[i])) ++i;
    }
  }
  // Up to three characters are held back: ten give eight to decode now and two for the next call.
  const std::size_t whole = groups.size() / 4 * 4;
  pendingSize_ = groups.size() - whole;
  std::memcpy(pending_, groups.data() + whole, pendingSize_);
  // Once a padded group has been seen, blanks may still follow, but a single further character, or
  // a whole group, is an error.
  if (whole == 0) return !(padded_ && pendingSize_);
  if (padded_) return false;
  const std::size_t at = out.size();
  // Room for the most the groups can hold, cut to the real length afterwards: "QUJDRA==" gets 6
  // bytes and decodes to the 4 of "ABCD", and that shortfall is how the padding is noticed.
  out.resize(at + whole / 4 * 3);
  unsigned long long length = 0;
  if (CZelBase64::BASE64_Decode(&out[at], groups.data(), whole / 4 * 3, whole, &length) != RB_OK) return false;
  out.resize(at + length);
  // A group that decoded short carried "=": it must have been the last.
  padded_ = length < whole / 4 * 3;
  return !(padded_ && pendingSize_);
}

void TextEncoder::Feed(const char* bytes, std::size_t n, std::string& out) {
  if (format_ == Format::kHex) {
    out += ToHex(reinterpret_cast<const unsigned char*>(bytes), n);
    return;
  }
  // Completes a group begun by an earlier call before the bulk is encoded. With one byte held and
  // seven arriving, two fill the group, three more are encoded and the last two are held.
  while (pendingSize_ && pendingSize_ < 3 && n) {
    pending_[pendingSize_++] = *bytes++;
    --n;
  }
  if (pendingSize_ == 3) {
    AppendBase64(pending_, 3, out);
    pendingSize_ = 0;
  }
  const std::size_t whole = n / 3 * 3;
  AppendBase64(bytes, whole, out);
  for (std::size_t i = whole; i < n; ++i) pending_[pendingSize_++] = bytes[i];
}

void TextEncoder::Finish(std::string& out) {
  // Padding is written here alone, since "=" may only end the text: a single held byte "A" becomes
  // "QQ==".
  if (format_ == Format::kBase64 && pendingSize_) AppendBase64(pending_, pendingSize_, out);
  pendingSize_ = 0;
}

}  // namespace zeltool

namespace zeltool {

std::string QuoteName(const std::string& name) {
  if (name.empty()) return "''";
  // Whether the shell needs quotes around it, and whether "..." would do (it would only
  // hold characters that mean nothing inside double quotes).
  bool quote = false, doubleQuotes = true, apostrophe = false;
  for (std::size_t i = 0; i < name.size();) {
    const char c = name[i];
    const std::size_t n = PrintableAt(name, i);
    if (n == 0) {
      quote = true, doubleQuotes = false, ++i;
      continue;
    }
    if (n == 1) {
      const bool plain = std::isalnum(static_cast<unsigned char>(c)) || std::strchr("%+,-./:@]_ '", c);
      // "#" and "~" mean something to a shell only at the start of a word, and a brace counts only
      // as the whole name. Multi-byte characters skip these tests: they neither call for quotes
      // nor rule out double ones.
      const bool special = std::strchr(" !\"$&'()*;<=>?[\\^`|:", c) || ((c == '#' || c == '~') && i == 0) ||
                           ((c == '{' || c == '}') && name.size() == 1);
      quote = quote || special;
      doubleQuotes = doubleQuotes && plain;
      apostrophe = apostrophe || c == '\'';
    }
    i += n;
  }
  if (!quote) return name;
  // it's becomes "it's", but it's $5 falls through to single quotes, because "$" keeps its meaning
  // inside double ones.
  if (apostrophe && doubleQuotes) return "\"" + name + "\"";
  std::string out = "'";
  bool inEscapes = false;  // inside a $'...' run
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = PrintableAt(name, i);
    if (n == 0) {
      // Closes the single quotes and opens a $'...' run, which further unprintable bytes share. An
      // escape byte between a and b comes out as 'a'$'\033''b'.
      if (!inEscapes) out += "'$'", inEscapes = true;
      const auto c = static_cast<unsigned char>(name[i++]);
      const char* letter = std::strchr("\a\b\f\n\r\t\v", c);
      if (c && letter) {
        out += '\\';
        out += "abfnrtv"[letter - "\a\b\f\n\r\t\v"];
      } else {
        const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + (c >> 3 & 7)),
                              static_cast<char>('0' + (c & 7)), 0};
        out += octal;
      }
      continue;
    }
    // An apostrophe after a $'...' run closes it within its own '\'' (as coreutils writes it).
    if (inEscapes && name[i] != '\'') out += "''";
    inEscapes = false;
    if (name[i] == '\'')
      out += "'\\''";
    else
      out.append(name, i, n);
    i += n;
  }
  return out + "'";
}

}  // namespace zeltool

namespace zeltool {

std::string QuoteWord(const std::string& word) {
  static const std::string kOpen = "\xE2\x80\x98", kClose = "\xE2\x80\x99";
  std::string out = kOpen;
  for (std::size_t i = 0; i < word.size();) {
    // Tested before PrintableAt, which would pass the closing quote as an ordinary character and
    // let the word seem to end early. Backslashes are doubled below for the same reason: an escape
    // must not be mistaken for the word's own text.
    if (word.compare(i, kClose.size(), kClose) == 0) {
      out += "\\" + kClose;
      i += kClose.size();
      continue;
    }
    const std::size_t n = PrintableAt(word, i);
    if (n > 0) {
      if (word[i] == '\\') out += '\\';
      out.append(word, i, n);
      i += n;
      continue;
    }
    const auto c = static_cast<unsigned char>(word[i++]);
    const char* letter = c ? std::strchr("\a\b\f\n\r\t\v", c) : nullptr;
    out += '\\';
    if (letter) {
      out += "abfnrtv"[letter - "\a\b\f\n\r\t\v"];
    } else {
      // Three digits even for small values, so that a digit following in the word cannot be read
      // as part of the escape: 0x7F is written \177, a zero byte \000.
      out += static_cast<char>('0' + (c >> 6));
      out += static_cast<char>('0' + (c >> 3 & 7));
      out += static_cast<char>('0' + (c & 7));
    }
  }
  return out + kClose;
}

}  // namespace zeltool
