// A checksum list that may be anything, read as `zelencrypt md5|sha1|crc16 --check` reads
// it. The lines must come out the same however the list arrives (one read, or a few bytes
// at a time into a small piece), and every well-formed line must hold a digest of the
// algorithm's length and a name without a NUL byte; that name and digest, written in each
// form the tool writes (md5sum's text and binary lines, BSD's tagged ones), must read back
// to the same name and digest.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ChecksumLines.h"
#include "FuzzSupport.h"

namespace {

struct Algorithm {
  const char* tag;
  std::size_t hexDigits;
};

// As digest.cpp takes them from the family table; crc16 is the tool's own.
const Algorithm kAlgorithms[] = {{zel::families::kMd5.label, 2 * std::size_t{zel::families::kMd5.size}},
                                 {zel::families::kSha1.label, 2 * std::size_t{zel::families::kSha1.size}},
                                 {"CRC16", 4}};

std::vector<zeltool::ListLine> ReadAll(const zeltool::ListSource& source, const Algorithm& a, bool fromStdin,
                                       std::size_t piece) {
  zeltool::LineSplitter splitter(a.tag, a.hexDigits);
  zeltool::ChecksumList list(source, splitter, fromStdin, piece);
  std::vector<zeltool::ListLine> lines;
  zeltool::ListLine line;
  while (list.Next(line)) lines.push_back(line);
  return lines;
}

// Hands out the text `step` bytes at a time at most.
zeltool::ListSource Trickle(const std::vector<char>& text, std::size_t step) {
  auto at = std::make_shared<std::size_t>(0);
  return [&text, step, at](char* out, std::size_t n) {
    const std::size_t take = std::min({n, step, text.size() - *at});
    if (take) std::memcpy(out, text.data() + *at, take);
    *at += take;
    return take;
  };
}

void CheckWrittenForm(const Algorithm& a, const zeltool::ListLine& line, bool bsd, bool binary) {
  const std::string written = zeltool::SumLine(a.tag, line.digest, line.name, bsd, binary);
  ZEL_FUZZ_CHECK(!written.empty() && written.back() == '\n');
  ZEL_FUZZ_CHECK(std::count(written.begin(), written.end(), '\n') == 1);
  const std::vector<char> text(written.begin(), written.end());
  const std::vector<zeltool::ListLine> read = ReadAll(Trickle(text, text.size()), a, false, 64);
  ZEL_FUZZ_CHECK(read.size() == 1);
  ZEL_FUZZ_CHECK(read[0].wellFormed);
  ZEL_FUZZ_CHECK(read[0].digest == line.digest);
  ZEL_FUZZ_CHECK(read[0].name == line.name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  zelfuzz::Input in(bytes, size);
  const std::uint8_t pick = in.Byte();
  const Algorithm& a = kAlgorithms[pick % 3];
  const bool fromStdin = pick & 4;
  const std::size_t step = 1 + in.Byte() % 8, piece = 1 + in.Byte() % 16;
  const std::vector<char> text = in.Rest();

  const std::vector<zeltool::ListLine> whole = ReadAll(Trickle(text, text.size()), a, fromStdin, 64 << 10);
  const std::vector<zeltool::ListLine> pieces = ReadAll(Trickle(text, step), a, fromStdin, piece);
  ZEL_FUZZ_CHECK(whole.size() == pieces.size());
  std::uintmax_t previous = 0;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const zeltool::ListLine& line = whole[i];
    ZEL_FUZZ_CHECK(pieces[i].number == line.number && pieces[i].wellFormed == line.wellFormed);
    ZEL_FUZZ_CHECK(line.number > previous);
    previous = line.number;
    if (!line.wellFormed) continue;
    ZEL_FUZZ_CHECK(pieces[i].digest == line.digest && pieces[i].name == line.name);
    ZEL_FUZZ_CHECK(line.digest.size() == a.hexDigits);
    for (char c : line.digest) ZEL_FUZZ_CHECK(std::isxdigit(static_cast<unsigned char>(c)));
    ZEL_FUZZ_CHECK(line.name.find('\0') == std::string::npos);
    ZEL_FUZZ_CHECK(!fromStdin || line.name != "-");
    // An empty name (md5sum reads "MD5 () = ..." too) names no file the tool could have
    // written a line for.
    if (line.name.empty()) continue;
    for (bool bsd : {false, true})
      for (bool binary : {false, true}) CheckWrittenForm(a, line, bsd, binary);
  }
  return 0;
}
