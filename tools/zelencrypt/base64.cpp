// base64 encode|decode: CZelBase64's own routines (RFC 4648 alphabet, "=" padding). The
// text layout is that of coreutils' base64: lines of 76 characters (--wrap), and decoding
// skips line breaks and blanks but refuses any other character outside the alphabet.
#include <cstring>

#include <CLI/CLI.hpp>
#include <zelencrypt/CZelBase64.h>

#include "Stream.h"
#include "Tool.h"

namespace zeltool {
namespace {

struct Options {
  std::string input = "-";
  std::string output = "-";
  unsigned int wrap = 76;
};

// Pieces of a multiple of 3 bytes encode to the text of the whole, 4 characters per 3.
constexpr std::size_t kEncodePiece = kPieceSize / 3 * 3;

void Encode(const Options& o) {
  InputFile in(o.input);
  Sink sink(o.output);
  Buffer piece(kEncodePiece);
  std::string text, wrapped;
  std::size_t column = 0;  // characters on the current line
  while (std::size_t n = in.Read(piece.data(), kEncodePiece)) {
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
  Reader in(o.input, Format::kBase64);
  Sink sink(o.output);
  Writer out(sink, Format::kRaw, true);
  Buffer piece(kPieceSize);
  try {
    while (std::size_t n = in.Read(piece.data(), kPieceSize)) out.Write(piece.data(), n);
  } catch (const Failure& f) {
    if (std::string(f.what()).find("is not Base64") == std::string::npos) throw;
    throw Failure(kIo, in.name() + ": not Base64 (a character outside the alphabet, a misplaced \"=\", or a "
                                   "length that is no multiple of 4)");
  }
  sink.Commit();
}

void Attach(CLI::App& app) {
  static Options enc, dec;
  auto* family = app.add_subcommand("base64", "Base64 text of RFC 4648 (CZelBase64)");
  family->require_subcommand(1);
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

bool SelfTest(std::string& detail) {
  // RFC 4648, section 10.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, text] : vectors) {
    std::string decoded;
    if (ToBase64(plain, std::strlen(plain)) != text || !FromBase64(text, std::strlen(text), decoded) ||
        decoded != plain) {
      detail = std::string("RFC 4648 mismatch on \"") + plain + "\"";
      return false;
    }
  }
  std::string ignored;
  if (FromBase64("Zm9v!mFy", 8, ignored)) {
    detail = "a character outside the alphabet was accepted";
    return false;
  }
  detail = "RFC 4648 section 10 vectors, both directions";
  return true;
}

const FamilyRegistrar kRegistrar({"base64", 80, Attach, SelfTest});

}  // namespace
}  // namespace zeltool
