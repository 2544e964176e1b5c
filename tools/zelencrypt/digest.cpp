// md5, sha1, crc16: the lines, options, messages and exit codes of md5sum/sha1sum, --check
// included.
// CZelHashStream (own MD5 and SHA-1, fed in pieces) and CZelCRC (CRC-16/XMODEM, continued
// piece by piece): inputs of any size in constant memory.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <CLI/CLI.hpp>
#include <zelencrypt/CZelCRC.h>
#include <zelencrypt/CZelHashStream.h>
#include <ZelFamilies.h>

#include "Family.h"
#include "Stream.h"
#include "Tool.h"

namespace zeltool {
namespace {

using zel::families::DigestKind;

struct Algorithm {
  const char* name;
  const char* tag;  // the name in BSD lines ("MD5 (file) = digest") and in messages
  std::size_t hexDigits;
  const DigestKind* kind;  // md5 and sha1; null for crc16, which runs CZelCRC
};

Algorithm FromTable(const DigestKind& kind) { return {kind.name, kind.label, 2 * std::size_t{kind.size}, &kind}; }

const Algorithm kMd5 = FromTable(zel::families::kMd5);
const Algorithm kSha1 = FromTable(zel::families::kSha1);
const Algorithm kCrc16{"crc16", "CRC16", 4, nullptr};

// Runs the algorithm over the pieces `next(n)` hands out, n = 0 at the end: any size in
// constant memory.
template <typename Next>
std::string Digest(const Algorithm& a, bool upper, Next&& next) {
  std::size_t n = 0;
  if (!a.kind) {
    unsigned short crc = 0;
    for (const char* p = next(n); n; p = next(n)) crc = CZelCRC::UpdateCRC16(crc, p, n);
    const unsigned char bytes[2] = {static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    return ToHex(bytes, 2, upper);
  }
  struct Free {
    void operator()(CZelHashStream* h) const { CZelHashStream::FreeInstance(&h); }
  };
  std::unique_ptr<CZelHashStream, Free> hash(CZelHashStream::CreateInstance(a.kind->algorithm));
  if (!hash) throw std::bad_alloc();
  for (const char* p = next(n); n; p = next(n)) hash->Update(p, n);
  unsigned char digest[20];
  return ToHex(digest, hash->Final(digest), upper);
}

// Reads the input in windows: files are mapped rather than copied.
std::string DigestOf(const Algorithm& a, const std::string& path, bool upper) {
  InputFile in(path);
  return Digest(a, upper, [&in](std::size_t& n) { return in.View(n); });
}

// The digest of bytes in memory (the self-test's messages), through the same path.
std::string DigestOfBytes(const Algorithm& a, const std::string& message, bool upper) {
  bool given = false;
  return Digest(a, upper, [&](std::size_t& n) {
    n = given ? 0 : message.size();
    given = true;
    return message.data();
  });
}

const char* const kFooter =
    "With --check, each FILE is a list of checksum lines (standard input when none is named),\n"
    "in either form written here; BSD lines read \"MD5 (NAME) = DIGEST\", \"SHA1 (...\" and, for\n"
    "crc16, \"CRC16 (NAME) = DIGEST\".\n"
    "Exit codes, as md5sum's: 0 success; 1 an input missing or unreadable, a checksum that did\n"
    "not match, a list without a checksum line (with --strict, with a malformed one); 2 usage;\n"
    "3 the -o FILE could not be written.";

struct Options {
  std::vector<std::string> files;
  std::string output = "-";
  bool upper = false;
  bool check = false;
  bool tag = false;
  int binary = -1;  // -b 1, -t 0, neither -1: md5sum's tri-state, for its refusals
  bool status = false, quiet = false, warn = false;
  bool strict = false;
  bool ignoreMissing = false;
};

bool IsWhite(char c) { return c == ' ' || c == '\t'; }

// The name as md5sum writes it when a line must be escaped.
std::string Escape(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// md5sum's reading of an escaped name: only \\, \n and \r, and no NUL byte.
bool Unescape(std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\0') return false;
    if (name[i] != '\\') {
      out += name[i];
      continue;
    }
    if (++i == name.size()) return false;
    if (name[i] == '\\') out += '\\';
    else if (name[i] == 'n') out += '\n';
    else if (name[i] == 'r') out += '\r';
    else return false;
  }
  name = out;
  return true;
}

// md5sum reads a line as a C string: an unescaped name or a digest ends at a NUL byte.
std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

bool HexDigits(const std::string& digest, std::size_t n) {
  if (digest.size() != n) return false;
  for (char c : digest)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// md5sum's words for an input it cannot read: the name quoted as coreutils quotes it,
// then the system's reason.
std::string Unreadable(const std::string& name, const Failure& f, bool list = false) {
  std::string reason = f.what();
  const std::string prefix = (name.empty() ? "-" : name) + ": ";
  if (reason.compare(0, prefix.size(), prefix) == 0) reason.erase(0, prefix.size());
  // md5sum opens a directory and fails to read it: strerror(EISDIR), or for a list its
  // own "read error".
  if (reason == "is a directory") reason = list ? "read error" : "Is a directory";
  return QuoteName(name) + ": " + reason;
}

std::string SumLine(const Algorithm& a, const std::string& digest, const std::string& name, const Options& o) {
  const bool escaped = name.find_first_of("\\\n\r") != std::string::npos;
  const std::string shown = escaped ? Escape(name) : name;
  const std::string mark = escaped ? "\\" : "";
  if (o.tag) return mark + a.tag + " (" + shown + ") = " + digest + "\n";
  return mark + digest + (o.binary == 1 ? " *" : "  ") + shown + "\n";
}

int Sum(const Algorithm& a, const Options& o) {
  Sink sink(o.output);
  std::vector<std::string> files = o.files.empty() ? std::vector<std::string>{"-"} : o.files;
  bool ok = true;
  for (const std::string& file : files) {
    std::string digest;
    try {
      digest = DigestOf(a, file, o.upper);
    } catch (const Failure& f) {
      Notice(Unreadable(file, f));
      ok = false;
      continue;
    }
    sink.Write(SumLine(a, digest, file, o));
  }
  // A list that misses a file is not written at all.
  if (ok) sink.Commit();
  return ok ? kOk : kMismatch;
}

// The lines of a checksum list, read in pieces so that only the current line is held. A
// line longer than any file name allows is passed over (it is malformed), keeping only its
// first byte.
class Lines {
 public:
  static constexpr std::size_t kLongest = std::size_t{1} << 20;
  explicit Lines(InputFile& in) : in_(in), piece_(std::size_t{64} << 10) {}

  // The next line with its line feed, if it has one; false at the end of the list.
  bool Next(std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    for (;;) {
      if (at_ == end_) {
        end_ = eof_ ? 0 : in_.Read(piece_.data(), piece_.size());
        at_ = 0;
        if (end_ == 0) {
          eof_ = true;
          return !line.empty();
        }
      }
      const char* from = piece_.data() + at_;
      const void* feed = std::memchr(from, '\n', end_ - at_);
      const std::size_t take = feed ? static_cast<const char*>(feed) - from + 1 : end_ - at_;
      if (!tooLong && line.size() + take > kLongest) tooLong = true, line.resize(std::min<std::size_t>(line.size(), 1));
      if (!tooLong) line.append(from, take);
      else if (line.empty()) line.push_back(*from);
      at_ += take;
      if (feed) return true;
    }
  }

 private:
  InputFile& in_;
  std::vector<char> piece_;
  std::size_t at_ = 0, end_ = 0;
  bool eof_ = false;
};

// One list's checking. `bsdReversed` is md5sum's memory, across every list, of whether
// lines read "DIGEST NAME" (BSD's md5 -r): -1 not yet known, 0 no, 1 yes.
class Checker {
 public:
  Checker(const Algorithm& a, const Options& o, Sink& sink) : a_(a), o_(o), sink_(sink) {}
  bool CheckList(const std::string& list);

 private:
  bool Split(const std::string& line, std::string& digest, std::string& name);
  bool SplitBsd(const std::string& rest, bool escaped, std::string& digest, std::string& name);
  void CheckLine(const std::string& digest, const std::string& name);

  const Algorithm& a_;
  const Options& o_;
  Sink& sink_;
  int bsdReversed_ = -1;
  std::uintmax_t malformed_ = 0, mismatched_ = 0, unreadable_ = 0;
  bool wellFormed_ = false, matched_ = false;
};

// "DIGEST  NAME", "DIGEST *NAME", "TAG (NAME) = DIGEST", after blanks and an optional
// backslash that marks an escaped name: md5sum's parsing, corner for corner.
bool Checker::Split(const std::string& s, std::string& digest, std::string& name) {
  auto at = [&s](std::size_t i) { return i < s.size() ? s[i] : '\0'; };
  std::size_t i = 0;
  while (IsWhite(at(i))) ++i;
  const bool escaped = at(i) == '\\';
  if (escaped) ++i;
  const std::size_t tagLength = std::strlen(a_.tag);
  if (s.compare(i, tagLength, a_.tag) == 0) {
    i += tagLength;
    if (at(i) == ' ') ++i;
    if (at(i) != '(') return false;
    return SplitBsd(s.substr(i + 1), escaped, digest, name);
  }
  if (s.size() - i < a_.hexDigits + 2 + (at(i) == '\\')) return false;
  digest = s.substr(i, a_.hexDigits);
  i += a_.hexDigits;
  if (!IsWhite(at(i++)) || !HexDigits(digest, a_.hexDigits)) return false;
  if (s.size() - i == 1 || (at(i) != ' ' && at(i) != '*')) {
    // One blank only: BSD's reversed form, never mixed with the other in one run.
    if (bsdReversed_ == 0) return false;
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

bool Checker::SplitBsd(const std::string& rest, bool escaped, std::string& digest, std::string& name) {
  if (rest.empty()) return false;
  // The name ends at the last ")", so that a name may hold one.
  std::size_t i = rest.size() - 1;
  while (i && rest[i] != ')') --i;
  if (rest[i] != ')') return false;
  name = rest.substr(0, i);
  if (!escaped) name = UpToNul(name);
  else if (!Unescape(name)) return false;
  auto at = [&rest](std::size_t k) { return k < rest.size() ? rest[k] : '\0'; };
  ++i;
  while (IsWhite(at(i))) ++i;
  if (at(i++) != '=') return false;
  while (IsWhite(at(i))) ++i;
  digest = UpToNul(rest.substr(std::min(i, rest.size())));
  return HexDigits(digest, a_.hexDigits);
}

void Checker::CheckLine(const std::string& digest, const std::string& name) {
  wellFormed_ = true;
  // Result lines escape only names that would break the line, as md5sum -c does.
  const bool escaped = !o_.status && name.find('\n') != std::string::npos;
  const std::string shown = escaped ? "\\" + Escape(name) : name;
  std::string actual;
  try {
    actual = DigestOf(a_, name, false);
  } catch (const Failure& f) {
    if (o_.ignoreMissing && PathMissing(name)) return;
    Notice(Unreadable(name, f));
    ++unreadable_;
    if (!o_.status) sink_.Write(shown + ": FAILED open or read\n");
    return;
  }
  const bool match = actual == Lower(digest);
  if (match) matched_ = true;
  else ++mismatched_;
  if (!o_.status && (!match || !o_.quiet)) sink_.Write(shown + (match ? ": OK\n" : ": FAILED\n"));
}

std::string Plural(std::uintmax_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool Checker::CheckList(const std::string& list) {
  const bool fromStdin = list == "-" || list.empty();
  const std::string label = QuoteName(fromStdin ? "standard input" : list);
  malformed_ = mismatched_ = unreadable_ = 0;
  wellFormed_ = matched_ = false;
  try {
    InputFile in(list);
    Lines lines(in);
    std::string line, digest, name;
    bool tooLong = false;
    for (std::uintmax_t number = 1; lines.Next(line, tooLong); ++number) {
      if (line[0] == '#') continue;
      std::size_t length = line.size();
      if (line[length - 1] == '\n') --length;
      if (length && line[length - 1] == '\r') --length;
      if (length == 0) continue;
      line.resize(length);
      if (tooLong || !Split(line, digest, name) || (fromStdin && name == "-")) {
        ++malformed_;
        if (o_.warn)
          Notice(label + ": " + std::to_string(number) + ": improperly formatted " + a_.tag + " checksum line");
        continue;
      }
      CheckLine(digest, name);
    }
  } catch (const Failure& f) {
    // Names in the list are read in CheckLine, which reports its own failures; what lands
    // here is the list itself.
    Notice(Unreadable(fromStdin ? "-" : list, f, true));
    return false;
  }
  if (!wellFormed_) {
    Notice(label + ": no properly formatted checksum lines found");
  } else if (!o_.status) {
    if (malformed_) Notice("WARNING: " + Plural(malformed_, "line is", "lines are") + " improperly formatted");
    if (unreadable_) Notice("WARNING: " + Plural(unreadable_, "listed file", "listed files") + " could not be read");
    if (mismatched_)
      Notice("WARNING: " + Plural(mismatched_, "computed checksum", "computed checksums") + " did NOT match");
    if (o_.ignoreMissing && !matched_) Notice(label + ": no file was verified");
  }
  return wellFormed_ && matched_ && !mismatched_ && !unreadable_ && !(o_.strict && malformed_);
}

int Check(const Algorithm& a, const Options& o) {
  Sink sink(o.output);
  Checker checker(a, o, sink);
  bool ok = true;
  for (const std::string& list : o.files.empty() ? std::vector<std::string>{"-"} : o.files)
    ok = checker.CheckList(list) && ok;
  sink.Commit();
  return ok ? kOk : kMismatch;
}

// md5sum's refusals of options that mean nothing in the mode chosen, in its order and words.
void Refuse(const Options& o) {
  const char* why = nullptr;
  if (o.tag && o.binary == 0) why = "--tag does not support --text mode";
  else if (o.tag && o.check) why = "the --tag option is meaningless when verifying checksums";
  else if (o.binary >= 0 && o.check) why = "the --binary and --text options are meaningless when verifying checksums";
  else if (o.ignoreMissing && !o.check) why = "the --ignore-missing option is meaningful only when verifying checksums";
  else if (o.status && !o.check) why = "the --status option is meaningful only when verifying checksums";
  else if (o.warn && !o.check) why = "the --warn option is meaningful only when verifying checksums";
  else if (o.quiet && !o.check) why = "the --quiet option is meaningful only when verifying checksums";
  else if (o.strict && !o.check) why = "the --strict option is meaningful only when verifying checksums";
  if (why) throw Failure(kUsage, std::string(why) + " (see --help)");
}

void Attach(CLI::App* command, const Algorithm& a) {
  static std::vector<std::unique_ptr<Options>> all;
  all.push_back(std::make_unique<Options>());
  Options& o = *all.back();
  command->footer(kFooter);
  command->add_option("FILE", o.files, "files to read, - or none for standard input; with --check, the lists");
  command->add_option("-o,--output", o.output, "write the lines to this file instead of standard output");
  command->add_flag("--upper", o.upper, "uppercase hex, the library's own text (lowercase matches the coreutils)");
  command->add_flag("-c,--check", o.check, "read checksum lines from the FILEs and verify them");
  auto* binary = command->add_flag("-b,--binary", "mark lines as binary (\" *NAME\"); no other effect here");
  auto* text = command->add_flag("-t,--text", "mark lines as text (\"  NAME\", the default)");
  auto* tag = command->add_flag("--tag", "write BSD lines: \"MD5 (NAME) = DIGEST\"");
  auto* status = command->add_flag("--status", "with --check: print nothing, the exit code tells");
  auto* quiet = command->add_flag("--quiet", "with --check: print only the files that fail");
  auto* warn = command->add_flag("-w,--warn", "with --check: name each improperly formatted line");
  command->add_flag("--strict", o.strict, "with --check: exit 1 for improperly formatted lines");
  command->add_flag("--ignore-missing", o.ignoreMissing, "with --check: pass over listed files that do not exist");
  command->callback([&a, &o, command, binary, text, tag, status, quiet, warn] {
    // As in md5sum, the last of -b/-t/--tag and of --status/--quiet/--warn decides.
    for (const CLI::Option* given : command->parse_order()) {
      if (given == binary) o.binary = 1;
      else if (given == text) o.binary = 0;
      else if (given == tag) o.tag = true, o.binary = 1;
      else if (given == status || given == quiet || given == warn)
        o.status = given == status, o.quiet = given == quiet, o.warn = given == warn;
    }
    Refuse(o);
    int result = o.check ? Check(a, o) : Sum(a, o);
    // Each problem has had its line already.
    if (result != kOk) throw Failure(result, "");
  });
}

// Case-insensitive comparison of hex text (strcasecmp is POSIX only).
bool SameHex(const std::string& x, const std::string& y) { return Lower(x) == Lower(y); }

struct DigestVector {
  std::string message;
  std::string digest;  // lowercase hex
};

// A case in the layout of NIST's SHA files: Msg in hex of Len bits (Msg is 00 for the empty
// message), the digest MD.
DigestVector ShaLayoutVector(Case& c) {
  const std::string msg = BytesOf(c, "Msg");
  const unsigned long long bits = c.GetNumber("Len");
  if (bits % 8 != 0 || bits / 8 > msg.size()) throw zel::vectors::VectorError(c.Where() + ": Len does not fit Msg");
  return {msg.substr(0, bits / 8), ToHex(BytesOf(c, "MD"))};
}

// A message of Msg repeated Repeat times, and its digest under `digest` (million-a.txt).
DigestVector RepeatedVector(Case& c, std::string_view digest) {
  const std::string msg = BytesOf(c, "Msg");
  std::string message;
  for (unsigned long long n = c.GetNumber("Repeat"); n; --n) message += msg;
  return {std::move(message), ToHex(BytesOf(c, digest))};
}

// The digest of each message, in lowercase and uppercase hex.
KnownAnswers Expect(const Algorithm& a, const std::string& summary, const std::vector<DigestVector>& vectors) {
  return KnownAnswers(summary).Each(vectors, [&a](const DigestVector& v) {
    const std::string lower = DigestOfBytes(a, v.message, false), upper = DigestOfBytes(a, v.message, true);
    if (lower != v.digest || !SameHex(upper, v.digest))
      return "mismatch on a " + std::to_string(v.message.size()) + "-byte message";
    return std::string();
  });
}

// RFC 1321, appendix A.5.
KnownAnswers Md5Answers() {
  std::vector<DigestVector> vectors;
  for (Case& c : VectorCases("digest/md5-rfc1321.rsp")) vectors.push_back(ShaLayoutVector(c));
  return Expect(kMd5, "RFC 1321 test suite", vectors);
}

// FIPS 180 examples (one block, two blocks, a million 'a').
KnownAnswers Sha1Answers() {
  std::vector<DigestVector> vectors;
  for (Case& c : VectorCases("digest/sha1-fips180.rsp")) vectors.push_back(ShaLayoutVector(c));
  for (Case& c : VectorCases("digest/million-a.txt")) vectors.push_back(RepeatedVector(c, "SHA1"));
  return Expect(kSha1, "FIPS 180 examples, a million 'a'", vectors);
}

// The catalogued check value of CRC-16/XMODEM, and the empty message; the report names the
// check value as the file holds it.
KnownAnswers Crc16Answers() {
  std::vector<DigestVector> vectors;
  std::string check;
  for (Case& c : VectorCases("crc/crc16-xmodem.txt", {0, 1})) {
    const std::string crc = BytesOf(c, "CRC");
    if (check.empty()) check = ToHex(crc, true);
    vectors.push_back({BytesOf(c, "MSG"), ToHex(crc)});
  }
  return Expect(kCrc16, "CRC-16/XMODEM check value " + check, vectors);
}

Family Entry(const Algorithm& a, int order, const char* help, KnownAnswers (*knownAnswers)()) {
  Family f(a.name, order, help);
  f.attach = [&a](CLI::App& command) { Attach(&command, a); };
  f.knownAnswers = knownAnswers;
  return f;
}

const FamilyRegistrar kMd5Registrar([] {
  return Entry(kMd5, 50, "MD5 digests, one md5sum line per file (CZelHashStream)", Md5Answers);
});

const FamilyRegistrar kSha1Registrar([] {
  return Entry(kSha1, 60, "SHA-1 digests, one sha1sum line per file (CZelHashStream)", Sha1Answers);
});

const FamilyRegistrar kCrc16Registrar([] {
  return Entry(kCrc16, 70, "CRC-16/XMODEM checksums, one line per file (CZelCRC)", Crc16Answers);
});

}  // namespace
}  // namespace zeltool
