// md5, sha1, crc16: checksum lines in the layout of md5sum/sha1sum, and --check.
// CZelHashStream (own MD5 and SHA-1, fed in pieces) and CZelCRC (CRC-16/XMODEM, continued
// piece by piece): inputs of any size in constant memory.
#include <cstdio>
#include <cstring>
#include <memory>

#include <CLI/CLI.hpp>
#include <zelencrypt/CZelCRC.h>
#include <zelencrypt/CZelHashStream.h>

#include "Stream.h"
#include "Tool.h"

namespace zeltool {
namespace {

struct Algorithm {
  const char* name;
  const char* help;
  std::size_t hexDigits;
  int order;
  HashAlgorithm hash;  // for md5 and sha1; crc16 runs CZelCRC
};

// Reads the input in windows through the incremental digest: any size, constant memory,
// and files mapped rather than copied.
std::string DigestOf(const Algorithm& a, InputFile& in, bool upper) {
  std::size_t n = 0;
  if (std::strcmp(a.name, "crc16") == 0) {
    unsigned short crc = 0;
    for (const char* p = in.View(n); n; p = in.View(n)) crc = CZelCRC::UpdateCRC16(crc, p, n);
    const unsigned char bytes[2] = {static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    return ToHex(bytes, 2, upper);
  }
  struct Free {
    void operator()(CZelHashStream* h) const { CZelHashStream::FreeInstance(&h); }
  };
  std::unique_ptr<CZelHashStream, Free> hash(CZelHashStream::CreateInstance(a.hash));
  if (!hash) throw std::bad_alloc();
  for (const char* p = in.View(n); n; p = in.View(n)) hash->Update(p, n);
  unsigned char digest[20];
  return ToHex(digest, hash->Final(digest), upper);
}

std::string DigestOf(const Algorithm& a, const std::string& path, bool upper) {
  InputFile in(path);
  return DigestOf(a, in, upper);
}

// The digest of bytes in memory (the self-test's messages), through the same path.
std::string DigestOfBytes(const Algorithm& a, const std::string& message, bool upper) {
  if (std::strcmp(a.name, "crc16") == 0) {
    unsigned short crc = CZelCRC::UpdateCRC16(0, message.data(), message.size());
    const unsigned char bytes[2] = {static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    return ToHex(bytes, 2, upper);
  }
  CZelHashStream* hash = CZelHashStream::CreateInstance(a.hash);
  hash->Update(message.data(), message.size());
  unsigned char digest[20];
  std::string hex = ToHex(digest, hash->Final(digest), upper);
  CZelHashStream::FreeInstance(&hash);
  return hex;
}

const Algorithm kMd5{"md5", "MD5 digests, one md5sum line per file (CZelHashStream)", 32, 50, HASH_MD5};
const Algorithm kSha1{"sha1", "SHA-1 digests, one sha1sum line per file (CZelHashStream)", 40, 60, HASH_SHA1};
const Algorithm kCrc16{"crc16", "CRC-16/XMODEM checksums, one line per file (CZelCRC)", 4, 70, HASH_MD5};

struct Options {
  std::vector<std::string> files;
  std::string output = "-";
  std::string check;
  bool upper = false;
  bool quiet = false;
};

// File names with a backslash, line feed or carriage return are escaped, and the line
// marked with a leading backslash, as coreutils does.
std::string Escape(const std::string& name, bool& escaped) {
  std::string out;
  escaped = false;
  for (char c : name) {
    if (c == '\\') out += "\\\\", escaped = true;
    else if (c == '\n') out += "\\n", escaped = true;
    else if (c == '\r') out += "\\r", escaped = true;
    else out += c;
  }
  return out;
}

bool Unescape(const std::string& in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out += in[i];
      continue;
    }
    if (++i == in.size()) return false;
    if (in[i] == '\\') out += '\\';
    else if (in[i] == 'n') out += '\n';
    else if (in[i] == 'r') out += '\r';
    else return false;
  }
  return true;
}

std::string Line(const std::string& digest, const std::string& name) {
  bool escaped = false;
  std::string shown = Escape(name, escaped);
  return (escaped ? "\\" : "") + digest + "  " + shown + "\n";
}


int Sum(const Algorithm& a, const Options& o) {
  Sink sink(o.output);
  std::vector<std::string> files = o.files.empty() ? std::vector<std::string>{"-"} : o.files;
  int status = kOk;
  for (const std::string& file : files) {
    try {
      sink.Write(Line(DigestOf(a, file, o.upper), file));
    } catch (const Failure& f) {
      Notice(f.what());
      status = f.exitCode();
    }
  }
  // A list that misses a file is not written at all.
  if (status == kOk) sink.Commit();
  return status;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

int Check(const Algorithm& a, const Options& o) {
  Reader list(o.check, Format::kRaw);
  Buffer listed = ReadWhole(list, std::uint64_t{1} << 32,
                            [&](const std::string& size) { return list.name() + ": " + size + " bytes, too long a list"; });
  Sink sink(o.output);
  std::size_t good = 0, malformed = 0, mismatched = 0, unreadable = 0;
  std::string text(listed.data(), listed.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool escaped = !line.empty() && line[0] == '\\';
    if (escaped) line.erase(0, 1);
    // "DIGEST  NAME" (text mode) or "DIGEST *NAME" (binary mode), as md5sum writes.
    std::string expected = line.substr(0, a.hexDigits), name;
    bool wellFormed = line.size() > a.hexDigits + 2 && line[a.hexDigits] == ' ' &&
                      (line[a.hexDigits + 1] == ' ' || line[a.hexDigits + 1] == '*');
    for (char c : expected) wellFormed = wellFormed && std::isxdigit(static_cast<unsigned char>(c));
    if (wellFormed) {
      name = line.substr(a.hexDigits + 2);
      if (escaped) wellFormed = Unescape(std::string(name), name);
    }
    if (!wellFormed) {
      ++malformed;
      continue;
    }
    ++good;
    // Result lines escape only names that would break the line, as md5sum -c does.
    bool nameEscaped = name.find_first_of("\n\r") != std::string::npos;
    std::string shown = nameEscaped ? Escape(name, nameEscaped) : name;
    std::string prefix = nameEscaped ? "\\" : "";
    std::string actual;
    try {
      actual = DigestOf(a, name, false);
    } catch (const Failure& f) {
      Notice(f.what());
      sink.Write(prefix + shown + ": FAILED open or read\n");
      ++unreadable;
      continue;
    }
    bool match = strncasecmp(actual.c_str(), expected.c_str(), a.hexDigits) == 0;
    if (!match) ++mismatched;
    if (!match || !o.quiet) sink.Write(prefix + shown + (match ? ": OK\n" : ": FAILED\n"));
  }
  sink.Commit();
  if (good == 0) {
    Notice(list.name() + ": no properly formatted " + a.name + " checksum lines found");
    return kMismatch;
  }
  if (malformed) Notice("WARNING: " + Plural(malformed, "line is", "lines are") + " improperly formatted");
  if (unreadable) Notice("WARNING: " + Plural(unreadable, "listed file", "listed files") + " could not be read");
  if (mismatched)
    Notice("WARNING: " + Plural(mismatched, "computed checksum", "computed checksums") + " did NOT match");
  return mismatched || unreadable ? kMismatch : kOk;
}

void Attach(CLI::App& app, const Algorithm& a) {
  static std::vector<std::unique_ptr<Options>> all;
  all.push_back(std::make_unique<Options>());
  Options& o = *all.back();
  auto* command = app.add_subcommand(a.name, a.help);
  command->add_option("FILE", o.files, "files to read; - or none for standard input");
  command->add_option("-o,--output", o.output, "write the lines to this file instead of standard output");
  command->add_flag("--upper", o.upper, "uppercase hex, the library's own text (lowercase matches the coreutils)");
  auto* check = command->add_option("-c,--check", o.check, "verify the checksum lines listed in this file");
  command->add_flag("--quiet", o.quiet, "with --check: print only the files that fail")->needs(check);
  check->excludes(command->get_option("FILE"));
  command->callback([&a, &o] {
    int status = o.check.empty() ? Sum(a, o) : Check(a, o);
    // Each problem has had its line already.
    if (status != kOk) throw Failure(status, "");
  });
}

bool Expect(const Algorithm& a, const std::string& message, const char* hex, std::string& detail) {
  unsigned int n = static_cast<unsigned int>(message.size());
  (void)n;
  std::string lower = DigestOfBytes(a, message, false), upper = DigestOfBytes(a, message, true);
  std::string wanted(hex);
  if (lower != wanted || strcasecmp(upper.c_str(), hex) != 0) {
    detail = std::string("mismatch on a ") + std::to_string(message.size()) + "-byte message";
    return false;
  }
  return true;
}

bool SelfTestMd5(std::string& detail) {
  // RFC 1321, appendix A.5.
  const std::pair<const char*, const char*> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [message, digest] : suite)
    if (!Expect(kMd5, message, digest, detail)) return false;
  detail = "RFC 1321 test suite";
  return true;
}

bool SelfTestSha1(std::string& detail) {
  // FIPS 180 examples (one block, two blocks, a million 'a').
  if (!Expect(kSha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709", detail) ||
      !Expect(kSha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d", detail) ||
      !Expect(kSha1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1", detail) ||
      !Expect(kSha1, std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f", detail))
    return false;
  detail = "FIPS 180 examples, a million 'a'";
  return true;
}

bool SelfTestCrc16(std::string& detail) {
  // The catalogued check value of CRC-16/XMODEM, and the empty range.
  if (!Expect(kCrc16, "123456789", "31c3", detail) || !Expect(kCrc16, "", "0000", detail)) return false;
  detail = "CRC-16/XMODEM check value 31C3";
  return true;
}

const FamilyRegistrar kMd5Registrar({"md5", kMd5.order, [](CLI::App& app) { Attach(app, kMd5); }, SelfTestMd5});
const FamilyRegistrar kSha1Registrar({"sha1", kSha1.order, [](CLI::App& app) { Attach(app, kSha1); }, SelfTestSha1});
const FamilyRegistrar kCrc16Registrar({"crc16", kCrc16.order, [](CLI::App& app) { Attach(app, kCrc16); },
                                       SelfTestCrc16});

}  // namespace
}  // namespace zeltool
