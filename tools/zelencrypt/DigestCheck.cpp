#include "DigestCheck.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "ChecksumLines.h"
#include "Files.h"
#include "Jobs.h"
#include "Progress.h"
#include "Stream.h"
#include "Text.h"

namespace zeltool {
namespace {

// One list's checking. The splitter keeps md5sum's memory, across every list, of whether
// lines read "DIGEST NAME" (BSD's md5 -r).
class Checker {
 public:
  Checker(const CheckedDigest& digest, const CheckOptions& o, Sink& sink)
      : digest_(digest), o_(o), sink_(sink), splitter_(digest.tag, digest.hexDigits), jobs_(JobsFor(o.jobs)) {}
  bool CheckList(const std::string& list);

 private:
  std::string ListedDigest(const std::string& name) const;
  void CheckLine(const std::string& digest, const std::string& name, Ahead<std::string>& digests);

  const CheckedDigest& digest_;
  const CheckOptions& o_;
  Sink& sink_;
  LineSplitter splitter_;
  unsigned jobs_;
  std::uintmax_t malformed_ = 0, mismatched_ = 0, unreadable_ = 0;
  bool wellFormed_ = false, matched_ = false;
};

std::string Checker::ListedDigest(const std::string& name) const {
  // An empty name is no file (open("") fails with ENOENT, as md5sum reports it), never the
  // standard input InputFile takes "" for.
  if (name.empty()) throw Failure(kIo, "-: " + std::string(std::strerror(ENOENT)));
  return digest_.of(name);
}

void Checker::CheckLine(const std::string& digest, const std::string& name, Ahead<std::string>& digests) {
  wellFormed_ = true;
  // Result lines escape only names that would break the line, as md5sum -c does; NUL-ended
  // ones (-z) none.
  const bool escaped = !o_.status && !o_.zero && name.find('\n') != std::string::npos;
  const std::string shown = escaped ? "\\" + Escape(name) : name;
  const char end = o_.zero ? '\0' : '\n';
  std::string actual;
  try {
    actual = digests.Take();
  } catch (const Failure& f) {
    if (o_.ignoreMissing && PathMissing(name)) return;
    Notice(Unreadable(name, f));
    ++unreadable_;
    if (!o_.status) sink_.Write(shown + ": FAILED open or read" + end);
    return;
  }
  const bool match = actual == Lower(digest);
  if (match)
    matched_ = true;
  else
    ++mismatched_;
  if (!o_.status && (!match || !o_.quiet)) sink_.Write(shown + (match ? ": OK" : ": FAILED") + end);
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
    ChecksumList lines([&in](char* out, std::size_t n) { return in.Read(out, n); }, splitter_, fromStdin,
                       ChecksumList::kPiece, o_.zero);
    // With -j, the files of the lines read ahead are hashed while earlier lines are checked.
    Ahead<std::string> digests(jobs_);
    ListAhead ahead(lines, jobs_ > 1 ? std::size_t{4} * jobs_ : 0, [this, &digests](const ListLine& l) {
      if (!l.wellFormed) return;
      digests.Ask([this, name = l.name] { return ListedDigest(name); }, l.name.empty() || ReadsAlone(l.name));
    });
    ListLine line;
    while (ahead.Next(line)) {
      if (!line.wellFormed) {
        ++malformed_;
        if (o_.warn)
          Notice(label + ": " + std::to_string(line.number) + ": improperly formatted " + digest_.tag +
                 " checksum line");
        continue;
      }
      CheckLine(line.digest, line.name, digests);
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

}  // namespace

int Check(const CheckedDigest& digest, const std::vector<std::string>& lists, const CheckOptions& o) {
  Sink sink(o.output);
  ExpectUnknownInputs();
  Checker checker(digest, o, sink);
  bool ok = true;
  for (const std::string& list : lists.empty() ? std::vector<std::string>{"-"} : lists)
    ok = checker.CheckList(list) && ok;
  sink.Commit();
  return ok ? kOk : kMismatch;
}

std::string Unreadable(const std::string& name, const Failure& f, bool list) {
  std::string reason = f.what();
  const std::string prefix = (name.empty() ? "-" : name) + ": ";
  if (reason.compare(0, prefix.size(), prefix) == 0) reason.erase(0, prefix.size());
  // md5sum opens a directory and fails to read it: strerror(EISDIR), or for a list its
  // own "read error".
  if (reason == "is a directory") reason = list ? "read error" : "Is a directory";
  return QuoteName(name) + ": " + reason;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace zeltool
