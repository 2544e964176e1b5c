// base64 encode|decode, and coreutils' own `base64 [-d] [-i] [-w N] [FILE]`: CZelBase64's
// routines (RFC 4648 alphabet, "=" padding). Encoding writes coreutils' layout (lines of
// 76 characters, --wrap). The decode action skips line breaks and blanks and refuses any
// other character outside the alphabet; -d decodes exactly as coreutils does.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <zelencrypt/CZelBase64.h>
#include <CLI/CLI.hpp>

#include "Family.h"
#include "GnuOptions.h"
#include "Stream.h"
#include "Tool.h"

namespace zeltool {
namespace {

struct Options {
  std::string input = "-";
  std::string output = "-";
  std::string wrapText = "76";  // as given; WrapColumn() reads it
  std::size_t wrap = 76;
  bool decode = false;
  bool ignoreGarbage = false;
};

// coreutils' reading of a --wrap value: decimal (a leading 0 is no octal, "0x" no hex), after
// blanks and a sign; 0, and a number too large for any line, mean one line without a break.
// Throws its "invalid wrap size" for anything else, negative numbers included.
std::size_t WrapColumn(const std::string& text) {
  const auto invalid = [&text] { return Failure(kMismatch, "invalid wrap size: " + QuoteWord(text)); };
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const std::size_t first = i;
  const auto most = static_cast<std::uintmax_t>(PTRDIFF_MAX);
  std::uintmax_t value = 0;
  bool tooLarge = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    const auto digit = static_cast<std::uintmax_t>(text[i] - '0');
    tooLarge = tooLarge || value > (most - digit) / 10;
    if (!tooLarge) value = value * 10 + digit;
  }
  if (i == first || i != text.size() || (negative && (value != 0 || tooLarge))) throw invalid();
  return tooLarge ? 0 : static_cast<std::size_t>(value);
}

// coreutils' words for an input it cannot read (a directory fails on reading there).
[[noreturn]] void Unreadable(const std::string& name, const Failure& f) {
  std::string reason = f.what();
  const std::string prefix = (name.empty() ? "-" : name) + ": ";
  if (reason.compare(0, prefix.size(), prefix) == 0) reason.erase(0, prefix.size());
  if (reason == "is a directory") throw Failure(kMismatch, "read error: Is a directory");
  throw Failure(kMismatch, QuoteName(name) + ": " + reason);
}

// An input file whose open and read failures exit as coreutils' do.
class GnuInput {
 public:
  explicit GnuInput(const std::string& path) : path_(path) {
    try {
      file_ = std::make_unique<InputFile>(path);
    } catch (const Failure& f) {
      Unreadable(path, f);
    }
  }
  std::size_t Read(char* buffer, std::size_t n) {
    try {
      return file_->Read(buffer, n);
    } catch (const Failure& f) {
      Unreadable(path_, f);
    }
  }

 private:
  std::string path_;
  std::unique_ptr<InputFile> file_;
};

int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Which bytes -i keeps: the alphabet and "=".
const std::array<bool, 256> kKeptByIgnoreGarbage = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = Value(static_cast<char>(c)) >= 0 || c == '=';
  return t;
}();

// Copies `n` bytes of `in` less their line feeds to `out` and returns the count; `out` has
// room for n + kFilterSlack bytes. Lines are usually 76 characters: sixteen bytes at a time,
// those without a line feed stored whole, the others as the runs between their line feeds
// (each run stored as sixteen bytes, the excess overwritten by the next).
constexpr std::size_t kFilterSlack = 32;
std::size_t WithoutLineFeeds(const char* in, std::size_t n, char* out) {
  std::size_t i = 0, kept = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 32 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kept), block);
    if (feeds == 0) {
      kept += 16;
      continue;
    }
    std::size_t at = static_cast<std::size_t>(__builtin_ctz(feeds));  // the first run ends here
    kept += at;
    while (feeds != 0) {
      feeds &= feeds - 1;
      const std::size_t end = feeds == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(feeds));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kept),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + at + 1)));
      kept += end - at - 1;
      at = end;
    }
  }
