// zel_vector_cases FILE: the cases of an embedded vector file (a name below tests/data,
// e.g. "aes/fips197.rsp") as JSON lines, one object per case with its attributes in file
// order, so that a test outside C++ (the tool's Python suite) reads the files through this
// reader rather than a parser of its own. Exit code 1 for a file that is not embedded or is
// malformed (nothing is written then), 2 for a wrong command line.
#include <cstdio>
#include <exception>
#include <string>

#include <nlohmann/json.hpp>

#include "Embedded.h"
#include "FileTest.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: zel_vector_cases FILE\n", stderr);
    return 2;
  }
  const std::string name = argv[1];
  try {
    std::string out;
    for (const zel::vectors::Case& c : zel::vectors::ReadCases(zel::vectors::RequireEmbedded(name), name)) {
      nlohmann::ordered_json object = nlohmann::ordered_json::object();
      for (const auto& [key, value] : c.Attributes()) object[key] = value;
      out += object.dump() + "\n";
    }
    std::fputs(out.c_str(), stdout);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zel_vector_cases: %s\n", e.what());
    return 1;
  }
}
