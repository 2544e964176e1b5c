// base64 encode|decode, and coreutils' own `base64 [-d] [-i] [-w N] [FILE]`: CZelBase64's
// routines (RFC 4648 alphabet, "=" padding). Encoding writes coreutils' layout (lines of
// 76 characters, --wrap). The decode action skips line breaks and blanks and refuses any
// other character outside the alphabet; -d decodes exactly as coreutils does.
#include <memory>

#include <CLI/CLI.hpp>
#include <zelencrypt/CZelBase64.h>

#include "Family.h"
#include "Stream.h"
#include "Tool.h"

namespace zeltool {
namespace {

struct Options {
  std::string input = "-";
  std::string output = "-";
  unsigned int wrap = 76;
  bool decode = false;
  bool ignoreGarbage = false;
};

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

// coreutils' base64 -d: the text less its line feeds (with -i, less every character outside
// the alphabet but "=") is read in groups of four, and a padded group may come anywhere,
// not only last. At the first invalid group it stops, having written what coreutils writes:
// every group before it and the bytes of that group it could read.
class GnuDecoder {
 public:
  explicit GnuDecoder(bool ignoreGarbage) : ignoreGarbage_(ignoreGarbage) {}

  bool Feed(const char* text, std::size_t n, std::string& out) {
    for (std::size_t i = 0; i < n; ++i)
      if (ignoreGarbage_ ? Value(text[i]) >= 0 || text[i] == '=' : text[i] != '\n') text_.push_back(text[i]);
    const std::size_t whole = text_.size() / 4 * 4;
    std::size_t at = 0;
    while (at < whole) {
      // Runs of plain groups go to the library in one call; a padded or invalid group is
      // read here.
      std::size_t run = at;
      while (run < whole && Value(text_[run]) >= 0) ++run;
      run = run / 4 * 4;
      if (run > at) {
        std::string bytes;
        if (!FromBase64(text_.data() + at, run - at, bytes)) throw Failure(kRefused, "Base64 decoding failed");
        out += bytes;
        at = run;
        continue;
      }
      if (!Group(text_.data() + at, 4, out)) return false;
      at += 4;
    }
    text_.erase(0, whole);
    return true;
  }

  // False when the text ends in the middle of a group (coreutils writes its readable bytes).
  bool Finish(std::string& out) { return text_.empty() || Group(text_.data(), text_.size(), out); }

 private:
  // One group as gnulib's decode_4 reads it, `n` being 4 or, at the end, fewer.
  static bool Group(const char* g, std::size_t n, std::string& out) {
    if (n < 2 || Value(g[0]) < 0 || Value(g[1]) < 0) return false;
    out.push_back(static_cast<char>(Value(g[0]) << 2 | Value(g[1]) >> 4));
    if (n == 2) return false;
    if (g[2] == '=') return n == 4 && g[3] == '=';
    if (Value(g[2]) < 0) return false;
    out.push_back(static_cast<char>((Value(g[1]) << 4 & 0xF0) | Value(g[2]) >> 2));
    if (n == 3) return false;
    if (g[3] == '=') return true;
    if (Value(g[3]) < 0) return false;
    out.push_back(static_cast<char>((Value(g[2]) << 6 & 0xC0) | Value(g[3])));
    return true;
  }

  bool ignoreGarbage_;
  std::string text_;  // filtered text not yet decoded: less than a group between calls
};

void GnuDecode(const Options& o) {
  GnuInput in(o.input);
  Sink sink(o.output);
  Writer out(sink, Format::kRaw, true);
  GnuDecoder decoder(o.ignoreGarbage);
  Buffer piece(kPieceSize);
  std::string bytes;
  bool valid = true;
  for (;;) {
    const std::size_t n = in.Read(piece.data(), kPieceSize);
    bytes.clear();
    valid = n ? decoder.Feed(piece.data(), n, bytes) : decoder.Finish(bytes);
    out.Write(bytes.data(), bytes.size());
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
    throw Failure(kMismatch, in.name() + ": not Base64 (a character outside the alphabet, a misplaced \"=\", or a "
                                   "length that is no multiple of 4)");
  }
  sink.Commit();
}

void Attach(CLI::App& command) {
  static Options enc, dec, gnu;
  CLI::App* family = &command;
  family->require_subcommand(0, 1);
  family->footer("Exit codes, as coreutils' base64: 0 success; 1 input missing, unreadable or not Base64;\n"
                 "2 usage; 3 the -o FILE could not be written.");
  family->add_option("FILE", gnu.input, "input file, or - for standard input")->capture_default_str();
  family->add_option("-o,--output", gnu.output, "output file, or - for standard output (the default)");
  family->add_flag("-d,--decode", gnu.decode, "decode, as coreutils does (line feeds skipped)");
  family->add_flag("-i,--ignore-garbage", gnu.ignoreGarbage, "when decoding, skip every character outside the alphabet");
  family->add_option("-w,--wrap", gnu.wrap, "line length when encoding; 0 for one line without a line break")
      ->capture_default_str();
  family->callback([family] {
    if (!family->get_subcommands().empty()) return;
    if (gnu.decode) GnuDecode(gnu);
    else Encode(gnu);
  });
  auto* encode = family->add_subcommand("encode", "write FILE as Base64 text");
  encode->add_option("FILE", enc.input, "input file, or - for standard input")->capture_default_str();
  encode->add_option("-o,--output", enc.output, "output file, or - for standard output (the default)");
  encode->add_option("-w,--wrap", enc.wrap, "line length; 0 for one line without a line break")
      ->capture_default_str();
  encode->callback([] { Encode(enc); });
  auto* decode = family->add_subcommand("decode", "decode Base64 text (line breaks and blanks are skipped)");
  decode->add_option("FILE", dec.input, "input file, or - for standard input")->capture_default_str();
  decode->add_option("-o,--output", dec.output, "output file, or - for standard output (the default)");
  decode->callback([] { Decode(dec); });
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