#endif
  for (; i < n; ++i) {
    out[kept] = in[i];
    kept += in[i] != '\n';
  }
  return kept;
}

// The same for -i: only the alphabet and "=" are kept.
std::size_t OnlyAlphabetAndPad(const char* in, std::size_t n, char* out) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    out[kept] = in[i];  // written always, kept only when wanted: no branch to mispredict
    kept += kKeptByIgnoreGarbage[static_cast<unsigned char>(in[i])];
  }
  return kept;
}

// coreutils' base64 -d: the text less its line feeds (with -i, less every character outside
// the alphabet but "=") is read in groups of four, and a padded group may come anywhere,
// not only last. At the first invalid group it stops, having written what coreutils writes:
// every group before it and the bytes of that group it could read.
//
// The text is filtered a slice at a time into a buffer that stays in the cache, and runs of
// plain groups go from there to the library's raw routine; only at a group holding "=" or
// another character outside the alphabet does it read group by group.
class GnuDecoder {
 public:
  // Input characters filtered and decoded at a time.
  static constexpr std::size_t kSlice = 64 * 1024;
  // The most bytes Feed() writes for `n` characters.
  static constexpr std::size_t Room(std::size_t n) { return (n + 3) / 4 * 3 + 3; }

  explicit GnuDecoder(bool ignoreGarbage) : ignoreGarbage_(ignoreGarbage), text_(kSlice + 4 + kFilterSlack) {}

  // Decodes what `n` characters complete into `out` (room for Room(n) bytes); sets
  // `*written`. False at an invalid group, whose readable bytes are then written too.
  bool Feed(const char* text, std::size_t n, char* out, std::size_t* written) {
    *written = 0;
    for (std::size_t at = 0; at < n; at += kSlice) {
      const std::size_t slice = std::min(kSlice, n - at);
      char* clean = text_.data();
      const std::size_t kept = held_ + (ignoreGarbage_ ? OnlyAlphabetAndPad(text + at, slice, clean + held_)
                                                       : WithoutLineFeeds(text + at, slice, clean + held_));
      const std::size_t whole = kept / 4 * 4;
      std::size_t done = 0;
      const bool valid = Groups(clean, whole, out + *written, &done);
      *written += done;
      if (!valid) return false;
      std::memmove(clean, clean + whole, kept - whole);
      held_ = kept - whole;
    }
    return true;
  }

  // False when the text ends in the middle of a group (coreutils writes its readable bytes
  // to `out`, room for 3).
  bool Finish(char* out, std::size_t* written) {
    *written = 0;
    return held_ == 0 || Group(text_.data(), held_, out, written);
  }

 private:
  // Whole groups of filtered text: runs through the library, the first group that is not
  // plain read here. A run that fails is tried again shorter, so text with many padded
  // groups does not check long runs over and over.
  bool Groups(const char* clean, std::size_t whole, char* out, std::size_t* written) {
    std::size_t at = 0;
    while (at < whole) {
      const std::size_t run = std::min(whole - at, try_);
      unsigned long long n = 0;
      if (CZelBase64::BASE64_Decode(out + *written, clean + at, run / 4 * 3, run, &n) == RB_OK && n == run / 4 * 3) {
        *written += n;
        at += run;
        try_ = std::min<std::size_t>(try_ * 2, kSlice);
        continue;
      }
      try_ = 256;
      // The first character outside the alphabet; the plain groups before it, then its group.
      std::size_t bad = at;
      while (Value(clean[bad]) >= 0) ++bad;
      const std::size_t group = at + (bad - at) / 4 * 4;
      if (group > at) {
        if (CZelBase64::BASE64_Decode(out + *written, clean + at, (group - at) / 4 * 3, group - at, &n) != RB_OK)
          throw Failure(kRefused, "Base64 decoding failed");
        *written += n;
      }
      if (!Group(clean + group, 4, out + *written, written)) return false;
      at = group + 4;
    }
    return true;
  }

