// zelencrypt: every operation of the ZelEncrypt library from the shell.
#include <algorithm>
#include <cstdio>
#include <new>

#include <CLI/CLI.hpp>

#include "Stream.h"
#include "Tool.h"

namespace {

const char* const kExitCodes =
    "Exit codes: 0 success; 1 checksum mismatch (--check) or self-test failure; 2 usage;\n"
    "3 input/output (unreadable input, unwritable output, input not in its declared form);\n"
    "4 bad key (missing, unreadable, malformed, wrong size); 5 refused by the library.\n"
    "Keys never go on the command line: use --key-file FILE or --key-env NAME.";

int SelfTest() {
  auto families = zeltool::Families();
  std::sort(families.begin(), families.end(),
            [](const zeltool::Family& a, const zeltool::Family& b) { return a.order < b.order; });
  bool all = true;
  for (const zeltool::Family& family : families) {
    std::string detail;
    bool pass = false;
    try {
      pass = family.selftest(detail);
    } catch (const std::exception& e) {
      detail = e.what();
    }
    all = all && pass;
    std::printf("%-8s %s  %s\n", family.name, pass ? "pass" : "FAIL", detail.c_str());
  }
  return all ? zeltool::kOk : zeltool::kMismatch;
}

}  // namespace

int main(int argc, char** argv) {
  zeltool::InstallCleanupHandlers();
  CLI::App app{"zelencrypt: the ZelEncrypt library's ciphers, digests and encodings over files and pipes",
               "zelencrypt"};
  app.set_version_flag("--version", "zelencrypt " ZEL_TOOL_VERSION);
  app.require_subcommand(1);
  app.footer(kExitCodes);

  auto families = zeltool::Families();
  std::sort(families.begin(), families.end(),
            [](const zeltool::Family& a, const zeltool::Family& b) { return a.order < b.order; });
  for (const zeltool::Family& family : families) family.attach(app);

  int status = zeltool::kOk;
  app.add_subcommand("selftest", "run published known-answer vectors through every family")->callback([&status] {
    status = SelfTest();
  });

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "zelencrypt: %s (see --help)\n", e.what());
    return zeltool::kUsage;
  } catch (const zeltool::Failure& f) {
    if (*f.what()) zeltool::Notice(f.what());
    return f.exitCode();
  } catch (const std::bad_alloc&) {
    zeltool::Notice("out of memory");
    return zeltool::kIo;
  } catch (const std::exception& e) {
    zeltool::Notice(std::string("refused: ") + e.what());
    return zeltool::kRefused;
  }
  return status;
}
