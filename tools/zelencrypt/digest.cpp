// md5, sha1, crc16: the lines, options, messages and exit codes of md5sum/sha1sum; --check
// is DigestCheck.cpp's.
// CZelHashStream (own MD5 and SHA-1, fed in pieces) and CZelCRC (CRC-16/XMODEM, continued
// piece by piece): inputs of any size in constant memory.
#include <memory>
#include <string>
#include <vector>

#include <ZelFamilies.h>
#include <zelencrypt/CZelCRC.h>
#include <zelencrypt/CZelHashStream.h>
#include <CLI/CLI.hpp>

#include "ChecksumLines.h"
#include "DigestCheck.h"
#include "Family.h"
#include "GnuOptions.h"
#include "Jobs.h"
#include "Progress.h"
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
    "With -z, lines end in a NUL byte and names are not escaped; with --check, the lists are read\n"
    "as such lines and the results written so (md5sum 9.1 refuses --zero with --check).\n"
    "Options are read as md5sum reads them (abbreviated, bundled, after the FILEs).\n"
    "Exit codes, as md5sum's: 0 success; 1 an input missing or unreadable, a checksum that did\n"
    "not match, a list without a checksum line (with --strict, with a malformed one), a usage\n"
    "error; 3 the -o FILE could not be written.";

// md5sum's options: those --check reads, and the others.
struct Options : CheckOptions {
  std::vector<std::string> files;
  bool upper = false;
  bool check = false;
  bool tag = false;
  int binary = -1;  // -b 1, -t 0, neither -1: md5sum's tri-state, for its refusals
};

std::string SumLine(const Algorithm& a, const std::string& digest, const std::string& name, const Options& o) {
  return zeltool::SumLine(a.tag, digest, name, o.tag, o.binary == 1, o.zero);
}

int Sum(const Algorithm& a, const Options& o) {
  Sink sink(o.output);
  std::vector<std::string> files = o.files.empty() ? std::vector<std::string>{"-"} : o.files;
  ExpectInputs(files);
  Ahead<std::string> digests(JobsFor(o.jobs));
  for (const std::string& file : files)
    digests.Ask([&a, &o, file] { return DigestOf(a, file, o.upper); }, ReadsAlone(file));
  bool ok = true;
  for (const std::string& file : files) {
    std::string digest;
    try {
      digest = digests.Take();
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

// The algorithm as --check hashes a listed file.
CheckedDigest Checked(const Algorithm& a) {
  return {a.tag, a.hexDigits, [&a](const std::string& path) { return DigestOf(a, path, false); }};
}

// md5sum's refusals of options that mean nothing in the mode chosen, in its order and words
// (all but that of --zero with --check, which reads NUL-ended lists here).
void Refuse(const Options& o, const std::string& program) {
  const char* why = nullptr;
  if (o.tag && o.binary == 0)
    why = "--tag does not support --text mode";
  else if (o.tag && o.check)
    why = "the --tag option is meaningless when verifying checksums";
  else if (o.binary >= 0 && o.check)
    why = "the --binary and --text options are meaningless when verifying checksums";
  else if (o.ignoreMissing && !o.check)
    why = "the --ignore-missing option is meaningful only when verifying checksums";
  else if (o.status && !o.check)
    why = "the --status option is meaningful only when verifying checksums";
  else if (o.warn && !o.check)
    why = "the --warn option is meaningful only when verifying checksums";
  else if (o.quiet && !o.check)
    why = "the --quiet option is meaningful only when verifying checksums";
  else if (o.strict && !o.check)
    why = "the --strict option is meaningful only when verifying checksums";
  if (why) throw GnuUsage(program, why);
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
  // --tag before --text, --status before --strict: md5sum's order, in which an ambiguous
  // abbreviation (--t, --s) lists them.
  auto* tag = command->add_flag("--tag", "write BSD lines: \"MD5 (NAME) = DIGEST\"");
  command->add_flag("-z,--zero", o.zero, "end each line with a NUL byte, not a line feed, and escape no name");
  auto* text = command->add_flag("-t,--text", "mark lines as text (\"  NAME\", the default)");
  auto* status = command->add_flag("--status", "with --check: print nothing, the exit code tells");
  auto* quiet = command->add_flag("--quiet", "with --check: print only the files that fail");
  auto* warn = command->add_flag("-w,--warn", "with --check: name each improperly formatted line");
  command->add_flag("--strict", o.strict, "with --check: exit 1 for improperly formatted lines");
  command->add_flag("--ignore-missing", o.ignoreMissing, "with --check: pass over listed files that do not exist");
  AddJobsOption(*command, o.jobs);
  command->callback([&a, &o, command, binary, text, tag, status, quiet, warn] {
    // As in md5sum, the last of -b/-t/--tag and of --status/--quiet/--warn decides.
    for (const CLI::Option* given : command->parse_order()) {
      if (given == binary)
        o.binary = 1;
      else if (given == text)
        o.binary = 0;
      else if (given == tag)
        o.tag = true, o.binary = 1;
      else if (given == status || given == quiet || given == warn)
        o.status = given == status, o.quiet = given == quiet, o.warn = given == warn;
    }
    Refuse(o, GnuProgram(*command));
    int result = o.check ? Check(Checked(a), o.files, o) : Sum(a, o);
    // Each problem has had its line already.
    if (result != kOk) throw Failure(result, "");
  });
  DeclareGnuForm(*command);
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
