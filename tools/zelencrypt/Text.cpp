#include "Text.h"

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
  unsigned long long needed = 0;
  (void)CZelBase64::BASE64_Encode(nullptr, bytes, 0, n, &needed);
  const std::size_t at = out.size();
  out.resize(at + needed + 1);
  if (CZelBase64::BASE64_Encode(&out[at], bytes, needed + 1, n, &needed) != RB_OK)
    throw Failure(kRefused, "Base64 encoding failed");
  out.resize(at + needed);
}

}  // namespace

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

bool FromHex(const char* text, std::size_t n, std::string& out) {
  out.clear();
  TextDecoder decoder(Format::kHex);
  return decoder.Feed(text, n, out) && decoder.Finish();
}

std::string Unhex(const char* hex) {
  std::string out;
  FromHex(hex, std::strlen(hex), out);
  return out;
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
  const std::size_t whole = groups.size() / 4 * 4;
  pendingSize_ = groups.size() - whole;
  std::memcpy(pending_, groups.data() + whole, pendingSize_);
  if (whole == 0) return !(padded_ && pendingSize_);
  if (padded_) return false;
  const std::size_t at = out.size();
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
  if (format_ == Format::kBase64 && pendingSize_) AppendBase64(pending_, pendingSize_, out);
  pendingSize_ = 0;
}

}  // namespace zeltool
