// The vector files of tests/data, compiled into the program at build time, so that the
// tests, the fuzz seed generator and the installed tool read the same files without the
// source tree. Names are paths below tests/data, e.g. "aes/sp800-38a-ecb.rsp".
#pragma once

#include <string_view>
#include <vector>

namespace zel::vectors {

// The file's text; empty if no such file was embedded.
std::string_view Embedded(std::string_view name);
bool IsEmbedded(std::string_view name);
// The embedded file's text; VectorError if there is none of that name.
std::string_view RequireEmbedded(std::string_view name);
// Every embedded name, sorted.
std::vector<std::string_view> EmbeddedNames();

}  // namespace zel::vectors