  // One group as gnulib's decode_4 reads it, `n` being 4 or, at the end, fewer; its bytes
  // are added to `*written`.
  static bool Group(const char* g, std::size_t n, char* out, std::size_t* written) {
    std::size_t k = 0;
    const bool valid = [&] {
      if (n < 2 || Value(g[0]) < 0 || Value(g[1]) < 0) return false;
      out[k++] = static_cast<char>(Value(g[0]) << 2 | Value(g[1]) >> 4);
      if (n == 2) return false;
      if (g[2] == '=') return n == 4 && g[3] == '=';
      if (Value(g[2]) < 0) return false;
      out[k++] = static_cast<char>((Value(g[1]) << 4 & 0xF0) | Value(g[2]) >> 2);
      if (n == 3) return false;
      if (g[3] == '=') return true;
      if (Value(g[3]) < 0) return false;
      out[k++] = static_cast<char>((Value(g[2]) << 6 & 0xC0) | Value(g[3]));
      return true;
    }();
    *written += k;
    return valid;
  }

  bool ignoreGarbage_;
  Buffer text_;            // the filtered slice; its first held_ characters carry over
  std::size_t held_ = 0;   // below a group between calls
  std::size_t try_ = 256;  // characters of the next run tried in one call
};

void GnuDecode(const Options& o) {
  GnuInput in(o.input);
  Sink sink(o.output);
  Writer out(sink, Format::kRaw, true);
  GnuDecoder decoder(o.ignoreGarbage);
  Buffer piece(kPieceSize);
  Buffer bytes(GnuDecoder::Room(kPieceSize));
  bool valid = true;
  for (;;) {
    const std::size_t n = in.Read(piece.data(), kPieceSize);
    std::size_t written = 0;
    valid = n ? decoder.Feed(piece.data(), n, bytes.data(), &written) : decoder.Finish(bytes.data(), &written);
    out.Write(bytes.data(), written);
    if (!valid || n == 0) break;
  }
  // As coreutils, the bytes before the fault reach standard output; a file is not left.
  if (!valid) throw Failure(kMismatch, "invalid input");
  sink.Commit();
}

// Pieces of a multiple of 3 bytes encode to the text of the whole, 4 characters per 3.
constexpr std::size_t kEncodePiece = kPieceSize / 3 * 3;

void Encode(const Options& o) {
  GnuInput in(o.input);
  Sink sink(o.output);
  Buffer piece(kEncodePiece);
  std::string text, wrapped;
  std::size_t column = 0;  // characters on the current line
  for (;;) {
    const std::size_t n = in.Read(piece.data(), kEncodePiece);
    if (n == 0) break;
    text = ToBase64(piece.data(), n);
    if (o.wrap == 0) {
      sink.Write(text);
      continue;
    }
    wrapped.clear();
    wrapped.reserve(text.size() + text.size() / o.wrap + 2);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t take = std::min<std::size_t>(o.wrap - column, text.size() - at);
      wrapped.append(text, at, take);
      at += take;
      column += take;
      if (column == o.wrap) wrapped.push_back('\n'), column = 0;
    }
    sink.Write(wrapped);
  }
  if (o.wrap != 0 && column != 0) sink.Write("\n", 1);
  sink.Commit();
}

void Decode(const Options& o) {
  std::unique_ptr<Reader> opened;
  try {
    opened = std::make_unique<Reader>(o.input, Format::kBase64);
  } catch (const Failure& f) {
    Unreadable(o.input, f);
  }
  Reader& in = *opened;
  Sink sink(o.output);
  Writer out(sink, Format::kRaw, true);
  Buffer piece(kPieceSize);
  try {
    while (std::size_t n = in.Read(piece.data(), kPieceSize)) out.Write(piece.data(), n);
  } catch (const Failure& f) {
    if (std::string(f.what()).find("is not Base64") == std::string::npos) throw;
    // Invalid input exits 1, as in coreutils.
    throw Failure(kMismatch, in.name() +
                                 ": not Base64 (a character outside the alphabet, a misplaced \"=\", or a "
                                 "length that is no multiple of 4)");
  }
  sink.Commit();
}

