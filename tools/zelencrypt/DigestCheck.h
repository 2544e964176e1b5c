// md5sum --check for md5, sha1 and crc16: the files each list names, hashed again and
// compared, with md5sum's result lines, warnings and exit code. Apart from the digest family
// (digest.cpp), which says how a file is hashed; ChecksumLines.* reads the lists' lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Tool.h"

namespace zeltool {

// The options --check reads, as md5sum's.
struct CheckOptions {
  std::string output = "-";
  bool status = false, quiet = false, warn = false;
  bool strict = false;
  bool ignoreMissing = false;
  bool zero = false;  // -z: lines end in NUL, names unescaped
  unsigned jobs = 1;  // -j: files hashed at once
};

// The algorithm as the check sees it.
struct CheckedDigest {
  const char* tag;        // the name in BSD lines ("MD5 (file) = digest") and in messages
  std::size_t hexDigits;  // the digest's length in hex
  // The lowercase hex digest of a file; Failure when it cannot be read.
  std::function<std::string(const std::string& path)> of;
};

// Checks every list (standard input when none is given), the results to o.output: kOk
// when each list passes, kMismatch otherwise, each problem said on standard error.
int Check(const CheckedDigest& digest, const std::vector<std::string>& lists, const CheckOptions& o);

// md5sum's words for an input it cannot read: the name quoted as coreutils quotes it,
// then the system's reason. `list`: the input is a checksum list.
std::string Unreadable(const std::string& name, const Failure& f, bool list = false);

// The text in ASCII lowercase, as hex digests are compared.
std::string Lower(std::string text);

}  // namespace zeltool
