// The reading of a --json-in object (the one encrypt --json writes), from its text in
// memory: the fuzz targets reach it without a file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Cipher.h"

namespace zeltool {

// Parses the object in `text` (`name` is where it came from, for messages): sets the params
// it records, returns its decoded "output" bytes and sets `filler` to its "fillerCount".
// Throws Failure: kIo for a malformed object, kUsage for a param the command line gives
// differently.
Buffer ParseJsonObject(const char* text, std::size_t size, const std::string& name, const std::string& command,
                       const std::string& family, const std::vector<Param>& params, unsigned int& filler);

}  // namespace zeltool