void Attach(CLI::App& command) {
  static Options enc, dec, gnu;
  CLI::App* family = &command;
  family->require_subcommand(0, 1);
  family->footer(
      "Without an action, options are read as coreutils' base64 reads them (abbreviated,\n"
      "bundled, after the FILE).\n"
      "Exit codes, as coreutils' base64: 0 success; 1 input missing, unreadable or not Base64,\n"
      "a usage error (2 for the actions); 3 the -o FILE could not be written.");
  family->add_option("FILE", gnu.input, "input file, or - for standard input")->capture_default_str();
  family->add_option("-o,--output", gnu.output, "output file, or - for standard output (the default)");
  family->add_flag("-d,--decode", gnu.decode, "decode, as coreutils does (line feeds skipped)");
  family->add_flag("-i,--ignore-garbage", gnu.ignoreGarbage,
                   "when decoding, skip every character outside the alphabet");
  family->add_option("-w,--wrap", gnu.wrapText, "line length when encoding; 0 for one line without a line break")
      ->type_name("COLS")
      ->capture_default_str();
  family->callback([family] {
    if (!family->get_subcommands().empty()) return;
    gnu.wrap = WrapColumn(gnu.wrapText);
    if (gnu.decode)
      GnuDecode(gnu);
    else
      Encode(gnu);
  });
  auto* encode = family->add_subcommand("encode", "write FILE as Base64 text");
  encode->add_option("FILE", enc.input, "input file, or - for standard input")->capture_default_str();
  encode->add_option("-o,--output", enc.output, "output file, or - for standard output (the default)");
  encode->add_option("-w,--wrap", enc.wrapText, "line length; 0 for one line without a line break")
      ->type_name("COLS")
      ->capture_default_str();
  encode->callback([] {
    try {
      enc.wrap = WrapColumn(enc.wrapText);
    } catch (const Failure& f) {
      throw Failure(kUsage, std::string("base64 encode: ") + f.what() + " (see --help)");
    }
    Encode(enc);
  });
  auto* decode = family->add_subcommand("decode", "decode Base64 text (line breaks and blanks are skipped)");
  decode->add_option("FILE", dec.input, "input file, or - for standard input")->capture_default_str();
  decode->add_option("-o,--output", dec.output, "output file, or - for standard output (the default)");
  decode->callback([] { Decode(dec); });
  DeclareGnuForm(*family, {{"wrap", [](const std::string& value) { (void)WrapColumn(value); }}});
}

// A case of RFC 4648's section 10: PLAIN (in hex) and its ENCODED text.
struct TextVector {
  std::string plain;
  std::string text;
};

std::string Check(const TextVector& v) {
  std::string decoded;
  if (ToBase64(v.plain.data(), v.plain.size()) != v.text || !FromBase64(v.text.data(), v.text.size(), decoded) ||
      decoded != v.plain)
    return "RFC 4648 mismatch on \"" + v.plain + "\"";
  return std::string();
}

std::string CheckRefusal() {
  std::string ignored;
  return FromBase64("Zm9v!mFy", 8, ignored) ? "a character outside the alphabet was accepted" : "";
}

Family Entry() {
  Family f("base64", 80,
           "Base64 text of RFC 4648 (CZelBase64); without an action, coreutils' base64 [-d] [-i] [-w N] [FILE]");
  f.attach = Attach;
  f.knownAnswers = [] {
    std::vector<TextVector> vectors;
    for (Case& c : VectorCases("base64/rfc4648.txt")) vectors.push_back({BytesOf(c, "PLAIN"), c.Get("ENCODED")});
    return KnownAnswers("RFC 4648 section 10 vectors, both directions").Each(vectors, Check).Add(CheckRefusal);
  };
  return f;
}

const FamilyRegistrar kRegistrar(Entry);

}  // namespace
}  // namespace zeltool
