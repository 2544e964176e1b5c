/*
 * Feeds the cases that FileTest reads from one text to a test body and gathers what went wrong
 * into a Report.
 */
#include "Runner.h"

#include <exception>

#include "Embedded.h"

namespace zel::vectors {

Report Run(std::string_view text, const std::string& name, const std::function<bool(Case&)>& body) {
  Report report;
  FileTest t(text, name);
  while (t.Next()) {
    Case& c = t.Current();
    // Counted before the body runs, so skipped cases are included and a file of nothing but
    // skipped cases does not end as "no case".
    ++report.cases;
    bool passed = false;
    try {
      passed = body(c);
    } catch (const std::exception& e) {
      // A throw is a failure even if the body had called Skip() before it.
      report.failures.push_back(c.Where() + ": " + e.what());
      continue;
    }
    if (c.Skipped()) {
      ++report.skipped;
      continue;
    }
    if (!passed) {
      report.failures.push_back(c.Where() + ": failed");
      continue;  // what it left unread follows from the failure
    }
    for (const std::string& key : c.Unread()) report.failures.push_back(c.Where() + ": " + key + " was not read");
  }
  // The cases before a malformed line have already run by now; their results stay in the report.
  if (!t.Error().empty()) {
    report.failures.push_back(t.Error());
  } else if (report.cases == 0) {
    report.failures.push_back(name + ": no case");
  }
  return report;
}

Report RunEmbedded(std::string_view name, const std::function<bool(Case&)>& body) {
  const std::string file(name);
  if (!IsEmbedded(name)) {
    Report report;
    report.failures.push_back(file + ": not among the embedded vector files");
    return report;
  }
  return Run(Embedded(name), file, body);
}

}  // namespace zel::vectors
